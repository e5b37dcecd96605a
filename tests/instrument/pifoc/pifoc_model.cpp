// The PIFOC time-on model, the information file on disk (reading, its errors, a save that cannot
// lose the old file) and the diagnostic log's opening.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/text_line.h"
#include "core/util_time.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "support/lonely_fifo.h"
#include "support/scratch.h"
#include "support/size_limit.h"

namespace {

class PifocFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        u_dirs_forget();
        std::filesystem::create_directories(dir / "ramps");
        si.instrBdType = IB_VOVE;
        si.pifocInfo = &pi;
        pi.id = 17;
        pi.alpha = 1.0;
        pi.beta = 0.02;
    }
    void TearDown() override
    {
        u_dirs_forget();
        pifocLogLimit = 1000000;
    }
    std::string info_path() const { return dir / "ramps/pifoc.17"; }

    scratch::Dir dir;
    scratch::Env env{"WX_CONFIG_DIR", dir.path()};
    scratch::CapturePrint print;
    pifocInfo pi{};
    sysInfo si{};
};

}  // namespace

TEST(PifocModel, LogModelAndTimeOnUpdates)
{
    EXPECT_NEAR(xr_pifoc_log_model(1.0, 0.02, 1000000), 1.12, 1e-12);
    EXPECT_EQ(xr_pifoc_log_model(1.0, 0.02, 0), 1.0);

    struct Case {
        int32_t mode;
        double beta;
        int32_t te;
        int64_t dt;
        int32_t expected;
    } cases[] = {
        {-1, 0.02, 1000000, 900000, 111},      // recovery: 10^8 / (10^8 / te + dt)
        {1, 0.02, 1000000, 900000, 1900000},   // bipolar drive adds the time
        {-1, 0.0, 500, 200, 300},              // no slope: the time runs back
        {-1, 0.0, 500, 900, 1},                // never below 1
        {1, 0.02, 2147483000, 100000, 2147483647},   // held in its 32-bit field
    };
    for (const Case &c : cases) {
        sysInfo si{};
        pifocInfo pi{};
        si.instrBdType = IB_VOVE;
        si.pifocInfo = &pi;
        pi.alpha = 1.0;
        pi.beta = c.beta;
        pi.mode = c.mode;
        pi.te = c.te;
        pi.t1 = 1000;
        xr_update_pifoc_time_on(&si, 1000 + c.dt);
        EXPECT_EQ(pi.te, c.expected) << c.mode << " " << c.beta << " " << c.te;
        EXPECT_EQ(pi.t1, 1000 + c.dt);
    }
    // CAN instruments keep no time-on here.
    sysInfo can{};
    pifocInfo pi{};
    can.instrBdType = IB_CAN;
    can.pifocInfo = &pi;
    pi.te = 5;
    xr_update_pifoc_time_on(&can, 100);
    EXPECT_EQ(pi.te, 5);
}

// The PIFOC is driven (its time-on grows) from the bipolar offset up, the bipolar offset itself
// included, and only while the instrument is on; below it, or off, it recovers.
TEST(PifocModel, DriveModeStartsAtTheBipolarOffsetItself)
{
    struct Case {
        uint8_t on;
        int32_t offset;
        int32_t mode;
    } cases[] = {
        {1, 34000, 1}, {1, 34001, 1}, {1, 33999, -1}, {1, 0, -1}, {0, 34000, -1}, {0, 65535, -1},
    };
    for (const Case &c : cases) {
        sysInfo si{};
        pifocInfo pi{};
        si.instrBdType = IB_VOVE;
        si.instrumentOn = c.on;
        si.pifocInfo = &pi;
        pi.bipolarOffset = 34000;
        pi.currentOffset = c.offset;
        pi.mode = 0;
        xr_update_pifoc_mode(&si);
        EXPECT_EQ(pi.mode, c.mode) << int(c.on) << " " << c.offset;
        // What the mode means for the time-on: an hour of drive adds an hour.
        pi.alpha = 1.0;
        pi.beta = 0.02;
        pi.te = 1000000;
        pi.t1 = 1000;
        xr_update_pifoc_time_on(&si, 1000 + 3600);
        if (c.mode == 1)
            EXPECT_EQ(pi.te, 1003600) << int(c.on) << " " << c.offset;
        else
            EXPECT_LT(pi.te, 1000000) << int(c.on) << " " << c.offset;
    }
}

