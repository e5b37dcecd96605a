// Bringing the acquisition system up from the console (reset with a frame grabber), against the
// acquisition-manager test double loaded through the real run-time loader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "zv_rig.h"
#include "support/text_find.h"

using zv_rig::Display;
using zv_rig::Lib;
using zv_rig::Rig;

namespace {

// The 1 asks for the reset with a frame grabber; each test here starts from this command.
const char *kBringupReset = "reset 1 \"dunlin.cal\"\n";

// Builds the five report lines as one block, so a test that finds it has also checked their order
// and that nothing is printed between them.
std::string summary(int devices, int cameras, int primary, int secondary, const char *camera)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Num acquisition devices    = %d\nNum cameras                = %d\n"
                  "Num primary camera modes   = %d\nNum secondary camera modes = %d\n"
                  "Primary camera type        = %s\n",
                  devices, cameras, primary, secondary, camera);
    return text;
}

}  // namespace

TEST(AcqBringUp, PrintsTheLoadingAndTheEnumeration)
{
    Rig rig;
    auto r = rig.run(kBringupReset);
    // The messages are matched as one run of text, from loading the library through the echoed INI
    // file to the counts, which fixes their order as well as their wording.
    EXPECT_TRUE(has(r.out, "Loading library ZuVov.dll\nInitializing ZuVov.dll\nINI file = ZuVov.ini\n"
                           "Contents of INI file " + rig.cfg_dir() + "/ZuVov.ini:\n  [ACQDEVICE1]\n"
                           "  MODULE=raravevir.dll\n" + summary(1, 1, 1, 0, "IMPERXVGA"))) << r.out;
    EXPECT_FALSE(has(r.out, "Error")) << r.out;
    EXPECT_TRUE(has(rig.log(), "InitDeviceMgr(ZuVov.ini)\n"));
    EXPECT_TRUE(has(rig.log(), "AcqDeviceSet(CFG FILE PATH, " + rig.cfg_dir() + ")\n"));
    EXPECT_TRUE(has(rig.ld_log(), "loaded")) << "the live-display module stays bound";
}

TEST(AcqBringUp, CountsDevicesCamerasAndModes)
{
    // Pairs the double's settings with the report they must give. Two devices with two cameras
    // each make 4 cameras; five cameras on one device count as 3; six modes are still accepted,
    // one fewer than the number the next test sees refused.
    struct Case {
        const char *config;
        std::string lines;
    } cases[] = {
        {"devices 2\ncameras 2\nmodes 3\n", summary(2, 4, 3, 1, "IMPERXVGA")},
        // A device reporting more cameras than the record holds: its first three are used.
        {"cameras 5\n", summary(1, 3, 1, 1, "IMPERXVGA")},
        {"modes 6\n", summary(1, 1, 6, 0, "IMPERXVGA")},
    };
    for (const Case &c : cases) {
        // Each case gets its own rig, so the configuration and output of one case cannot show up
        // in the next.
        Rig rig;
        rig.config(c.config);
        auto r = rig.run(kBringupReset);
        EXPECT_TRUE(has(r.out, c.lines)) << c.config << r.out;
        EXPECT_FALSE(has(r.out, "Wexhaven")) << c.config << r.out;
    }
}

TEST(AcqBringUp, RefusesASeventhModeInsteadOfOverrunningTheModeTables)
{
    Rig rig;
    rig.config("modes 7\n");
    // The print command follows the failing reset in the same session, so it also shows that the
    // console goes on after the error and that si.acqinit is left at 0.
    auto r = rig.run(kBringupReset + std::string("print si.acqinit\n"));
    EXPECT_TRUE(has(r.out, "acq_getinputmodes: Number of input modes exceeds maximum\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Wexhaven: ERR_ACQ_INVALID_DEVICE")) << r.out;
    // The alternatives allow for different spacing around the printed number; the value has to be
    // 0 in each.
    EXPECT_TRUE(has(r.out, "\n 0 \n") || has(r.out, "\n0\n") || has(r.out, " 0\n")) << r.out;
    EXPECT_TRUE(has(rig.log(), "FreeDeviceResources()")) << "a failed start unloads the library";
}

TEST(AcqBringUp, ReportsAMissingOrUnloadableLibrary)
{
    // A library that is absent and one that cannot be loaded take the same path and give the same
    // message.
    for (Lib lib : {Lib::Missing, Lib::Corrupt}) {
        Rig rig(lib);
        auto r = rig.run(kBringupReset);
        EXPECT_TRUE(has(r.out, "Loading library ZuVov.dll\nacq_mgropen: ZuVov.dll missing\n")) << r.out;
        EXPECT_TRUE(has(r.out, "Wexhaven: ERR_ACQ_INIT_DEV")) << r.out;
    }
}

TEST(AcqBringUp, RefusesALibraryThatLacksAnEntryPoint)
{
    // This library loads but lacks one entry point, and the message differs from that of a missing
    // file. The empty log below shows that the entry points are looked up before the first call is
    // made.
    Rig rig(Lib::NoNextMode);
    auto r = rig.run(kBringupReset);
    EXPECT_TRUE(has(r.out, "acq_mgropen: ZuVov.dll invalid or corrupted\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Wexhaven: ERR_ACQ_INIT_DEV")) << r.out;
    EXPECT_EQ(rig.log(), "") << "nothing of the library is called";
}

