// A scenario with config_copy: the console is given a copy of the configuration folder, made in the
// world's own folder at start and removed with it, so what the instrument writes there leaves the
// scenario's folder as it was; FIFOs and links are copied as what they are, the world's folder inside
// the one copied is left out of the copy however the temporary folder is named, and an entry that
// cannot be copied is named.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/lonely_fifo.h"
#include "support/sim_world.h"

namespace {

namespace fs = std::filesystem;

bool starts_with(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}

const char kCopyScenario[] = "[instrument]\nconfig_dir = \"cfg\"\nconfig_copy = true\ncalibration = \"x.cal\"\n";

// The configuration folder "cfg" of the world's scratch folder, with its calibration file.
std::string make_cfg(SimWorld &world)
{
    const std::string cfg = world.dir() / "cfg";
    EXPECT_EQ(pl_make_dir(cfg.c_str()), 0);
    scratch::write_file(cfg + "/x.cal", "Dunlin 24 10 1001\n");
    return cfg;
}

// A socket bound at path (closed again: its name stays); false when it cannot be made.
bool make_socket(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return bound;
}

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
    scratch::Env temp("TMPDIR", cfg);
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

// A FIFO stays a FIFO and a link the same link (relative, absolute, to a device, to a folder), so
// that what a test puts where the instrument will look is what the instrument meets in the copy.
TEST(ConfigCopy, FifosAndLinksAreCopiedAsWhatTheyAre)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    SimWorld world;
    const std::string cfg = make_cfg(world);
    ASSERT_EQ(pl_make_dir((cfg + "/ramps").c_str()), 0);
    ASSERT_TRUE(lonely_fifo::make(cfg + "/ramps/pifoc.1"));
    fs::create_symlink("../x.cal", cfg + "/ramps/relative");
    fs::create_symlink("/dev/null", cfg + "/device");
    fs::create_symlink("ramps", cfg + "/folder");
    ASSERT_TRUE(world.start(kCopyScenario)) << world.error();

    const std::string copy = sim().config_dir();
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(copy + "/ramps/pifoc.1")));
    for (const char *link : {"/ramps/relative", "/device", "/folder"}) {
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(copy + link))) << link;
        EXPECT_EQ(fs::read_symlink(copy + link), fs::read_symlink(cfg + link)) << link;
    }
    EXPECT_EQ(scratch::read_file(copy + "/ramps/relative"), "Dunlin 24 10 1001\n");
}

// What cannot be copied (a socket) stops the world with the entry's name.
TEST(ConfigCopy, AnEntryThatCannotBeCopiedIsNamed)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    SimWorld world;
    const std::string cfg = make_cfg(world);
    ASSERT_TRUE(make_socket(cfg + "/socket"));
    EXPECT_FALSE(world.start(kCopyScenario));
    EXPECT_NE(world.error().find(":0: cannot copy " + cfg + "/socket to "), std::string::npos) << world.error();
    EXPECT_NE(world.error().find("/config/socket: neither a file, a folder, a FIFO nor a link"), std::string::npos)
        << world.error();
}

// The temporary folder inside the folder copied, named by another path than the folder's own: the
// world's folder in it is still left out of the copy.
TEST(ConfigCopy, ATemporaryFolderInsideTheCopiedOneIsLeftOutHoweverItIsNamed)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    SimWorld world;
    const std::string cfg = make_cfg(world);
    fs::create_symlink(".", cfg + "/here");
    const std::string spellings[] = {cfg + "/.", cfg + "/here", fs::relative(cfg).string()};
    for (const std::string &temp_dir : spellings) {
        SCOPED_TRACE(temp_dir);
        scratch::Env temp("TMPDIR", temp_dir);
        ASSERT_TRUE(world.start(kCopyScenario)) << world.error();
        const std::string copy = sim().config_dir();
        EXPECT_EQ(scratch::read_file(copy + "/x.cal"), "Dunlin 24 10 1001\n");
        for (const auto &entry : fs::directory_iterator(copy))
            EXPECT_FALSE(starts_with(entry.path().filename().string(), "tinkra_sim_")) << entry.path();
        sim().stop();
    }
}