TEST(PifocModel, TimeGainRange)
{
    sysInfo si{};
    pifocInfo pi{};
    si.instrBdType = IB_VOVE;
    si.pifocInfo = &pi;
    pi.alpha = 1.0;
    pi.beta = 0.02;
    pi.te = 1000000;
    double gain = -1;
    EXPECT_EQ(xr_calc_pifoc_time_gain(&si, &gain), 0);
    EXPECT_NEAR(gain, 1.12, 1e-12);
    pi.beta = 0.03;
    scratch::CapturePrint print;
    EXPECT_EQ(xr_calc_pifoc_time_gain(&si, &gain), ERR_PIFOC_GAIN);
    EXPECT_EQ(gain, 0);
    EXPECT_EQ(print.text(), "xr_calc_pifoc_time_gain: gain = 1.18 is out of range [0.8,1.15]\n");
}

TEST_F(PifocFiles, InformationFileIsReadPastCommentsAndBlanks)
{
    scratch::write_file(info_path(), "# saved by hand\n\n  \t\n500 1000\n");
    ASSERT_EQ(xr_load_pifoc_info(&si), 0) << print.text();
    EXPECT_EQ(pi.te, 500);
    EXPECT_EQ(pi.t1, 1000);
    EXPECT_EQ(pi.leakage, 0);
    EXPECT_EQ(print.text(), "Pifoc info file is " + info_path() + "\nte = 500  t1 = 1000  leakage = 0 (0 uA)\n");
}