TEST(AcqBringUp, ReportsAFailedInitialisation)
{
    Rig rig;
    // Here the library loads and its entry points are found, but its initialisation call reports
    // failure, which gives a third message under the same status.
    rig.config("initfail\n");
    auto r = rig.run(kBringupReset);
    EXPECT_TRUE(has(r.out, " acq_mgropen: ZuVov.dll initialization failed - verify that ZuVov.ini is correct\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "Wexhaven: ERR_ACQ_INIT_DEV")) << r.out;
}

TEST(AcqBringUp, AnotherProcessHoldingTheLockKeepsTheConsoleOut)
{
    Rig rig;
    std::string lock = rig.root() + "/tmp/ROVURUZOZ.lock";
    // O_CREAT makes the file if no console has run in this rig yet. The lock belongs to this open
    // file, so it stays held for as long as fd is open.
    int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    auto r = rig.run(kBringupReset);
    EXPECT_TRUE(has(r.out, " acq_mgrinit: Acquisition system in use by another process\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Wexhaven: ERR_ACQ_INIT_DEV")) << r.out;
    EXPECT_EQ(rig.log(), "") << "the library is not loaded while another process holds the lock";
    // Closing the only descriptor drops the lock, while the file stays on disk. The second run
    // must therefore succeed with the file present: the lock keeps the console out, not the file.
    close(fd);
    auto again = rig.run(kBringupReset);
    EXPECT_FALSE(has(again.out, "Wexhaven")) << again.out;
}

TEST(AcqBringUp, ALiveDisplayModuleWithoutRunLDCommandIsDroppedAndStartGoesOn)
{
    Rig rig(Lib::Good, Display::NoCommand);
    auto r = rig.run(kBringupReset);
    // The notice and the counts are matched as one text, so the enumeration must follow directly
    // after the module is dropped.
    EXPECT_TRUE(has(r.out, "Quanstel control of live display settings is not enabled.\n" +
                               summary(1, 1, 1, 0, "IMPERXVGA")))
        << r.out;
    // The module is loaded once and unloaded once, so a module that cannot be used does not stay
    // bound.
    EXPECT_EQ(rig.ld_log(), "loaded 0\nunloaded 0\n");
}

TEST(AcqBringUp, WithoutTheIniFileTheDefaultModuleIsTried)
{
    // The last argument leaves the INI file out, and the display module is missing too, so both
    // messages appear in one start.
    Rig rig(Lib::Good, Display::Missing, false);
    auto r = rig.run(kBringupReset);
    EXPECT_TRUE(has(r.out, "Cannot access INI file " + rig.cfg_dir() + "/ZuVov.ini\n")) << r.out;
    // The first message has no line end of its own, so the second one continues on the same line.
    EXPECT_TRUE(has(r.out, "qs_ld_init: unable to access frame grabber DLL"
                           "Quanstel control of live display settings is not enabled.\n"))
        << r.out;
    // Neither the missing INI file nor the missing display module counts as an error of the reset.
    EXPECT_FALSE(has(r.out, "Wexhaven")) << r.out;
}

TEST(AcqBringUp, TheIniFileNamesTheLiveDisplayModule)
{
    Rig rig(Lib::Good, Display::Missing);
    // The module is present only under another name, so it can be found only through the INI file.
    // The name mydisplay.dll there stands for libmydisplay.so in the bin folder.
    std::filesystem::copy_file(testpaths::binary_dir() + "/tests/libraravevir.so", rig.root() + "/bin/libmydisplay.so");
    // Section and key are written in mixed case, unlike the capitals of the usual file, so this
    // also checks that case does not matter.
    scratch::write_file(rig.cfg_dir() + "/ZuVov.ini", "[AcqDevice1]\nModule = mydisplay.dll\n");
    auto r = rig.run(kBringupReset);
    EXPECT_FALSE(has(r.out, "not enabled")) << r.out;
    EXPECT_EQ(rig.ld_log(), "loaded 0\nunloaded 0\n");
}

TEST(AcqBringUp, ARepeatedResetClosesTheAcquisitionSystemFirst)
{
    Rig rig;
    // The first operand must be a std::string, because two character pointers cannot be added.
    auto r = rig.run(std::string(kBringupReset) + kBringupReset + "print si.acqinit\n");
    EXPECT_FALSE(has(r.out, "Wexhaven")) << r.out;
    auto inits = zv_rig::lines_with(rig.log(), "InitDeviceMgr");
    auto frees = zv_rig::lines_with(rig.log(), "FreeDeviceResources");
    EXPECT_EQ(inits.size(), 2u);
    EXPECT_EQ(frees.size(), 2u) << "once before the second start, once at the end of the session";
    // With two starts in the log, the last InitDeviceMgr is the second one, so the first release
    // must come before it.
    EXPECT_LT(rig.log().find("FreeDeviceResources"), rig.log().rfind("InitDeviceMgr"));
}
