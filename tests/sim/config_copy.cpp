// A scenario with config_copy: the console is given a copy of the configuration folder, made in the
// world's own folder at start and removed with it, so what the instrument writes there leaves the
// scenario's folder as it was; the world's folder inside the one copied is left out of the copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/sim_world.h"

namespace {

namespace fs = std::filesystem;

bool starts_with(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}

// TMPDIR for the length of a scope.
class TempDirIs {
public:
    explicit TempDirIs(const std::string &dir)
    {
        const char *old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TempDirIs()
    {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(ConfigCopy, TheConsoleWorksOnACopyTheWorldRemovesWhenItStops)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    SimWorld world;
    const std::string cfg = world.dir() / "cfg";
    ASSERT_EQ(pl_make_dir(cfg.c_str()), 0);
    ASSERT_EQ(pl_make_dir((cfg + "/ramps").c_str()), 0);
    scratch::write_file(cfg + "/x.cal", "Dunlin 24 10 1001\n");
    scratch::write_file(cfg + "/ramps/info.1", "864000\n");
    // The temporary folder, where the world makes its own, inside the folder copied.
    TempDirIs temp(cfg);
    ASSERT_TRUE(world.start("[instrument]\nconfig_dir = \"cfg\"\nconfig_copy = true\ncalibration = \"x.cal\"\n"))
        << world.error();

    const std::string copy = sim().config_dir();
    EXPECT_TRUE(starts_with(copy, cfg + "/tinkra_sim_")) << copy;
    EXPECT_EQ(scratch::read_file(copy + "/x.cal"), "Dunlin 24 10 1001\n");
    EXPECT_EQ(scratch::read_file(copy + "/ramps/info.1"), "864000\n");
    // The copy holds the folder as it was, not the world's folder it was made in.
    for (const auto &entry : fs::directory_iterator(copy))
        EXPECT_FALSE(starts_with(entry.path().filename().string(), "tinkra_sim_")) << entry.path();

    scratch::write_file(copy + "/ramps/info.1", "864100\n");
    scratch::write_file(copy + "/ramps/log.1", "written\n");
    sim().stop();
    EXPECT_EQ(scratch::read_file(cfg + "/ramps/info.1"), "864000\n");
    EXPECT_FALSE(fs::exists(cfg + "/ramps/log.1"));
    EXPECT_FALSE(fs::exists(copy));
}

TEST(ConfigCopy, WithoutAConfigurationFolderIsRefused)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    SimWorld world;
    EXPECT_FALSE(world.start("[instrument]\nconfig_copy = true\n"));
    EXPECT_NE(world.error().find(":2: 'config_copy' copies 'config_dir', which is not given"), std::string::npos)
        << world.error();
}

TEST(ConfigCopy, OffTheConsoleIsGivenTheFolderItself)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    SimWorld world;
    ASSERT_EQ(pl_make_dir((world.dir() / "cfg").c_str()), 0);
    ASSERT_TRUE(world.start("[instrument]\nconfig_dir = \"cfg\"\nconfig_copy = false\n")) << world.error();
    EXPECT_EQ(std::string(sim().config_dir()), world.dir() / "cfg");
}
