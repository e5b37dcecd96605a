// The wave-monitor model on its pseudo-terminal, driven through the program's serial ports: the phase
// step of its sweeps by default. A sweep started with "RS=" steps each bucket in proportion to the
// tuning range per bucket "RR=" set, a quarter fringe at the WsHvt demo's 5-bucket gain; the monitor's
// own "QR=" sweep steps a quarter fringe whatever the range.
#include <gtest/gtest.h>

#include <string>

#include "core/serial_port.h"
#include "support/paths.h"
#include "support/ramp_fixture.h"
#include "support/sim_world.h"

namespace {

constexpr double kWavelengthUm = 0.6328;
constexpr double kQuarterFringeNm = kWavelengthUm * 1000.0 / 8.0;

class WaveMonitorModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world_.start("time_scale = 100.0\nwavelength = 0.6328\n[instrument]\n"
                                 "[[devices]]\nmodel = \"WaveMonitor\"\ncom = 7\n"))
            << world_.error();
        ASSERT_EQ(sio_open_port("COM7", &port_), 0);
        // The monitor's line: 115200 8N1, no XON/XOFF (its binary answers may hold those bytes).
        ASSERT_EQ(sio_set_params(port_, "115200,8,0,1"), 0);
        ASSERT_EQ(sio_clear_xonxoff(port_), 0);
        ASSERT_EQ(sio_set_timeout(port_, 200), 0);
    }
    void TearDown() override
    {
        if (port_ != SIO_CLOSED)
            sio_close_port(&port_);
    }

    // Sends a command and reads its answer of `size` bytes; the answer's last byte, or -1.
    int exchange(const std::string &command, int32_t size)
    {
        int32_t written = 0;
        if (sio_send_data(port_, command.data(), int32_t(command.size()), &written) != 0)
            return -1;
        std::string answer(size_t(size), '\0');
        int32_t got = 0;
        sio_read_data(port_, answer.data(), size, &got);
        return got == size ? static_cast<unsigned char>(answer.back()) : -1;
    }

    // The phase step per bucket of a sweep started with "RS=" after "RR=range,buckets".
    double step_after(int64_t range, int32_t buckets)
    {
        const int ack = 0x06;
        EXPECT_EQ(exchange("RR=" + std::to_string(range) + "," + std::to_string(buckets) + "\r", 9), ack);
        EXPECT_EQ(exchange("RS=0\r", 1), ack);
        return sim_state_value("COM7", "step_nm");
    }

    SimWorld world_;
    int64_t port_ = SIO_CLOSED;
};

TEST_F(WaveMonitorModel, ASweepStepsAQuarterFringeAtTheWsHvtDemosGain)
{
    // The gain the WsHvt demo's 5-bucket ramp plays by default is the range the program asks for (its
    // monitor's system gain is 1).
    rampfix::Ramp ramp;
    ASSERT_EQ(rampfix::read(testpaths::source_dir() + "/demo/ramps/p5c30.p2026", &ramp), 0);
    ASSERT_EQ(ramp.h.nBuckets, 5);
    const int64_t gain = ramp.h.rampGainDflt;
    struct Case {
        int64_t range;
        int32_t buckets;
        double quarters;   // the step in quarter fringes
    } cases[] = {{gain, 5, 1.0}, {2 * gain, 10, 1.0}, {gain, 10, 0.5}, {2 * gain, 5, 2.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE("RR=" + std::to_string(c.range) + "," + std::to_string(c.buckets));
        EXPECT_NEAR(step_after(c.range, c.buckets), c.quarters * kQuarterFringeNm, 1e-9 * kQuarterFringeNm);
    }
}

TEST_F(WaveMonitorModel, ItsOwnSweepStepsAQuarterFringe)
{
    EXPECT_EQ(exchange("RR=100,5\r", 9), 0x06);
    EXPECT_EQ(exchange("QR=80,4000,1250\r", 1), 0x06);
    EXPECT_DOUBLE_EQ(sim_state_value("COM7", "step_nm"), kQuarterFringeNm);
}

}  // namespace
