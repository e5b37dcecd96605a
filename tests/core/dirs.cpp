// Install, configuration and ramps directories, the default calibration name and file lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

#include "core/dirs.h"
#include "core/err.h"
#include "core/host_util.h"
#include "support/scratch.h"

namespace {

// Each case sets the three variables, forgets what was worked out, and restores everything after.
struct DirsCase : ::testing::Test {
    // The test's Env objects are locals of its body, so they have already put the environment back
    // when this runs. The next lookup therefore works from the restored values and not from cached
    // ones.
    void TearDown() override { u_dirs_forget(); }
};

// Runs the body with the current directory changed for the scope.
struct Chdir {
    // The current directory belongs to the whole process, so the old one is saved before the
    // change and must be restored for later tests.
    explicit Chdir(const std::string &to)
    {
        char buf[4096];
        old = getcwd(buf, sizeof buf);
        EXPECT_EQ(chdir(to.c_str()), 0);
    }
    // Tests declare this object after their scratch folders. It is destroyed before them, so the
    // process has left the folder by the time the folder object goes.
    ~Chdir() { EXPECT_EQ(chdir(old.c_str()), 0); }
    std::string old;
};

// Building a std::string from a null pointer is undefined, so null becomes a visible text and a
// missing directory shows as an ordinary mismatch.
std::string str(const char *s) { return s ? s : "(null)"; }

}  // namespace

TEST_F(DirsCase, EnvironmentValuesAreTakenAsTheyAre)
{
    scratch::Dir dir;
    scratch::Env a("WX_INSTALL_DIR", dir.path() + "/inst");
    scratch::Env b("WX_CONFIG_DIR", dir.path() + "/conf");
    scratch::Env c("WX_RAMPS_DIR", dir.path() + "/no-such-ramps");
    // The directories are cached at the first lookup, so the cache is dropped after the variables
    // are set; otherwise an earlier value could be returned.
    u_dirs_forget();
    scratch::CapturePrint print;
    EXPECT_EQ(str(u_get_install_dir()), dir.path() + "/inst");
    EXPECT_EQ(str(u_get_config_dir()), dir.path() + "/conf");
    EXPECT_EQ(str(u_get_ramps_dir()), dir.path() + "/no-such-ramps");
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-ramps")) << "a given ramps folder is not created";
    EXPECT_EQ(print.text(), "") << "no install-directory message for a value from the environment";
}

TEST_F(DirsCase, ValuesAreWorkedOutOnceForTheProcess)
{
    scratch::Dir dir;
    {
        scratch::Env a("WX_INSTALL_DIR", dir.path());
        u_dirs_forget();
        EXPECT_EQ(str(u_get_install_dir()), dir.path());
    }
    // The first Env has gone out of scope and the variable now names another place. Nothing is
    // forgotten in between, so the cached first value must still come back.
    scratch::Env a("WX_INSTALL_DIR", "/elsewhere");
    EXPECT_EQ(str(u_get_install_dir()), dir.path());
}

TEST_F(DirsCase, ConfigIsTheCfgFolderWhenItExistsElseTheInstallFolder)
{
    scratch::Dir dir;
    scratch::Env a("WX_INSTALL_DIR", dir.path());
    // An absent value means the variable is not set, which lets the function work out a default.
    // An empty string is a different case: it gives no directory.
    scratch::Env b("WX_CONFIG_DIR", std::nullopt);
    scratch::Env c("WX_RAMPS_DIR", std::nullopt);
    u_dirs_forget();
    EXPECT_EQ(str(u_get_config_dir()), dir.path());
    // The ramps folder hangs below the configuration folder, so its path moves from /ramps to
    // /cfg/ramps in the second half. Asking for the path is what creates the folder.
    EXPECT_EQ(str(u_get_ramps_dir()), dir.path() + "/ramps");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "ramps")) << "the ramps folder is created";

    std::filesystem::create_directory(dir / "cfg");
    // Creating cfg does not change the cached answer; the lookup has to be made afresh to notice
    // it.
    u_dirs_forget();
    EXPECT_EQ(str(u_get_config_dir()), dir.path() + "/cfg");
    EXPECT_EQ(str(u_get_ramps_dir()), dir.path() + "/cfg/ramps");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cfg/ramps"));
}

