// Power-on, power check and power-off of a Dunlin instrument on the simulated world's board: the
// register sequence the board receives, the EEPROM comparison, the lenient shutter and zoom steps, the
// supply and PZT faults, a configuration check that switches the board off again, and the user's stop
// wherever it falls in a power-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "config/cb_bad_info.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "hw/dunlin/dunlin_api.h"
#include "instrument/power/inst_dunlin.h"
#include "instrument/power/inst_power.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/stop_when.h"

namespace {

const char kDunlinWorld[] = "time_scale = 100.0\n[instrument]\nfamily = \"Dunlin\"\nboard = \"Dunlin\"\n";

double dunlin_state(const char *name)
{
    return sim_state_value("RTIO0", name);
}

// The text after the ramp registry's lines (it finds no ramp in an empty folder).
std::string after_ramps(const std::string &text)
{
    size_t at = text.find("rr_get_ramp_info: ERR_NO_RAMP_INFO\n");
    return at == std::string::npos ? text : text.substr(at + std::string("rr_get_ramp_info: ERR_NO_RAMP_INFO\n").size());
}

bool starts_with(const std::string &text, const std::string &head)
{
    return text.compare(0, head.size(), head) == 0;
}

class DunlinPower : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.start(kDunlinWorld)) << world.error();
        u_dirs_forget();
        si_clear(&si);
        si.exists = 1;
        si.instrBdType = IB_DUNLIN;
        si.systemType = SYSTEM_DUNLIN;
        si.cameraType = CAMERA_XC77CE;
        si.boardType = FG_PULSAR;
        si.lightType = LIGHT_HENE;
        si.llc[0].llcMax = 4095;
        si.rampConfig = const_cast<char *>("rampcfg.txt");
        si.cameraBad[0].x = -1;   // no bad pixels listed, as the calibration defaults leave it
        sim().log_clear("RTIO0");
    }
    void TearDown() override
    {
        if (si.instrHandle != SI_HANDLE_CLOSED)
            dunlin_power_down(&si);
        cb_mgr_free(&si);
        u_dirs_forget();
    }

    SimWorld world;
    scratch::Dir ramps;
    scratch::Env ramps_env{"WX_RAMPS_DIR", ramps.path()};
    sysInfo si{};
    scratch::CapturePrint print;
};

// The accesses of the log other than the steps of the PZT output ramp (registers 14 and 15), and
// how many of those steps there were.
std::vector<std::string> without_output_steps(const std::string &log, int *steps)
{
    std::vector<std::string> lines;
    *steps = 0;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end - start);
        start = end == std::string::npos ? log.size() : end + 1;
        if (starts_with(line, "W 14 ") || starts_with(line, "W 15 "))
            *steps += starts_with(line, "W 15 ");
        else
            lines.push_back(line);
    }
    return lines;
}

