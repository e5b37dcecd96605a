// The simulated devices' own threads when the process's memory has run out (every thread but the
// test's refused it, tests/support/fakes/refused_memory.cpp): a serial device loses what it could not take
// in and answers the next command once memory is back, its thread never ended; the CAN bridge's thread
// passes the ND wheel's stop on, taking no memory on the way, so the light-level wait ends as the wheel
// does; and when the program could not keep what the bridge passed on, the wait names the lack of
// memory, not the wheel.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_events.h"
#include "instrument/acquire/ac_llc.h"
#include "platform/event.h"
#include "support/can_world.h"
#include "support/fakes/refused_memory.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace {

// Refuses the other threads' memory for the length of a scope.
struct Refused {
    Refused() { refused_memory::refuse_other_threads(true); }
    ~Refused() { refused_memory::refuse_other_threads(false); }
};

// What an open port reads within its time-out.
std::string receive(int64_t port, size_t count)
{
    std::string buf(count, '\0');
    int32_t got = 0;
    sio_read_data(port, buf.data(), int32_t(count), &got);
    buf.resize(size_t(got));
    return buf;
}

void send(int64_t port, const std::string &bytes)
{
    int32_t written = 0;
    ASSERT_EQ(sio_send_data(port, bytes.data(), int32_t(bytes.size()), &written), 0);
}

// The ND wheel (node 64) of an HvtCan instrument with the program's CAN events registered: its moves
// take move_ms of library time.
struct NdWheel : ::testing::Test {
    CanWorld can{{{"CAN_DMD", 64}}};
    sysInfo *si = nullptr;
    PlEvent *stopped = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        si->systemType = SYSTEM_HVT_CAN;
        si->focusNdwEnable = 1;
        bool created = false;
        stopped = pl_event_open_named(CAN_NDWHEEL_STOPPED, true, true, &created);
        ASSERT_NE(stopped, nullptr);
        ASSERT_EQ(can_register_events(si, 1), NO_ERROR);
    }
    void TearDown() override { can_register_events(si, 0); }
};

}  // namespace

