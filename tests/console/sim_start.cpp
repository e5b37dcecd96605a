// The console's start and stop of the simulated world at a forced end: a main thread that comes free
// past the end's bound leaves the world to the forced end, whose clean-up stops it.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/startup/sim_start.h"
#include "platform/end_signal.h"
#include "support/proc_wait.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace {

std::string g_temp_dir;          // the child's temporary folder, where its world makes its own
std::string g_forced_mark;       // what the forced end saw while it held on
std::atomic<bool> g_forced_on{false};
std::atomic<bool> g_main_stopping{false};

// Whether the world's folder is there.
bool world_folder_there()
{
    for (const auto &entry : std::filesystem::directory_iterator(g_temp_dir))
        if (entry.path().filename().string().rfind("tinkra_sim_", 0) == 0)
            return true;
    return false;
}

// The forced end's power-off: it holds the forced end, its clean-up still to come, until the main
// thread come free has reached the world's stop and either stopped the world beside it or been left
// waiting for the forced end.
void hold_the_forced_end()
{
    g_forced_on = true;
    while (!g_main_stopping)
        usleep(1000);
    for (;;) {
        if (!world_folder_there()) {
            scratch::write_file(g_forced_mark, "the world stopped beside the forced end\n");
            return;
        }
        if (proc_wait::main_thread(getpid()).call == SYS_pause) {
            scratch::write_file(g_forced_mark, "the world left to the forced end\n");
            return;
        }
        usleep(1000);
    }
}

}  // namespace

// A kill, and a main thread that comes free while the forced end is under way (its power-off holds it
// here) and stops the world as a session's end does: it leaves the world to the forced end and waits
// for the process to end, which the forced end ends by the kill, its clean-up having removed the
// world's folder. Stopping the world itself, beside the forced end, would pull the world from under
// the forced end's power-off and clean-up.
TEST(SimStart, AMainThreadComeFreePastTheBoundLeavesTheWorldToTheForcedEnd)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();   // loaded once: the console's start finds it so
    scratch::Dir dir;
    const std::string temp = dir / "tmp";
    std::filesystem::create_directories(temp);
    scratch::write_file(dir / "world.toml", "time_scale = 100\n[instrument]\nboard = \"Dunlin\"\n");
    g_temp_dir = temp;
    g_forced_mark = dir / "forced";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TMPDIR", temp.c_str(), 1);
        setenv("WX_SIM", (dir / "world.toml").c_str(), 1);
        if (!StartSimulator() || !world_folder_there())
            _exit(3);
        pl_end_signal_switch_off(hold_the_forced_end);
        kill(getpid(), SIGTERM);
        while (!g_forced_on)
            usleep(1000);
        g_main_stopping = true;
        StopSimulator();
        _exit(4);   // the end came back to the main thread
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << (WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
    EXPECT_EQ(scratch::read_file(g_forced_mark), "the world left to the forced end\n");
    EXPECT_FALSE(world_folder_there());
}