TEST_F(DunlinPower, TheRegisterSequenceOfAPowerOn)
{
    ASSERT_EQ(sb_inst_on(&si, 1), NO_ERROR) << print.text();
    int steps = 0;
    std::vector<std::string> log = without_output_steps(sim_log_text("RTIO0"), &steps);
    const std::vector<std::string> expected = {
        // start-up: motor and ramp control cleared, faults cleared, output at the bottom, light 0
        "W 0 0", "W 1 0", "W 1 8", "W 1 32", "W 0 8", "W 12 0", "W 13 0",
        // the EEPROM's board type and versions
        "R 13", "R 12",
        // PZT power: faults cleared, high voltage on, the output ramped up, outputs enabled
        "W 1 8", "W 1 32", "W 1 64", "W 1 84",
        // supplies, stack and ground faults, zoom over-current; the shutter opened; the zoom read
        "R 0", "R 0", "R 1", "R 1", "R 0", "W 0 24", "R 0"};
    EXPECT_EQ(log, expected);
    EXPECT_GT(steps, 1) << "the output is ramped, not stepped";
    EXPECT_EQ(dunlin_state("hv_on"), 1.0);
    EXPECT_EQ(dunlin_state("shutter"), 1.0);
    EXPECT_EQ(si.instrumentOn, 1);
    EXPECT_EQ(si.instrHandle, 1);
    EXPECT_EQ(si.pztType, QB1_PZT_TRIPLE);
    EXPECT_EQ(si.noIntensAvg, 1);
    EXPECT_EQ(si.llc[0].llcMode, LLC_MANUAL);
    EXPECT_EQ(si.llc[0].curLightLevel, 4095) << "the board starts dark";
    EXPECT_TRUE(starts_with(after_ramps(print.text()), "Instrument on at ")) << print.text();

    print.clear();
    EXPECT_EQ(sb_inst_off(&si), NO_ERROR);
    EXPECT_EQ(dunlin_state("hv_on"), 0.0);
    EXPECT_EQ(dunlin_state("shutter"), 0.0);
    EXPECT_EQ(dunlin_state("light_register"), 0.0);
    EXPECT_EQ(si.instrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(si.instrumentOn, 0);
    EXPECT_TRUE(starts_with(print.text(), "Instrument off at ")) << print.text();
    print.clear();
    EXPECT_EQ(sb_inst_off(&si), NO_ERROR);
    EXPECT_EQ(print.text(), "") << "off twice: the second does nothing";
}

// The user's stop (a Ctrl-C) during a power-on, after any of its accesses: the power-on stops at the
// next access of a long register sequence (the start-up once it has switched the high voltage and the
// outputs off, the PZT's switch-on) or at the end of the board call under way (the ones of
// TheRegisterSequenceOfAPowerOn end after these accesses); a power-on stopped after the start-up
// powers the board down (the PZT's output ramped down, enables and high voltage off, light 0), one
// stopped inside it leaves the board closed with the high voltage off; the record says off. With the
// supply and zoom reads 15 s late the same holds.
TEST_F(DunlinPower, AStopDuringAPowerOnEndsItAtTheBoardCallUnderWay)
{
    const size_t call_ends[] = {2, 3, 4, 5, 7, 9, 10, 11, 12, 13, 15, 17, 18, 19, 20};
    const size_t start_up_accesses = 7;
    auto accesses = [] {
        int steps = 0;
        return without_output_steps(sim_log_text("RTIO0"), &steps);
    };
    for (size_t after = 1; after <= 20; ++after) {
        SCOPED_TRACE(after);
        ASSERT_TRUE(world.start(kDunlinWorld)) << world.error();
        if (after == 14) {
            ASSERT_EQ(sim().fault("RTIO0", "late", 1, 0, 15000, 0), SIM_OK);
        }
        si.instrumentOn = 1;   // on before: a failed power-on says off all the same
        print.clear();
        {
            StopWhen stop([&] { return accesses().size() >= after; });
            EXPECT_EQ(sb_inst_on(&si, 1), ERR_WEXHAVEN_ABORTED) << print.text();
        }
        const size_t end = *std::find_if(std::begin(call_ends), std::end(call_ends), [&](size_t e) { return e >= after; });
        const std::vector<std::string> log = accesses();
        if (end < start_up_accesses) {
            // Stopped inside the start-up: nothing more reached the board.
            ASSERT_EQ(log.size(), end) << print.text();
            EXPECT_EQ(log[1], "W 1 0");
        } else {
            // The power-on's accesses up to the end of that call, then the power-down's four.
            ASSERT_EQ(log.size(), end + 4) << print.text();
            EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"W 12 0", "W 13 0"}));
            EXPECT_EQ(log[end + 1], "W 1 0");
        }
        EXPECT_EQ(dunlin_state("hv_on"), 0.0);
        EXPECT_EQ(si.instrumentOn, 0);
        EXPECT_EQ(si.instrHandle, SI_HANDLE_CLOSED);
        EXPECT_NE(print.text().find("dunlin_inst_on: ERR_WEXHAVEN_ABORTED\n"), std::string::npos) << print.text();
    }
}