// Before, the device's thread ended the process (an answer it could not build was an uncaught
// std::bad_alloc on its own thread). A command is lost whole, a long one too (it was still among the
// bytes received when its copy could not be made): the next command's answer is that command's alone.
TEST(ThreadsWithoutMemory, ASerialDeviceLosesWhatItCouldNotTakeInAndAnswersOnceMemoryIsBack)
{
    const struct {
        const char *name;
        std::string command;
    } rows[] = {
        {"a short command", "S5000\n"},
        {"a command longer than a short text holds", "S5000 and then some more words\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SimWorld world("time_scale = 100.0\n[instrument]\n[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n");
        ASSERT_TRUE(world.ok()) << world.error();
        int64_t port = SIO_CLOSED;
        ASSERT_EQ(sio_open_port("COM3", &port), 0);
        ASSERT_EQ(sio_set_params(port, nullptr), 0);
        // The answers are waited for as long as a busy machine may keep the device's thread from them:
        // each read ends as soon as it is whole.
        ASSERT_EQ(sio_set_timeout(port, 24000), 0);
        // Once with memory, so that the device has the room for such a command already.
        const std::string text = row.command.substr(0, row.command.size() - 1);
        const std::string reply = text == "S5000" ? "Position: 5000" : "ERR";
        const std::string first = text + "\r\n" + reply + "\r\nOK\r\n";
        send(port, row.command);
        EXPECT_EQ(receive(port, first.size()), first);
        ASSERT_EQ(sio_set_timeout(port, 2), 0);
        {
            Refused refused;
            const double lost = sim_state_value("COM3", "lost_commands");
            send(port, row.command);
            // The device has lost the command (however late a busy machine runs its thread) before
            // memory comes back: else it would take the command in with memory and answer it. A
            // refusal alone is not enough: the first one may be its log's, which it goes on without.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (sim_state_value("COM3", "lost_commands") == lost && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(sim_state_value("COM3", "lost_commands"), lost + 1);
            EXPECT_EQ(receive(port, 64), "") << "no answer it could not build";
        }
        ASSERT_EQ(sio_set_timeout(port, 24000), 0);
        const std::string answer = "F\r\nPosition: ";
        send(port, "F");
        EXPECT_EQ(receive(port, answer.size()), answer);
        sio_close_port(&port);
    }
}

namespace {

// The world's folders ("tinkra_sim_<process id>_XXXXXX") in the folder.
std::vector<std::string> world_folders(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("tinkra_sim_", 0) == 0)
            found.push_back(entry.path().filename().string());
    return found;
}

// TMPDIR set to a folder of the test's own for the length of a scope: the world makes its folder there.
struct OwnTemporaryFolder {
    scratch::Dir dir;
    std::string saved;
    bool had = false;
    OwnTemporaryFolder()
    {
        if (const char *t = std::getenv("TMPDIR")) {
            had = true;
            saved = t;
        }
        setenv("TMPDIR", dir.path().c_str(), 1);
    }
    ~OwnTemporaryFolder()
    {
        if (had)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
};

}  // namespace

// The world's slot is made in place at its first use and takes no memory: before, it was made on the
// heap, and a console whose first call of the simulator ran short of memory ended (std::terminate).
TEST(ThreadsWithoutMemory, TheWorldsSlotTakesNoMemoryAtItsFirstUse)
{
    const SimApi &api = sim();   // loaded while memory is there
    ASSERT_NE(api.error, nullptr) << sim_load_error();
    const char *error = nullptr;
    bool threw = false;
    const long requests = refused_memory::requests_with_the_first_refused([&] { error = api.error(); }, &threw);
    EXPECT_FALSE(threw);
    EXPECT_EQ(requests, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "");
}

// A world that memory could not build, whichever one of the requests its build makes on the caller's
// thread is refused: it starts without what it could not have, or it does not start, says so, and
// leaves nothing behind (its folder, with its lines' links, removed; its port variables as they were),
// and the next world starts.
TEST(ThreadsWithoutMemory, AWorldThatMemoryCouldNotBuildLeavesNothingBehind)
{
    OwnTemporaryFolder tmp;
    const std::string path = tmp.dir / "scenario.toml";
    const std::string devices = "[instrument]\n[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n"
                                "[[devices]]\nmodel = \"QT300MX\"\ncom = 4\n";
    unsetenv("WX_PORT_COM3");
    unsetenv("WX_PORT_COM4");
    // The requests made until the scenario's text is parsed: those of a scenario alike in all but its
    // first value, which is refused as soon as it is read. (The parser's own library ends the process
    // when one of some of its requests is refused: the world's build begins after it.)
    scratch::write_file(path, "time_scale = 0.001\n" + devices);
    refused_memory::refuse_on_this_thread_once(-1);
    ASSERT_NE(sim().start(path.c_str()), SIM_OK);
    const long parsed = refused_memory::requests_on_this_thread();
    refused_memory::stop_on_this_thread();
    // The requests of a build that succeeds.
    scratch::write_file(path, "time_scale = 100.0\n" + devices);
    refused_memory::refuse_on_this_thread_once(-1);
    ASSERT_EQ(sim().start(path.c_str()), SIM_OK) << sim().error();
    const long requests = refused_memory::requests_on_this_thread();
    refused_memory::stop_on_this_thread();
    ASSERT_NE(std::getenv("WX_PORT_COM4"), nullptr);
    sim().stop();
    ASSERT_LT(parsed, requests);
    int refused = 0;
    for (long n = parsed; n < requests; ++n) {
        refused_memory::refuse_on_this_thread_once(n);
        const int32_t started = sim().start(path.c_str());
        refused_memory::stop_on_this_thread();
        if (started == SIM_OK) {
            sim().stop();
            continue;
        }
        ++refused;
        SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
        EXPECT_NE(std::string(sim().error()), "");
        const std::vector<std::string> left = world_folders(tmp.dir.path());
        EXPECT_EQ(left, std::vector<std::string>{});
        for (const std::string &name : left)   // the next rows judge their own
            std::filesystem::remove_all(tmp.dir / name);
        EXPECT_EQ(std::getenv("WX_PORT_COM3"), nullptr);
        EXPECT_EQ(std::getenv("WX_PORT_COM4"), nullptr);
    }
    EXPECT_GT(refused, 0);
    SimWorld next("time_scale = 100.0\n[instrument]\n[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n");
    EXPECT_TRUE(next.ok()) << next.error();
}

// A world whose configuration folder holds a link, built with each of its requests on the caller's
// thread refused in turn: it starts with the link copied as the same link, or it does not start and
// says so. Before, the standard library's copy of a link, which may not throw, took memory for the
// link's target and ended the process when that was refused (status 134 at the world's start).
TEST(ThreadsWithoutMemory, AWorldWhoseConfigurationHoldsALinkIsBuiltOrRefusedWithoutMemory)
{
    OwnTemporaryFolder tmp;
    const std::string path = tmp.dir / "scenario.toml";
    const std::string rest = "[instrument]\nconfig_dir = \"cfg\"\nconfig_copy = true\n";
    std::filesystem::create_directory(tmp.dir / "cfg");
    std::filesystem::create_symlink("../somewhere/else.cal", tmp.dir / "cfg/link");
    // The requests until the scenario's text is parsed (the parser's own library ends the process at
    // some refusals: the world's build begins after it), as a scenario refused at its first value.
    scratch::write_file(path, "time_scale = 0.001\n" + rest);
    refused_memory::refuse_on_this_thread_once(-1);
    ASSERT_NE(sim().start(path.c_str()), SIM_OK);
    const long parsed = refused_memory::requests_on_this_thread();
    refused_memory::stop_on_this_thread();
    scratch::write_file(path, "time_scale = 100.0\n" + rest);
    refused_memory::refuse_on_this_thread_once(-1);
    ASSERT_EQ(sim().start(path.c_str()), SIM_OK) << sim().error();
    const long requests = refused_memory::requests_on_this_thread();
    refused_memory::stop_on_this_thread();
    sim().stop();
    ASSERT_LT(parsed, requests);
    for (long n = parsed; n < requests; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
        refused_memory::refuse_on_this_thread_once(n);
        const int32_t started = sim().start(path.c_str());
        refused_memory::stop_on_this_thread();
        if (started != SIM_OK) {
            EXPECT_NE(std::string(sim().error()), "");
            continue;
        }
        const std::string link = std::string(sim().config_dir()) + "/link";
        EXPECT_EQ(std::filesystem::read_symlink(link), "../somewhere/else.cal");
        sim().stop();
    }
}

// A world stopped where memory has run out (each of the first requests its stop could make on the
// caller's thread refused in turn): it removes its folder whatever was refused, and the process goes
// on. Before, the standard library's removal of the folder, whose walk may not throw, ended the
// process when a name inside could not be had (the console's end: status 134, the folder left).
TEST(ThreadsWithoutMemory, AWorldStoppedWithoutMemoryRemovesItsFolder)
{
    OwnTemporaryFolder tmp;
    const std::string path = tmp.dir / "scenario.toml";
    scratch::write_file(path, "time_scale = 100.0\n[instrument]\n[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n");
    for (long n = 0; n < 16; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " refused");
        ASSERT_EQ(sim().start(path.c_str()), SIM_OK) << sim().error();
        ASSERT_EQ(world_folders(tmp.dir.path()).size(), 1u);
        refused_memory::refuse_on_this_thread_once(n);
        sim().stop();
        refused_memory::stop_on_this_thread();
        EXPECT_EQ(world_folders(tmp.dir.path()), std::vector<std::string>{});
    }
}

// Before, the world's node could not send the stop without memory and the bridge's take lost it: the
// wait ended in ERR_HW_FAIL after three seconds, move after move.
TEST_F(NdWheel, ItsStopReachesTheProgramWithoutMemory)
{
    ASSERT_TRUE(can.set("CAN64", "move_ms", 300));
    Refused refused;
    ASSERT_EQ(can_write_ndw_llcLevel(si, 0x8000, 0), NO_ERROR);
    EXPECT_EQ(ac_llc_wait(si), NO_ERROR);
    EXPECT_EQ(int(can.state("CAN64", "status")) & 2, 0) << "the wheel stopped";
}

// The program could not keep records the bridge passed on while the wheel turned: the stop that never
// came is named as the lack of memory (before: ERR_HW_FAIL, a failing wheel).
TEST_F(NdWheel, AStopLostForWantOfMemoryIsNamed)
{
    ASSERT_TRUE(can.set("CAN64", "move_ms", 1e9));
    ASSERT_EQ(can_write_ndw_llcLevel(si, 0x8000, 0), NO_ERROR);
    // More records than the program's queue has room for (1024), passed on while its processing waits
    // (the event lock held) and memory has run out: those beyond the room are lost, each said.
    std::mutex lock;
    std::condition_variable go;
    bool started = false;
    std::thread bridge([&] {
        std::unique_lock<std::mutex> hold(lock);
        go.wait(hold, [&] { return started; });
        const uint8_t data[8] = {};
        for (int i = 0; i < 1030; ++i)
            can_bhw_pdo_handler(0x181, 0, data);
    });
    {
        std::lock_guard<std::mutex> processing(can_event_mutex);
        Refused refused;
        {
            std::lock_guard<std::mutex> hold(lock);
            started = true;
        }
        go.notify_one();
        bridge.join();
    }
    EXPECT_GT(can_queue_counts().dropped_records, 0u);
    EXPECT_EQ(ac_llc_wait(si), ERR_NO_MEM);
}
