// The TFX demo on the console as a process: power-on reads the materials, sets up the temperature
// controller and writes the TFX log; a supply reading out of range stops it; an averaged acquisition
// reads the camera's listed bad pixels at full scale; power-off switches everything off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

const char kOn[] = "reset 1 \"tfx.cal\"\nreset inst 1\n";

class TfxConsole : public ::testing::Test {
protected:
    DemoCopy demo{"scenarios/tfx.toml", 10.0, "log_dir = \"logs\"\n"};
    void SetUp() override { std::filesystem::create_directories(demo.path("scenarios/logs")); }
};

TEST_F(TfxConsole, PowerOnReadsMaterialsSetsUpTheSensorAndLogs)
{
    std::string out = demo.run(std::string(kOn) + "print si.instrumentOn\nreset inst 0\nprint si.instrumentOn\n");
    size_t on = out.find("TFX Instrument on ");
    ASSERT_NE(on, std::string::npos) << out;
    EXPECT_TRUE(has(out, "Reading ramp config file \"tfxcfg.txt\"\nLoaded ramp file \"d10s81c30.b777\"\n")) << out;
    EXPECT_TRUE(has(out, "Reading TFX materials file \"./TfxMaterials.txt\"\n")) << out;
    EXPECT_TRUE(has(out.substr(on), "\nTFX Log File: " + demo.path("TfxLog.txt") + "\n1\n")) << out;
    EXPECT_TRUE(has(out, "TFX Instrument off at ")) << out;
    EXPECT_TRUE(has(out, "\n0\n")) << out;
    EXPECT_FALSE(has(out, "Error")) << out;
    // A PIFOC without expansion board and with the neutral time model keeps no information file.
    EXPECT_FALSE(has(out, "pifoc info file")) << out;
    EXPECT_EQ(scratch::read_file(demo.path("TfxLog.txt")).rfind("# TFX Instrument on ", 0), 0u);
    // The controller got its four settings.
    std::string sensor = scratch::read_file(demo.path("scenarios/logs/COM4.log"));
    for (const char *setting : {"IM0002.", "QD0002.", "Q10000.", "IM0000."})
        EXPECT_TRUE(has(sensor, setting)) << setting << "\n" << sensor;

    // The log is appended to by the next run.
    demo.run(std::string(kOn) + "reset inst 0\n");
    EXPECT_EQ(count(scratch::read_file(demo.path("TfxLog.txt")), "# TFX Instrument on "), 2u);
}

TEST_F(TfxConsole, ASupplyOutOfRangeStopsPowerOn)
{
    // The board's power check tests the readings the scenario gives; the program then reads the
    // failing one.
    struct Case {
        const char *from, *to, *lines;
    } cases[] = {
        {"adc_p12 = 204", "adc_p12 = 190",
         "Error: Under voltage +12 volt power supply\n+12V PS test value 190 out of range [197,210]\n"},
        {"adc_p15 = 223", "adc_p15 = 230",
         "Error: Over voltage +15 volt power supply\n+15V PS test value 230 out of range [212,228]\n"},
        {"adc_n15 = 15", "adc_n15 = 5",
         "Error: Under voltage -15 volt power supply\n-15V PS test value 5 out of range [7,22]\n"},
    };
    for (const Case &c : cases) {
        DemoCopy copy("scenarios/tfx.toml", 10.0);
        copy.replace(c.from, c.to);
        std::string out = copy.run(kOn);
        EXPECT_TRUE(has(out, std::string(c.lines) + "tfx_inst_on failed: ERR_INST_POWER\n")) << c.to << "\n" << out;
        EXPECT_FALSE(has(out, "TFX Instrument on ")) << out;
    }
}

TEST_F(TfxConsole, AnAveragedAcquisitionReadsTheListedBadPixelsAtFullScale)
{
    // tfxbpix.dat lists (100,100), (101,100), (200,240) and (450,300); gl.ac_mat(frame, row, column)
    // reads its 16-bit samples signed, so full scale (65535) prints as -1.
    std::string out =
        demo.run(std::string(kOn) + "window default\nsi.rampIndex = -1\ndi.average = 2\nacquire 0 0\n"
                                    "print \"bad \"; gl.ac_mat(0,100,100); \" \"; gl.ac_mat(0,100,101); \" \"; "
                                    "gl.ac_mat(0,240,200); \" \"; gl.ac_mat(0,300,450)\n"
                                    "print \"good \"; gl.ac_mat(0,100,102); \" \"; gl.ac_mat(0,241,200)\n"
                                    "reset inst 0\n");
    EXPECT_TRUE(has(out, "bad -1 -1 -1 -1\n")) << out;
    size_t good = out.find("good ");
    ASSERT_NE(good, std::string::npos) << out;
    EXPECT_FALSE(has(out.substr(good, out.find('\n', good) - good), "-1")) << out;
    EXPECT_TRUE(has(out, "TFX Instrument off at ")) << out;
}

}  // namespace