// The stop during the PZT's switch-on ramp, some steps up: the ramp goes no further, the outputs are
// never enabled, and the power-down ramps the output back down from where it stood before the high
// voltage goes off.
TEST_F(DunlinPower, AStopDuringThePztRampEndsItAtTheStepUnderWay)
{
    for (int after_steps : {1, 40, 250}) {
        SCOPED_TRACE(after_steps);
        ASSERT_TRUE(world.start(kDunlinWorld)) << world.error();
        print.clear();
        // The start-up's own output write is the first step of the log; the ramp's come after the
        // high voltage is switched on.
        auto ramp_steps = [] {
            const std::string log = sim_log_text("RTIO0");
            const size_t on = log.find("W 1 64\n");
            if (on == std::string::npos)
                return 0;
            int steps = 0;
            without_output_steps(log.substr(on), &steps);
            return steps;
        };
        {
            StopWhen stop([&] { return ramp_steps() >= after_steps; });
            EXPECT_EQ(sb_inst_on(&si, 1), ERR_WEXHAVEN_ABORTED) << print.text();
        }
        int steps = 0;
        const std::vector<std::string> log = without_output_steps(sim_log_text("RTIO0"), &steps);
        EXPECT_EQ(std::count(log.begin(), log.end(), "W 1 84"), 0) << "the outputs were never enabled";
        // Up by after_steps (the ramp starts at the start-up's bottom value) and down again.
        EXPECT_EQ(steps, 1 + after_steps + after_steps);
        EXPECT_EQ(dunlin_state("hv_on"), 0.0);
        EXPECT_EQ(si.instrumentOn, 0);
        EXPECT_EQ(si.instrHandle, SI_HANDLE_CLOSED);
    }
}