TEST_F(DirsCase, EmptyValuesMeanNoDirectory)
{
    scratch::Env a("WX_INSTALL_DIR", "");
    scratch::Env b("WX_CONFIG_DIR", std::nullopt);
    scratch::Env c("WX_RAMPS_DIR", std::nullopt);
    u_dirs_forget();
    EXPECT_EQ(u_get_install_dir(), nullptr);
    // Neither this variable nor the ramps one is set, so both would be derived from the install
    // folder, and its null passes down to them.
    EXPECT_EQ(u_get_config_dir(), nullptr);
    EXPECT_EQ(u_get_ramps_dir(), nullptr);
}

TEST_F(DirsCase, WithoutEnvironmentTheInstallDirIsAboveTheProgramsFolder)
{
    scratch::Env a("WX_INSTALL_DIR", std::nullopt);
    u_dirs_forget();
    std::string exe = u_get_module_path();
    ASSERT_FALSE(exe.empty());
    // Two path parts are cut off: /opt/wx/bin/tests gives the folder /opt/wx/bin and then /opt/wx.
    // For /bin/tests the second cut leaves nothing, which stands for the root and is replaced by a
    // slash.
    std::string folder = exe.substr(0, exe.rfind('/'));
    std::string above = folder.substr(0, folder.rfind('/'));
    if (above.empty())
        above = "/";
    scratch::CapturePrint print;
    EXPECT_EQ(str(u_get_install_dir()), above);
    // The second call is answered from the cache, so the message compared below must appear once
    // and not twice.
    EXPECT_EQ(str(u_get_install_dir()), above);
    EXPECT_EQ(print.text(), "Install directory: " + above + "\n") << "printed once, at the first call";
}

TEST_F(DirsCase, DefaultCalibrationNameIsTheComputerNameAndTheFirstDigit)
{
    char name[16] = "";
    // The size passed is 15, one less than the array. The array starts zero-filled, so the last
    // byte is left as a terminator.
    ASSERT_EQ(u_get_computer_name(name, sizeof name - 1), 0);
    EXPECT_LE(std::strlen(name), 15u);
    EXPECT_EQ(std::string(u_get_default_cal_name(1)), std::string(name) + ".1");
    // Asking for 2 still yields the suffix .1, the same name as for 1.
    EXPECT_EQ(std::string(u_get_default_cal_name(2)), std::string(name) + ".1");
}

TEST_F(DirsCase, FindFileLooksInTheCurrentFolderThenTheConfigFolder)
{
    scratch::Dir cwd, cfg;
    scratch::Env a("WX_CONFIG_DIR", cfg.path());
    u_dirs_forget();
    Chdir here(cwd.path());
    // One name exists in both folders and another in the configuration folder alone, so the
    // returned paths reveal the search order.
    scratch::write_file(cwd / "both.txt", "here");
    scratch::write_file(cfg / "both.txt", "config");
    scratch::write_file(cfg / "cfgonly.txt", "config");
    std::filesystem::create_directory(cwd / "adir");

    char *path = nullptr;
    ASSERT_EQ(u_find_file("both.txt", &path), 0);
    EXPECT_STREQ(path, "./both.txt");
    ASSERT_EQ(u_find_file("cfgonly.txt", &path), 0);
    EXPECT_EQ(std::string(path), cfg.path() + "/cfgonly.txt");
    EXPECT_EQ(u_find_file("adir", &path), ERR_CANT_READ_FILE) << "a folder is no file";
    EXPECT_EQ(u_find_file("missing.txt", &path), ERR_CANT_READ_FILE);

    std::string abs = cfg.path() + "/cfgonly.txt";
    ASSERT_EQ(u_find_file(abs.c_str(), &path), 0);
    EXPECT_EQ(std::string(path), abs);
    // A both.txt lies in both searched folders, so dropping the drive and looking for the bare
    // name would wrongly succeed.
    EXPECT_EQ(u_find_file("C:\\both.txt", &path), ERR_CANT_READ_FILE) << "a drive name is never looked for elsewhere";
    // The file exists in the configuration folder but not at this absolute path. An absolute name
    // is tried as given, with no second search by its last part.
    EXPECT_EQ(u_find_file((cwd.path() + "/cfgonly.txt").c_str(), &path), ERR_CANT_READ_FILE);

    // The pointer starts out non-null, so the null found afterwards shows that the call wrote it.
    path = reinterpret_cast<char *>(1);
    EXPECT_EQ(u_find_file("", &path), 0);
    EXPECT_EQ(path, nullptr);
}

