// The wavelength meter's library through the real loader: the simulated interface library (its
// calls in the world's log of "AWM", its faults from the plan) and a variant that lacks a required
// function; the refusals before loading; a measurement's seven readings in order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "instrument/wave_monitor/awm.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace {

// Loads the simulated interface library into a fresh world for each test. The print capture
// collects all output of one test, which is why most checks search it for a line instead of
// comparing the whole text.
class Awm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world_.start("[instrument]\n")) << world_.error();
        si_clear(&si_);
        si_.awmType = 1;
        path_ = testpaths::binary_dir() + "/libAwmInterface.so";
        // awmDll points into path_'s own buffer, so path_ must stay unchanged while si_ uses it.
        si_.awmDll = path_.data();
        // A loaded library stays in use between calls, so without this a test could run on the one
        // an earlier test loaded and never reach the load it means to check.
        awm_clear_entry_points();
    }
    // Drops the borrowed pointer; in some tests it refers to a string local to the test body,
    // already destroyed by now.
    void TearDown() override { si_.awmDll = nullptr; }
    SimWorld world_;
    sysInfo si_{};
    std::string path_;
    scratch::CapturePrint print_;
};

TEST_F(Awm, MeasurementGivesTheSevenReadingsInOrder)
{
    // No awm_initialize beforehand: awm_acquire loads the library itself when none is loaded.
    ASSERT_EQ(awm_acquire(&si_), NO_ERROR) << print_.text();
    double r[AWM_N_READINGS];
    awm_get_readings(r);
    EXPECT_DOUBLE_EQ(r[0], 632.9908);   // vacuum wavelength
    EXPECT_DOUBLE_EQ(r[1], 632.8164);   // air wavelength
    EXPECT_DOUBLE_EQ(r[6], 0.98);       // air quality
    std::string log = sim_log_text("AWM");
    EXPECT_NE(log.find("AWM_GetInterfaceVersion() -> 1"), std::string::npos) << log;
    EXPECT_NE(log.find("AWM_Acquire(5) -> 0"), std::string::npos) << log;
    size_t vacuum = log.find("AWM_GetVacuumWavelength()"), quality = log.find("AWM_GetAirQuality()");
    ASSERT_NE(vacuum, std::string::npos);
    EXPECT_LT(vacuum, quality);
    // The diagnostic log callback works on the loading thread.
    EXPECT_NE(print_.text().find("AWM substitute: diagnostic log connected\n"), std::string::npos);
    // The library stays loaded: a second measurement does not load it again.
    sim().log_clear("AWM");
    ASSERT_EQ(awm_acquire(&si_), NO_ERROR);
    EXPECT_EQ(sim_log_text("AWM").find("AWM_GetInterfaceVersion"), std::string::npos);
}

TEST_F(Awm, WrongVersionFailsTheLoad)
{
    // The injected code 2 becomes the answer to the version query, and any version but 1 makes the
    // load fail.
    ASSERT_EQ(sim().fault("AWM", "code", 1, 1, 2, -1), SIM_OK);
    EXPECT_EQ(awm_initialize(&si_), ERR_AWM_INITIALIZE_FAILED);
    EXPECT_NE(print_.text().find("awm_initialize: Error loading AWM interface DLL " + path_ +
                                 ": interface version is 2, expected 1"),
              std::string::npos)
        << print_.text();
}

TEST_F(Awm, FailedMeasurementFetchesTheErrorText)
{
    ASSERT_EQ(awm_initialize(&si_), NO_ERROR);
    // The fault is tied to AWM_Acquire by name, and its code 7 must reach the printed line.
    ASSERT_EQ(sim().fault_call("AWM", "AWM_Acquire", "code", 1, 1, 7, -1), SIM_OK);
    EXPECT_EQ(awm_acquire(&si_), ERR_AWM_ACQUIRE_FAILED);
    double r[AWM_N_READINGS];
    awm_get_readings(r);
    // The readings turn infinite after a failure, so a caller cannot take old values for new ones.
    EXPECT_TRUE(std::isinf(r[0])) << "no reading from a failed measurement";
    EXPECT_NE(print_.text().find("measurement failed (code 7)"), std::string::npos) << print_.text();
}

TEST_F(Awm, RefusalsBeforeLoading)
{
    si_.awmType = 0;
    EXPECT_EQ(awm_initialize(&si_), ERR_AWM_INITIALIZE_FAILED);
    EXPECT_NE(print_.text().find("awm_initialize: System is not configured to use an AWM\n"), std::string::npos);
    si_.awmType = 2;
    EXPECT_EQ(awm_initialize(&si_), ERR_AWM_INITIALIZE_FAILED);
    EXPECT_NE(print_.text().find("awm_initialize: AWM type 2 is not supported\n"), std::string::npos);
    si_.awmType = 1;
    si_.awmDll = nullptr;
    // awm_acquire passes on the error of the load it attempts, here for a null file name.
    EXPECT_EQ(awm_acquire(&si_), ERR_AWM_INITIALIZE_FAILED);
    EXPECT_NE(print_.text().find("awm_initialize: AWM interface DLL file name is null\n"), std::string::npos);
    std::string missing = "/nonexistent/Meter.dll";
    si_.awmDll = missing.data();
    EXPECT_EQ(awm_initialize(&si_), ERR_AWM_INITIALIZE_FAILED);
    // Only the fixed start of the message is compared; the loader's own text follows it.
    EXPECT_NE(print_.text().find("awm_initialize: Error loading AWM interface DLL /nonexistent/Meter.dll:\n  "),
              std::string::npos)
        << print_.text();
}

TEST_F(Awm, MissingRequiredFunction)
{
    std::string variant = testpaths::binary_dir() + "/tests/fakes/awm_no_vacuum/libAwmNoVacuum.so";
    si_.awmDll = variant.data();
    EXPECT_EQ(awm_initialize(&si_), ERR_AWM_INITIALIZE_FAILED);
    // The whole output is compared: a missing function prints this single line, without the
    // general load error.
    EXPECT_EQ(print_.text(), "awm_set_dll_func_ptr: AWM interface DLL is missing required function "
                             "AWM_GetVacuumWavelength\n");
}

}  // namespace