TEST_F(DunlinPower, AnotherBoardTypeInTheEepromStopsThePowerOn)
{
    ASSERT_EQ(sim().device_set("RTIO0", "board_type", 3), SIM_OK);
    EXPECT_EQ(sb_inst_on(&si, 1), ERR_SB_INST_CONFIG);
    EXPECT_EQ(print.text(), "Instrument board type mismatch\nCal file says Dunlin, instrument EEPROM says HVT\n"
                            "dunlin_inst_on: ERR_SB_INST_CONFIG\n");
    EXPECT_EQ(si.instrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(si.instrumentOn, 0);
    EXPECT_EQ(dunlin_state("hv_on"), 0.0);
}

TEST_F(DunlinPower, ARefusedShutterIsOnlyReportedWhenLenient)
{
    // The shutter is the third write to the motor register (after the start-up's two).
    ASSERT_EQ(sim().fault("RTIO0", "register", 6, 1, 0, 0), SIM_OK);
    EXPECT_EQ(dunlin_inst_on(&si, 1), NO_ERROR) << print.text();
    EXPECT_TRUE(starts_with(print.text(), "rtio_in_out failed: win_err = 5\n"
                                          "dunlin_inst_on: dunlin_change_shutter failed: ERR_HW_FAIL\n"))
        << print.text();
    EXPECT_EQ(si.instrHandle, 1);

    print.clear();
    sim().log_clear("RTIO0");
    ASSERT_EQ(sim().fault("RTIO0", "register", 6, 1, 0, 0), SIM_OK);
    EXPECT_EQ(dunlin_inst_on(&si, 0), ERR_HW_FAIL);
    EXPECT_NE(print.text().find("dunlin_inst_on: ERR_HW_FAIL\n"), std::string::npos) << print.text();
    EXPECT_EQ(si.instrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(dunlin_state("hv_on"), 0.0) << "a failed power-on powers the board down";
}

TEST_F(DunlinPower, AZoomBetweenItsPositionsIsParkedAtZero)
{
    // Leave the zoom between its positions: a move that never arrives.
    ASSERT_EQ(sim().device_set("RTIO0", "zoom_never_arrives", 1), SIM_OK);
    ASSERT_EQ(dunlin_power_up(&si), NO_ERROR);
    dunlin_change_zoom(&si, 1);
    dunlin_power_down(&si);
    ASSERT_EQ(dunlin_state("zoom_position"), -1.0);
    print.clear();

    EXPECT_EQ(sb_inst_on(&si, 1), NO_ERROR);
    EXPECT_NE(print.text().find("dunlin_change_zoom: time out error\n"), std::string::npos) << print.text();
    EXPECT_NE(print.text().find("dunlin_inst_on: dunlin_change_zoom failed: ERR_HW_FAIL\n"), std::string::npos);
    EXPECT_EQ(si.instrumentOn, 1);
    sb_inst_off(&si);

    print.clear();
    EXPECT_EQ(dunlin_inst_on(&si, 0), ERR_HW_FAIL);
    EXPECT_TRUE(print.text().find("dunlin_inst_on: ERR_HW_FAIL\n") != std::string::npos) << print.text();
    EXPECT_EQ(si.instrHandle, SI_HANDLE_CLOSED);
}

TEST_F(DunlinPower, TheChecksOfTheSuppliesThePztAndTheZoom)
{
    ASSERT_EQ(sb_inst_on(&si, 1), NO_ERROR);
    EXPECT_EQ(sb_inst_power_check(&si, 0, 1, 1), NO_ERROR);

    // A stack fault trips the high voltage: with recover the PZT is powered again.
    ASSERT_EQ(sim().device_set("RTIO0", "stack_fault", 1), SIM_OK);
    EXPECT_EQ(dunlin_inst_check(&si, 0), NO_ERROR) << "without recover a PZT fault is not reported";
    EXPECT_EQ(sim_state_value("RTIO0", "pzt_nm"), 0.0);
    EXPECT_EQ(dunlin_inst_check(&si, 1), NO_ERROR);
    EXPECT_GT(sim_state_value("RTIO0", "pzt_nm"), 0.0) << "driven again";

    ASSERT_EQ(sim().device_set("RTIO0", "zoom_over_current", 1), SIM_OK);
    dunlin_change_zoom(&si, 1);
    EXPECT_EQ(dunlin_inst_check(&si, 0), ERR_HW_FAIL);
    EXPECT_EQ(dunlin_inst_check(&si, 1), NO_ERROR) << "the trip is reset";
    EXPECT_EQ(dunlin_state("zoom_over_current"), 0.0);

    ASSERT_EQ(sim().device_set("RTIO0", "instrument_supply_fault", 1), SIM_OK);
    EXPECT_EQ(sb_inst_power_check(&si, 0, 1, 1), ERR_INST_POWER);

    si.instrBdType = IB_HVT;
    EXPECT_EQ(dunlin_inst_check(&si, 1), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(dunlin_inst_on(&si, 1), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(dunlin_inst_off(&si), ERR_WRONG_INSTR_BOARD);
    si.instrBdType = IB_DUNLIN;
}

TEST_F(DunlinPower, AFailedConfigurationCheckLeavesNoHighVoltageOn)
{
    si.boardType = FG_GIGE;
    si.cameraType = CAMERA_TM6705;
    EXPECT_EQ(sb_inst_on(&si, 1), ERR_SB_INST_CONFIG);
    std::string said = after_ramps(print.text());
    EXPECT_TRUE(starts_with(said, "Instrument on at ")) << said;
    EXPECT_NE(said.find("GigE frame grabber is incompatible with camera type TM6705\nInstrument off at "),
              std::string::npos)
        << said;
    EXPECT_EQ(si.instrumentOn, 0);
    EXPECT_EQ(si.instrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(dunlin_state("hv_on"), 0.0);
    EXPECT_EQ(dunlin_state("shutter"), 0.0);
}

}  // namespace