TEST_F(DirsCase, FindFileWithoutConfigFolderReportsCantOpen)
{
    scratch::Dir cwd;
    scratch::Env a("WX_CONFIG_DIR", "");
    u_dirs_forget();
    Chdir here(cwd.path());
    char *path = nullptr;
    // With no configuration folder to search, the error is a different one from the can't-read
    // code given when both places were tried.
    EXPECT_EQ(u_find_file("missing.txt", &path), ERR_CANT_OPEN_FILE);
}

TEST_F(DirsCase, BackslashesInNamesReadAsSlashes)
{
    scratch::Dir cwd;
    Chdir here(cwd.path());
    std::filesystem::create_directory(cwd / "sub");
    scratch::write_file(cwd / "sub/f.txt", "x");
    char *path = nullptr;
    ASSERT_EQ(u_find_file("sub\\f.txt", &path), 0);
    // The returned path carries forward slashes too, so the conversion reaches the result as well
    // as the lookup.
    EXPECT_STREQ(path, "./sub/f.txt");
}

TEST_F(DirsCase, SystemCountFollowsTheDefaultCalibrationFile)
{
    scratch::Dir cwd;
    scratch::Env a("WX_CONFIG_DIR", cwd.path());
    u_dirs_forget();
    Chdir here(cwd.path());
    // The odd starting values show that both outputs are written even when the call fails: count
    // becomes 0 and index -1.
    int32_t count = 7, index = 7;
    EXPECT_EQ(si_get_num_systems(&count, &index), ERR_CANT_READ_FILE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(index, -1);
    // The file bears the default calibration name, the computer name with .1 added. Once it exists
    // there is one system, with index 0.
    scratch::write_file(cwd / u_get_default_cal_name(1), "Version 1\n");
    EXPECT_EQ(si_get_num_systems(&count, &index), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(index, 0);
}

TEST(IsRegularFile, NarrowAndUtf16Paths)
{
    scratch::Dir dir;
    std::string f = dir / "r\xC3\xA9.txt";   // "ré.txt"
    scratch::write_file(f, "x");
    EXPECT_TRUE(u_is_regular_file(f.c_str()));
    EXPECT_FALSE(u_is_regular_file(dir.path().c_str()));
    EXPECT_FALSE(u_is_regular_file(""));
    EXPECT_FALSE(u_is_regular_file(nullptr));
    // U+FEFF at the front marks the text as UTF-16. The folder's path is widened byte by byte,
    // which is right for ASCII characters.
    std::u16string wide = u"\uFEFF" + std::u16string(dir.path().begin(), dir.path().end()) + u"/r\u00E9.txt";
    std::string bytes;
    for (char16_t u : wide) {
        // The low byte goes first: U+FEFF becomes FF FE, and the letter r becomes 72 00.
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
    // Half the bytes of ASCII text in UTF-16 are zero, so a single zero cannot end it. A whole
    // zero unit of two bytes is added.
    bytes += std::string(2, '\0');
    EXPECT_TRUE(u_is_regular_file(bytes.c_str()));
}
