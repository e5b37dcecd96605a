// The devices' logs over a long session: in memory a log keeps its newest entries within a bound,
// whole lines in order, so a world that runs for days holds no more than one of minutes; with a log
// folder every entry goes to the device's file as it comes, and the file at the world's stop holds
// every entry since the log's last clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/model_log.h"
#include "support/sim_world.h"

namespace {

const char kWorld[] = "time_scale = 100.0\n[instrument]\nboard = \"Dunlin\"\n";

// Entry i: its number and enough text to fill the bound in a few thousand entries.
std::string entry(int i)
{
    return "entry " + std::to_string(i) + " " + std::string(90, 'x');
}

// Adds entries from..to-1 to the device's log.
void add(const char *device, int from, int to)
{
    for (int i = from; i < to; ++i)
        ASSERT_EQ(sim().log_add(device, entry(i).c_str()), SIM_OK);
}

// The entries a log holds as one text: first..last, one a line.
std::string entries(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; ++i)
        text += entry(i) + "\n";
    return text;
}

// Entries enough for three times the bound.
int many()
{
    return int(3 * ML_RECENT_BYTES / (entry(0).size() + 1));
}

}  // namespace

// In memory the log keeps its newest entries, whole and in order, within its bound; the oldest have
// gone. A clear empties it. Before, every entry stayed until the world stopped.
TEST(ModelLogs, AWorldWithoutALogFolderKeepsTheNewestEntriesWithinItsBound)
{
    SimWorld world(kWorld);
    ASSERT_TRUE(world.ok()) << world.error();
    const int n = many();
    add("ZuVov", 0, n);
    const std::vector<std::string> lines = sim_log_lines("ZuVov");
    ASSERT_FALSE(lines.empty());
    const size_t kept = sim_log_text("ZuVov").size();
    EXPECT_LE(kept, ML_RECENT_BYTES + ML_BLOCK_BYTES);
    EXPECT_GE(kept, ML_RECENT_BYTES) << "at least the bound's worth of the newest";
    const int first = std::stoi(lines.front().substr(6));
    EXPECT_GT(first, 0) << "the oldest gave way";
    EXPECT_EQ(sim_log_text("ZuVov"), entries(first, n - 1));

    ASSERT_EQ(sim().log_clear("ZuVov"), SIM_OK);
    add("ZuVov", n, n + 3);
    EXPECT_EQ(sim_log_text("ZuVov"), entries(n, n + 2));
}

// With a log folder the device's file grows as the entries come, holds every one of them however many,
// and a clear empties it; at the world's stop it holds every entry since the last clear, byte for byte as
// the log shows them.
TEST(ModelLogs, WithALogFolderEveryEntryIsWrittenAsItComes)
{
    SimWorld world;
    ASSERT_EQ(pl_make_dir((world.dir() / "logs").c_str()), 0);
    ASSERT_TRUE(world.start(std::string("log_dir = \"logs\"\n") + kWorld)) << world.error();
    const std::string file = world.dir() / "logs/ZuVov.log";
    const int n = many();
    add("ZuVov", 0, 3);
    ASSERT_EQ(sim().log_clear("ZuVov"), SIM_OK);
    add("ZuVov", 3, n);
    std::error_code ec;
    const uintmax_t written = std::filesystem::file_size(file, ec);
    ASSERT_FALSE(ec) << "no file while the world runs: " << ec.message();
    EXPECT_GE(written, 2 * ML_RECENT_BYTES) << "written while the world runs";
    add("ZuVov", n, n + 2);
    ASSERT_EQ(sim().log_add("ZuVov", "bytes \r\n\\ \x01"), SIM_OK);
    sim().stop();
    EXPECT_EQ(scratch::read_file(file), entries(3, n + 1) + "bytes \\r\\n\\\\ \\x01\n");
    EXPECT_EQ(scratch::read_file(world.dir() / "logs/RTIO0.log"), "") << "a device that received nothing";
}