TEST_F(PifocFiles, InformationFileErrors)
{
    int64_t later = int64_t(u_time_sec()) + 100000;
    struct Case {
        std::string text;
        int32_t status;
        std::string message;
    } cases[] = {
        {"# nothing\n", ERR_CANT_READ_FILE, "xr_load_pifoc_info: empty file "},
        {"500\n", ERR_CANT_READ_FILE, "xr_load_pifoc_info: error in file "},
        {"500 1000 x\n", ERR_CANT_READ_FILE, "xr_load_pifoc_info: error in file "},
        {"5e2 1000\n", ERR_CANT_READ_FILE, "xr_load_pifoc_info: error in file "},
        {"0 1000\n", ERR_PARAM_OUT_OF_RANGE, "xr_load_pifoc_info: unreasonable te or t1 value\n"},
        {"2000 1000\n", ERR_PARAM_OUT_OF_RANGE, "xr_load_pifoc_info: unreasonable te or t1 value\n"},
        {"500 " + std::to_string(later) + "\n", ERR_PARAM_OUT_OF_RANGE, "xr_load_pifoc_info: unreasonable te or t1 value\n"},
        {"500 1000 1\n", ERR_PARAM_OUT_OF_RANGE, "xr_load_pifoc_info: leakage = 4.47931e-07 uA is out of range [-14,0]\n"},
        // A line holds at most 511 characters: a longer one is refused, not cut to them.
        {"# kept\n500 1000" + std::string(600, ' ') + "\n", ERR_CANT_READ_FILE,
         "xr_load_pifoc_info: line 2 of " + info_path() + " is longer than 511 characters\n"},
    };
    for (const Case &c : cases) {
        pi.te = 7;
        scratch::write_file(info_path(), c.text);
        print.clear();
        EXPECT_EQ(xr_load_pifoc_info(&si), c.status) << c.text;
        EXPECT_NE(print.text().find(c.message), std::string::npos) << c.text << print.text();
        EXPECT_EQ(pi.te, 7) << c.text;
    }
    std::filesystem::remove(info_path());
    print.clear();
    EXPECT_EQ(xr_load_pifoc_info(&si), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(print.text(), "Cannot open pifoc info file " + info_path() + "\n");
    // A leakage of -1000000 counts is -0.4479 uA and accepted.
    scratch::write_file(info_path(), "500 1000 -1000000\n");
    EXPECT_EQ(xr_load_pifoc_info(&si), 0);
    EXPECT_EQ(pi.leakage, -1000000);
}

TEST_F(PifocFiles, SaveWritesOneLineAndAFailedSaveKeepsTheOldFile)
{
    pi.te = 111;
    pi.t1 = 1900000;
    pi.leakage = -42;
    ASSERT_EQ(xr_save_pifoc_info(&si), 0);
    EXPECT_EQ(scratch::read_file(info_path()), "111 1900000 -42\n");
    // The new line cannot be written in full (a file-size limit): the save fails and the file keeps
    // its line.
    pi.te = 5;
    EXPECT_EQ(size_limit::run(4, [&] { return xr_save_pifoc_info(&si); }), ERR_CANT_CREATE_FILE);
    EXPECT_EQ(scratch::read_file(info_path()), "111 1900000 -42\n");
    // Its folder gone, nothing can be made: the save says which folder and which file.
    std::filesystem::remove_all(dir / "ramps");
    EXPECT_EQ(xr_save_pifoc_info(&si), ERR_CANT_CREATE_FILE);
    EXPECT_EQ(print.text(), "Cannot create a new file in the folder " + (dir / "ramps") +
                                ": No such file or directory\nxr_save_pifoc_info: cannot create " + info_path() + "\n");
    std::filesystem::create_directories(dir / "ramps");
    si.instrBdType = IB_CAN;
    EXPECT_EQ(xr_save_pifoc_info(&si), ERR_INVALID_PARAM);
}

// A huge information file (a sparse file of gigabytes) is refused before a byte of it is read,
// naming the file; one within the bound but without a line end is refused at its first line, not
// read to its end; 511 characters and the line end still read.
TEST_F(PifocFiles, AHugeFileWithoutALineEndIsRefusedAtOnce)
{
    for (const int64_t size : {int64_t(4) << 30, U_TEXT_FILE_MAX}) {
        {
            std::ofstream make(info_path(), std::ios::binary | std::ios::trunc);
            make.seekp(size - 1);
            make.put('\0');
        }
        print.clear();
        if (size > U_TEXT_FILE_MAX) {
            EXPECT_EQ(xr_load_pifoc_info(&si), ERR_CANT_OPEN_FILE);
            EXPECT_EQ(print.text(), "Cannot open pifoc info file " + info_path() + "\nNot reading \"" + info_path() +
                                        "\": it is larger than 16777216 bytes\n");
        } else {
            EXPECT_EQ(xr_load_pifoc_info(&si), ERR_CANT_READ_FILE);
            EXPECT_EQ(print.text(),
                      "xr_load_pifoc_info: line 1 of " + info_path() + " is longer than 511 characters\n");
        }
    }
    std::string longest = "500 1000";
    longest += std::string(511 - longest.size(), ' ');
    scratch::write_file(info_path(), longest + "\r\n");
    EXPECT_EQ(xr_load_pifoc_info(&si), 0) << print.text();
    EXPECT_EQ(pi.te, 500);
}

// A FIFO or a device that never ends (/dev/zero) in place of the information file is refused at
// once; a FIFO left at the name a save once used for its temporary file is never opened.
TEST_F(PifocFiles, AFifoOrADeviceIsNoInformationFile)
{
    lonely_fifo::Watchdog watchdog;
    ASSERT_TRUE(lonely_fifo::make(info_path()));
    EXPECT_EQ(xr_load_pifoc_info(&si), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(print.text(), "Cannot open pifoc info file " + info_path() + "\nNot reading \"" + info_path() +
                                "\": it is no regular file (a FIFO or a device is never read)\n");
    std::filesystem::remove(info_path());
    std::filesystem::create_symlink("/dev/zero", info_path());
    EXPECT_EQ(xr_load_pifoc_info(&si), ERR_CANT_OPEN_FILE);
    std::filesystem::remove(info_path());

    ASSERT_TRUE(lonely_fifo::make(info_path() + ".new"));
    pi.te = 3;
    pi.t1 = 4;
    EXPECT_EQ(xr_save_pifoc_info(&si), 0);
    EXPECT_EQ(scratch::read_file(info_path()), "3 4 0\n");
}

// An information file that stands there but could not be read holds the only record of the
// scanner's time on: the next save moves it aside to a free name, says where, and only then writes
// the new line; a file read well, or none at all, is simply written again. A UTF-8 byte-order mark
// before its line is read past.
TEST_F(PifocFiles, AFileThatCouldNotBeReadIsMovedAsideBeforeASave)
{
    lonely_fifo::Watchdog watchdog;
    const std::string old = "# counters of years\n100000 1000 " + std::string(600, ' ') + "-1000000\n";
    const struct {
        const char *what;
        std::function<void()> make;
        int32_t status;
    } cases[] = {
        {"a line too long", [&] { scratch::write_file(info_path(), old); }, ERR_CANT_READ_FILE},
        {"no numbers", [&] { scratch::write_file(info_path(), "# kept\n100000 t -1000000\n"); }, ERR_CANT_READ_FILE},
        {"out of reason", [&] { scratch::write_file(info_path(), "0 1000 -1000000\n"); }, ERR_PARAM_OUT_OF_RANGE},
        {"a FIFO", [&] { ASSERT_TRUE(lonely_fifo::make(info_path())); }, ERR_CANT_OPEN_FILE},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", info_path()); }, ERR_CANT_OPEN_FILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *aside : {".unread", ".unread.2"}) {
            c.make();
            const auto before = std::filesystem::symlink_status(info_path()).type();
            const std::string text = before == std::filesystem::file_type::regular ? scratch::read_file(info_path()) : "";
            EXPECT_EQ(xr_load_pifoc_info(&si), c.status);
            pi.te = 3;
            pi.t1 = 4;
            print.clear();
            ASSERT_EQ(xr_save_pifoc_info(&si), 0);
            EXPECT_EQ(print.text(), "xr_save_pifoc_info: " + info_path() + " could not be read: it is kept as " +
                                        info_path() + aside + "\n");
            EXPECT_EQ(scratch::read_file(info_path()), "3 4 0\n");
            EXPECT_EQ(std::filesystem::symlink_status(info_path() + aside).type(), before);
            if (before == std::filesystem::file_type::regular) {
                EXPECT_EQ(scratch::read_file(info_path() + aside), text);
            }
            // The next save writes over what it wrote itself.
            print.clear();
            ASSERT_EQ(xr_save_pifoc_info(&si), 0);
            EXPECT_EQ(print.text(), "");
            std::filesystem::remove(info_path());
        }
        std::filesystem::remove(info_path() + ".unread");
        std::filesystem::remove(info_path() + ".unread.2");
    }
    // Read well (a byte-order mark before it) or missing: written again, nothing moved.
    scratch::write_file(info_path(), "\xEF\xBB\xBF# saved elsewhere\n100000 1765000000 -1000000\n");
    ASSERT_EQ(xr_load_pifoc_info(&si), 0) << print.text();
    EXPECT_EQ(pi.te, 100000);
    ASSERT_EQ(xr_save_pifoc_info(&si), 0);
    std::filesystem::remove(info_path());
    EXPECT_EQ(xr_load_pifoc_info(&si), ERR_CANT_OPEN_FILE);
    print.clear();
    ASSERT_EQ(xr_save_pifoc_info(&si), 0);
    EXPECT_EQ(print.text(), "");
    EXPECT_FALSE(std::filesystem::exists(info_path() + ".unread"));
}

// A file that could not be read and cannot be moved aside (its folder takes no new name) is kept
// as it is, and the save says so and fails.
TEST_F(PifocFiles, AnUnreadFileThatCannotBeMovedIsKept)
{
    const std::string old = "100000 1000 " + std::string(600, ' ') + "-1000000\n";
    scratch::write_file(info_path(), old);
    EXPECT_EQ(xr_load_pifoc_info(&si), ERR_CANT_READ_FILE);
    for (const char *aside : {".unread", ".unread.2"})
        ASSERT_EQ(mkdir((info_path() + aside).c_str(), 0700), 0);
    for (int n = 3; n <= 100; ++n)
        ASSERT_EQ(mkdir((info_path() + ".unread." + std::to_string(n)).c_str(), 0700), 0);
    print.clear();
    EXPECT_EQ(xr_save_pifoc_info(&si), ERR_CANT_CREATE_FILE);
    EXPECT_EQ(print.text(), "xr_save_pifoc_info: " + info_path() + " could not be read and is kept: File exists; "
                                                                    "the time on is not saved\n");
    EXPECT_EQ(scratch::read_file(info_path()), old);
}

// A file the power-on could not read that the user mends before the next power-on is read then,
// and is an information file like any other: the save after it writes over it, moving nothing
// aside and saying nothing. Whatever kept it from being read (its words, its values, a FIFO in its
// place).
TEST_F(PifocFiles, AnUnreadFileMendedAndReadAtTheNextPowerOnIsNotMovedAside)
{
    lonely_fifo::Watchdog watchdog;
    const struct {
        const char *what;
        std::function<void()> make;
        int32_t status;
    } cases[] = {
        {"no numbers", [&] { scratch::write_file(info_path(), "100000 t -1000000\n"); }, ERR_CANT_READ_FILE},
        {"out of reason", [&] { scratch::write_file(info_path(), "0 1000 -1000000\n"); }, ERR_PARAM_OUT_OF_RANGE},
        {"a FIFO", [&] { ASSERT_TRUE(lonely_fifo::make(info_path())); }, ERR_CANT_OPEN_FILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(xr_load_pifoc_info(&si), c.status);
        std::filesystem::remove(info_path());
        scratch::write_file(info_path(), "# mended by hand\n100000 1765000000 -1000000\n");
        ASSERT_EQ(xr_load_pifoc_info(&si), 0) << print.text();
        EXPECT_EQ(pi.te, 100000);
        print.clear();
        ASSERT_EQ(xr_save_pifoc_info(&si), 0);
        EXPECT_EQ(print.text(), "");
        EXPECT_EQ(scratch::read_file(info_path()), "100000 1765000000 -1000000\n");
        EXPECT_FALSE(std::filesystem::exists(info_path() + ".unread")) << "the mended file was moved aside";
        std::filesystem::remove(info_path());
    }
}

TEST_F(PifocFiles, LogOpensWithItsHeaderOrIsDisabled)
{
    ASSERT_EQ(xr_log_pifoc_diagnostic(&si, nullptr), 0);
    std::string log = dir / "ramps/pifoclog.17";
    EXPECT_EQ(print.text(), "Pifoc diagnostic log file is " + log + "\n(size limited to 1000000 bytes)\n");
    std::string text = scratch::read_file(log);
    EXPECT_EQ(text.rfind("#--------------------------------------------------------------------------\n"
                         "# Since  Leakage Meas Scan  First    Mid    Last    Gain    Date     Time  \n",
                         0),
              0u);
    ASSERT_EQ(xr_log_pifoc_diagnostic(&si, "### RESET\n"), 0);
    EXPECT_NE(scratch::read_file(log).find("### RESET\n"), std::string::npos);
    pifocLogLimit = 0;
    print.clear();
    EXPECT_EQ(xr_log_pifoc_diagnostic(&si, nullptr), 0);
    EXPECT_EQ(print.text(), "Pifoc diagnostic log disabled\n");
    pifocLogLimit = -1;
    print.clear();
    EXPECT_EQ(xr_log_pifoc_diagnostic(&si, nullptr), 0);
    EXPECT_EQ(print.text(), "Pifoc diagnostic log file is " + log + "\n(size unlimited)\n");
}
