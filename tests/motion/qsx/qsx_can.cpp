// The CAN hand-over of the QSX backend: the library's PDO and emergency messages reach the
// program's queues from the library's own thread, and on a CAN system a failed open and every
// close give CAN event processing back to the program. The PDO decoder and the registration are
// doubles here: the decoder shows what reached the queue.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/can/can_events.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_world.h"
#include "support/eventually.h"

namespace {

struct Received {
    std::mutex lock;
    std::vector<uint32_t> pdo_ids;
    std::vector<uint8_t> data;
    int registrations = 0;
    int32_t registration_result = 0;
};

Received &received()
{
    static Received r;
    return r;
}

}  // namespace

// Each PDO the queue hands on: its COB-ID and data, no event.
void can_decode_pdo(sysInfo *, const can_pdo_rec_t *pdo, int32_t *, int32_t *count)
{
    std::lock_guard<std::mutex> hold(received().lock);
    received().pdo_ids.push_back(pdo->cobId);
    received().data.assign(pdo->data, pdo->data + 8);
    *count = 0;
}

int32_t can_register_events(sysInfo *, uint8_t on)
{
    std::lock_guard<std::mutex> hold(received().lock);
    if (on)
        ++received().registrations;
    return received().registration_result;
}

namespace {

using qsxtest::kDevice;
// A suite name of its own: the back end's tests use QsxWorld.
using QsxCanEvents = qsxtest::QsxWorld;

size_t queued()
{
    const can_queue_counts_t c = can_queue_counts();
    return c.pdo + c.emcy;
}

TEST_F(QsxCanEvents, CanMessagesComeFromTheLibrarysThread)
{
    ready();
    EXPECT_EQ(sim_state_value(kDevice, "can_registered"), 1.0);
    can_queues_clear();
    sim().device_set(kDevice, "pdo", 0x181);
    sim().device_set(kDevice, "emcy", 0x1000);
    sim().device_set(kDevice, "pdo", 0x282);
    ASSERT_TRUE(eventually([] { return queued() >= 3; })) << "handed over on the library's thread";
    EXPECT_EQ(can_queue_counts().pdo, 2u);
    EXPECT_EQ(can_queue_counts().emcy, 1u);
    received().pdo_ids.clear();
    EXPECT_TRUE(can_process_events(&si())) << "the emergency is an event";
    std::lock_guard<std::mutex> hold(received().lock);
    EXPECT_EQ(received().pdo_ids, (std::vector<uint32_t>{0x181u, 0x282u}));
    EXPECT_EQ(received().data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(can_queue_counts().events, 1u);
    can_queues_clear();
}

TEST_F(QsxCanEvents, ACanSystemGetsItsEventsBack)
{
    start();
    si().instrBdType = IB_CAN;
    const int before = received().registrations;
    sim().fault_call(kDevice, "OpenComm_BHW", "code", 1, 1, 256, -1);
    EXPECT_EQ(setup(), ERR_MC_COMM);
    EXPECT_NE(print.text().find("QS registered for processing of CAN events\n"), std::string::npos) << print.text();
    EXPECT_EQ(received().registrations, before + 1);
    ASSERT_EQ(setup(), 0) << print.text();
    received().registration_result = ERR_CAN_NODE_NOT_AVAIL;
    print.clear();
    EXPECT_EQ(mc_close_comm_qsx(&si(), mci()), 0);
    received().registration_result = 0;
    EXPECT_NE(print.text().find("Error registering for QS processing of CAN events\n"), std::string::npos)
        << print.text();
    EXPECT_EQ(sim_state_value(kDevice, "can_registered"), 0.0);
}

TEST_F(QsxCanEvents, ARefusedRegistrationIsNoError)
{
    start();
    sim().fault_call(kDevice, "RegisterCanEvents_BHW", "code", 1, 1, 300, -1);
    ASSERT_EQ(setup(), 0) << print.text();
    EXPECT_NE(print.text().find("mc_open_comm_qsx() failed to register for PDO and EMCY events\nUnexpected library failure\n"),
              std::string::npos)
        << print.text();
}

}  // namespace
