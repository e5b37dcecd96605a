// The power dispatch by board family, the configuration checks after a power-on, the EEPROM
// comparison and the reconnect, against recording doubles of the family routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/can/can_cmds.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_eeprom.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "platform/clock.h"
#include "support/scratch.h"

namespace {

// What the doubles were called with, and what they answer.
struct Doubles {
    // Names in call order. The tests compare this whole vector, so an extra, missing or reordered
    // call fails them.
    std::vector<std::string> calls;
    // The key must equal the recorded name exactly. For hvt_inst_check_power that includes the
    // flag digits, as in "hvt_inst_check_power 101".
    std::map<std::string, int32_t> result;  // status per routine (0 when absent)
    int32_t eeprom[6] = {};                 // system, board, camera, light, serial, date
    // Records the call first, then looks up its status, so a routine set to fail still shows in
    // calls. find is used so that asking for an absent name adds no entry to result.
    int32_t call(const std::string &name)
    {
        calls.push_back(name);
        auto it = result.find(name);
        return it == result.end() ? 0 : it->second;
    }
};
// Global because the doubles are free functions with fixed signatures and can't be handed a
// fixture. SetUp replaces it before each test, so no calls or statuses carry over from one test to
// the next.
Doubles doubles;

}  // namespace

// Expands to a definition with the real routine's name, outside the unnamed namespace so that the
// dispatch under test links to it. #name makes the recorded string, and __VA_ARGS__ lets a
// parameter list contain commas. The parameters are unnamed, so flags passed to these doubles are
// not recorded.
#define RECORDING_DOUBLE(name, ...) \
    int32_t name(__VA_ARGS__) { return doubles.call(#name); }
RECORDING_DOUBLE(xr_inst_on, sysInfo *)
RECORDING_DOUBLE(hvt_inst_on, sysInfo *)
RECORDING_DOUBLE(lmw_inst_on, sysInfo *)
RECORDING_DOUBLE(tru_inst_on, sysInfo *)
RECORDING_DOUBLE(tfx_inst_on, sysInfo *)
RECORDING_DOUBLE(can_inst_on, sysInfo *)
RECORDING_DOUBLE(vove_inst_off, sysInfo *)
RECORDING_DOUBLE(hvt_inst_off, sysInfo *)
RECORDING_DOUBLE(lmw_inst_off, sysInfo *)
RECORDING_DOUBLE(tru_inst_off, sysInfo *)
RECORDING_DOUBLE(tfx_inst_off, sysInfo *)
RECORDING_DOUBLE(can_inst_off, sysInfo *)
RECORDING_DOUBLE(vove_power_check, sysInfo *, uint8_t)
RECORDING_DOUBLE(lmw_inst_check_power, sysInfo *, uint8_t, uint8_t)
RECORDING_DOUBLE(tru_inst_check_power, sysInfo *)
RECORDING_DOUBLE(tfx_inst_check_power, sysInfo *)
RECORDING_DOUBLE(can_check_bridge_status, sysInfo *, uint8_t)
RECORDING_DOUBLE(can_reset_bridge, sysInfo *)
RECORDING_DOUBLE(ur_initQB, sysInfo *)
RECORDING_DOUBLE(qb_write_customCamera, sysInfo *)
#undef RECORDING_DOUBLE

int32_t hvt_inst_check_power(sysInfo *, uint8_t large, uint8_t strict, uint8_t recover)
{
    // The flags become part of the recorded name, in the order large, strict, recover: large 1,
    // strict 0 and recover 1 give "hvt_inst_check_power 101". This lets a test see that the
    // dispatch hands them on unswapped.
    return doubles.call("hvt_inst_check_power " + std::to_string(large) + std::to_string(strict) +
                        std::to_string(recover));
}

// Marks the caller's handle closed whatever status is set for it. The reconnect test depends on
// this: its second reconnect must find the port already closed.
int32_t ur_closeQB(si_handle_t *handle)
{
    *handle = SI_HANDLE_CLOSED;
    return doubles.call("ur_closeQB");
}

// The output parameters run system, camera, light, board, while Doubles::eeprom runs system,
// board, camera, light, so the assignments go by name and not by position. The outputs are filled
// even when a failure status is set, so a caller that ignored the status would still see plausible
// values.
int32_t qb_read_eeprom(sysInfo *, int32_t *system, int32_t *camera, int32_t *light, int32_t *board, int32_t *serial,
                       uint16_t *date)
{
    *system = doubles.eeprom[0];
    *board = doubles.eeprom[1];
    *camera = doubles.eeprom[2];
    *light = doubles.eeprom[3];
    *serial = doubles.eeprom[4];
    *date = static_cast<uint16_t>(doubles.eeprom[5]);
    return doubles.call("qb_read_eeprom");
}

namespace {

// Starts each test from a Vove board whose camera, grabber, light and software version pass the
// configuration checks. A test then changes just the fields it is about, and a failure can be put
// down to those.
class InstPower : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: it drops the calls, statuses and EEPROM values left by the previous
        // test.
        doubles = Doubles{};
        si_clear(&si);
        si.instrBdType = IB_VOVE;
        si.systemType = SYSTEM_BOREL_GP;
        si.cameraType = CAMERA_XC77CE;
        si.boardType = FG_PULSAR;
        si.lightType = LIGHT_HENE;
        si.instrBdSwVers = 14;
    }
    sysInfo si{};
    scratch::CapturePrint print;
};

// One row serves both directions: the same status is expected from the power-on and from the
// power-off.
struct OnCase {
    int32_t board;
    int32_t system;
    const char *on;      // routine called by power-on ("" none)
    const char *off;     // routine called by power-off
    int32_t status;
};

TEST_F(InstPower, EachBoardFamilyHasItsRoutines)
{
    // The HVT board is the one family here split further by system type: HVT, TFXSI and WSHVT each
    // give a different pair of routines. IB_NOTNEEDED succeeds without a call, whereas the last
    // three boards are refused without one.
    const OnCase cases[] = {
        {IB_VOVE, SYSTEM_BOREL_GP, "xr_inst_on", "vove_inst_off", NO_ERROR},
        {IB_HVT, SYSTEM_HVT, "hvt_inst_on", "hvt_inst_off", NO_ERROR},
        {IB_HVT, SYSTEM_TFXSI, "lmw_inst_on", "lmw_inst_off", NO_ERROR},
        // WsHvt: on through the LMW routine, off through the HVT routine.
        {IB_HVT, SYSTEM_WSHVT, "lmw_inst_on", "hvt_inst_off", NO_ERROR},
        {IB_TRU, SYSTEM_TRU, "tru_inst_on", "tru_inst_off", NO_ERROR},
        {IB_TFX, SYSTEM_TFX, "tfx_inst_on", "tfx_inst_off", NO_ERROR},
        {IB_CAN, SYSTEM_HVT_CAN, "can_inst_on", "can_inst_off", NO_ERROR},
        {IB_NOTNEEDED, SYSTEM_OBU, "", "", NO_ERROR},
        {IB_NONE, SYSTEM_HVT, "", "", ERR_WRONG_INSTR_BOARD},
        {IB_XP, SYSTEM_HVT, "", "", ERR_WRONG_INSTR_BOARD},
        {IB_PALLAS, SYSTEM_HVT, "", "", ERR_WRONG_INSTR_BOARD},
    };
    for (const OnCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.board) + "/" + std::to_string(c.system));
        doubles.calls.clear();
        si.instrBdType = c.board;
        si.systemType = c.system;
        si.instrumentOn = 0;
        EXPECT_EQ(sb_inst_on(&si, 1), c.status);
        EXPECT_EQ(si.instrumentOn, c.status == NO_ERROR ? 1 : 0);
        // An empty routine name stands for an empty call list, so these rows also prove that no
        // routine was reached.
        std::vector<std::string> on = *c.on ? std::vector<std::string>{c.on} : std::vector<std::string>{};
        EXPECT_EQ(doubles.calls, on);
        doubles.calls.clear();
        // Set by hand because a refused power-on leaves the flag at 0, and sb_inst_off returns
        // NO_ERROR at once when it is 0. Without this line the refused boards would never reach
        // the dispatch and its ERR_WRONG_INSTR_BOARD.
        si.instrumentOn = 1;
        EXPECT_EQ(sb_inst_off(&si), c.status);
        // Holds for the refused boards too: the flag is cleared even when the power-off returns an
        // error.
        EXPECT_EQ(si.instrumentOn, 0);
        std::vector<std::string> off = *c.off ? std::vector<std::string>{c.off} : std::vector<std::string>{};
        EXPECT_EQ(doubles.calls, off);
    }
}

TEST_F(InstPower, AFailedPowerOnIsReturnedAtOnce)
{
    doubles.result["xr_inst_on"] = ERR_INST_POWER;
    // A camera that the configuration check would reject with a printed message. The empty output
    // below therefore shows that the check was not run.
    si.cameraType = CAMERA_UNKNOWN;
    EXPECT_EQ(sb_inst_on(&si, 1), ERR_INST_POWER);
    EXPECT_EQ(si.instrumentOn, 0);
    EXPECT_EQ(print.text(), "") << "no configuration check after a failed power-on";
    EXPECT_EQ(doubles.calls, std::vector<std::string>{"xr_inst_on"});
}

// The fields are plain integers so that rows can hold raw values such as grabber 9 or light 6. The
// message is both the expected output and the trace label.
struct ConfigCase {
    int32_t board;
    int32_t grabber;
    int32_t camera;
    int32_t light;
    uint8_t software;
    const char *message;  // "" passes
};

TEST_F(InstPower, AFailedConfigurationCheckSwitchesTheBoardOffAgain)
{
    // Each row breaks one rule and expects exactly one message, since the whole printed text is
    // compared. The rows with a bad light use a camera and grabber that fit, otherwise the camera
    // check would end the power-on first.
    const ConfigCase cases[] = {
        {IB_VOVE, FG_GIGE, CAMERA_TM6705, LIGHT_HENE, 14, "GigE frame grabber is incompatible with camera type TM6705\n"},
        {IB_VOVE, FG_PULSAR, CAMERA_UNKNOWN, LIGHT_HENE, 14, "Unknown camera type\n"},
        {IB_VOVE, FG_PULSAR, CAMERA_XC7500S, LIGHT_HENE, 6,
         "VOVE instr software version 6 is incompatible with camera type XC7500.\n"},
        {IB_HVT, FG_MATROX, CAMERA_CUSTOM, LIGHT_HENE, 7,
         "HVT instr software version 7 is incompatible with camera type CUSTOM.\n"},
        {IB_VOVE, FG_FIREWIRE, CAMERA_XC77CE, LIGHT_HENE, 14,
         "FireWire frame grabber is incompatible with camera type XC77CE\n"},
        {IB_VOVE, 9, CAMERA_TM6710, LIGHT_HENE, 14, "FlashBus frame grabber is incompatible with camera type TM6710\n"},
        // The light is checked after the cameras.
        {IB_VOVE, FG_PULSAR, CAMERA_XC77CE, LIGHT_UNKNOWN, 14, "Unknown light type\n"},
        {IB_VOVE, FG_PULSAR, CAMERA_XC77CE, 6, 14, "Unknown light type\n"},
    };
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(c.message);
        doubles.calls.clear();
        print.clear();
        si.instrBdType = c.board;
        // The system type has to suit the board: with SYSTEM_WSHVT or SYSTEM_TFXSI an HVT board
        // would be switched on through the LMW routine.
        si.systemType = c.board == IB_HVT ? SYSTEM_HVT : SYSTEM_BOREL_GP;
        si.boardType = c.grabber;
        si.cameraType = c.camera;
        si.lightType = c.light;
        si.instrBdSwVers = c.software;
        EXPECT_EQ(sb_inst_on(&si, 1), ERR_SB_INST_CONFIG);
        EXPECT_EQ(print.text(), c.message);
        EXPECT_EQ(si.instrumentOn, 0);
        // Fatal, because the next line indexes calls[1]. Exactly two calls, on and off, also means
        // that the custom camera row was rejected before qb_write_customCamera was called.
        ASSERT_EQ(doubles.calls.size(), 2u);
        EXPECT_EQ(doubles.calls[1], c.board == IB_HVT ? "hvt_inst_off" : "vove_inst_off");
    }
}

TEST_F(InstPower, CamerasThatFitTheirGrabberPass)
{
    // Several rows sit at the edge of a rule: software version 7 is enough for an XC7500 on a Vove
    // board, where 6 was refused for the XC7500S above, while the HVT board takes the XC7500S at
    // 6. Version 1 in the other rows shows that those cameras pass with a very low version.
    const ConfigCase cases[] = {
        {IB_VOVE, FG_PULSAR, CAMERA_XC77CE, LIGHT_HENE, 1, ""},
        {IB_VOVE, FG_PULSAR, CAMERA_XC7500, LIGHT_HENE, 7, ""},
        {IB_HVT, FG_CORONA, CAMERA_XC7500S, LIGHT_LED, 6, ""},
        {IB_VOVE, FG_GIGE, CAMERA_BASLER_PIA640, LIGHT_DIODE, 1, ""},
        {IB_VOVE, FG_CAMERALINK, CAMERA_ADIMEC1000, LIGHT_WHITE, 1, ""},
        {IB_VOVE, FG_X64LVDS, CAMERA_SU320, LIGHT_SPECIAL, 1, ""},
        {IB_VOVE, FG_NONE, CAMERA_DGFLY640, LIGHT_HENE, 1, ""},
        {IB_VOVE, FG_RPC, CAMERA_E2V7899, LIGHT_HENE, 1, ""},
    };
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.grabber) + "/" + std::to_string(c.camera));
        si.instrBdType = c.board;
        si.systemType = c.board == IB_HVT ? SYSTEM_HVT : SYSTEM_BOREL_GP;
        si.boardType = c.grabber;
        si.cameraType = c.camera;
        si.lightType = c.light;
        si.instrBdSwVers = c.software;
        // Cleared each time so that the 1 expected below comes from this row's power-on and not
        // from the row before.
        si.instrumentOn = 0;
        EXPECT_EQ(sb_inst_on(&si, 1), NO_ERROR);
        EXPECT_EQ(si.instrumentOn, 1);
    }
    // Checked once after the loop because the captured text accumulates: a message from any row
    // would show here.
    EXPECT_EQ(print.text(), "");
}

TEST_F(InstPower, ACustomCameraGetsItsParametersAndTheirFailureCounts)
{
    si.cameraType = CAMERA_CUSTOM;
    si.instrBdSwVers = 13;
    EXPECT_EQ(sb_inst_on(&si, 1), NO_ERROR);
    // The order matters: the camera parameters go to the board after it has been powered on.
    EXPECT_EQ(doubles.calls, (std::vector<std::string>{"xr_inst_on", "qb_write_customCamera"}));

    doubles.calls.clear();
    si.instrumentOn = 0;
    doubles.result["qb_write_customCamera"] = ERR_QB_RECV_TIMEOUT;
    EXPECT_EQ(sb_inst_on(&si, 1), ERR_QB_RECV_TIMEOUT);
    EXPECT_EQ(si.instrumentOn, 0);
    // When the parameters can't be written the board is switched off again, and the caller gets
    // the write's error, not the status of the power-off, which succeeds here.
    EXPECT_EQ(doubles.calls, (std::vector<std::string>{"xr_inst_on", "qb_write_customCamera", "vove_inst_off"}));
}

TEST_F(InstPower, IntensityAveragingIsOffForDunlinAndTheSlowCameras)
{
    // The result depends on board and camera together: the Vidicon turns averaging off on the Vove
    // and TRU boards but not on TFX or IB_NOTNEEDED. The Dunlin board has no row here; its value
    // is checked in the Dunlin power-on test.
    struct Case {
        int32_t board;
        int32_t camera;
        uint8_t expected;
    } cases[] = {
        {IB_VOVE, CAMERA_VIDICON, 1}, {IB_HVT, CAMERA_CID2250, 1}, {IB_TRU, CAMERA_VIDICON, 1},
        {IB_TFX, CAMERA_VIDICON, 0},  {IB_VOVE, CAMERA_XC77CE, 0}, {IB_NOTNEEDED, CAMERA_VIDICON, 0},
    };
    for (const Case &c : cases) {
        si.instrBdType = c.board;
        si.systemType = c.board == IB_HVT ? SYSTEM_HVT : SYSTEM_BOREL_GP;
        si.cameraType = c.camera;
        // Starts at 0 so that an expected 1 must have been written by this power-on.
        si.noIntensAvg = 0;
        EXPECT_EQ(sb_inst_on(&si, 1), NO_ERROR);
        EXPECT_EQ(si.noIntensAvg, c.expected) << c.board << "/" << c.camera;
    }
}

TEST_F(InstPower, PowerOffTwiceDoesNothingTheSecondTime)
{
    si.instrumentOn = 1;
    doubles.result["vove_inst_off"] = ERR_HW_FAIL;
    EXPECT_EQ(sb_inst_off(&si), ERR_HW_FAIL);
    EXPECT_EQ(si.instrumentOn, 0);
    // The double is still set to fail, so NO_ERROR here can only mean that the routine was not
    // called again. A failed power-off is thus not retried by a second call.
    EXPECT_EQ(sb_inst_off(&si), NO_ERROR);
    EXPECT_EQ(doubles.calls, std::vector<std::string>{"vove_inst_off"});
}

TEST_F(InstPower, ThePowerCheckGoesToTheFamilysCheck)
{
    // WSHVT is checked through the HVT routine, as it is switched off, although it is switched on
    // through the LMW routine.
    struct Case {
        int32_t board;
        int32_t system;
        const char *call;
        int32_t status;
    } cases[] = {
        {IB_VOVE, SYSTEM_BOREL_GP, "vove_power_check", 0},
        {IB_HVT, SYSTEM_HVT, "hvt_inst_check_power 101", 0},
        {IB_HVT, SYSTEM_TFXSI, "lmw_inst_check_power", 0},
        {IB_HVT, SYSTEM_WSHVT, "hvt_inst_check_power 101", 0},
        {IB_TRU, SYSTEM_TRU, "tru_inst_check_power", 0},
        {IB_TFX, SYSTEM_TFX, "tfx_inst_check_power", 0},
        {IB_CAN, SYSTEM_HVT_CAN, "can_check_bridge_status", 0},
        {IB_NOTNEEDED, SYSTEM_OBU, "", 0},
        {IB_PALLAS, SYSTEM_HVT, "", ERR_WRONG_INSTR_BOARD},
    };
    for (const auto &c : cases) {
        doubles.calls.clear();
        si.instrBdType = c.board;
        si.systemType = c.system;
        // The flags 1, 0, 1 are not all alike, so the "101" in the table would catch some swapped
        // arguments as well as lost ones.
        EXPECT_EQ(sb_inst_power_check(&si, 1, 0, 1), c.status);
        std::vector<std::string> expected = *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(doubles.calls, expected) << c.board;
    }
}

TEST_F(InstPower, ReconnectReopensThePortOrTheBridge)
{
    pl_set_time_scale(1000.0);  // the bridge's 6000 ms pause
    // Any value other than SI_HANDLE_CLOSED makes the port count as open, so the reconnect has to
    // close it first.
    si.instrHandle = 7;
    EXPECT_EQ(sb_inst_reconnect(&si), NO_ERROR);
    EXPECT_EQ(doubles.calls, (std::vector<std::string>{"ur_closeQB", "ur_initQB"}));

    doubles.calls.clear();
    // The handle is closed at this point because the ur_closeQB double closed it and the ur_initQB
    // double does not set it.
    EXPECT_EQ(sb_inst_reconnect(&si), NO_ERROR);
    EXPECT_EQ(doubles.calls, std::vector<std::string>{"ur_initQB"}) << "a closed port is only opened";

    doubles.calls.clear();
    si.instrBdType = IB_CAN;
    EXPECT_EQ(sb_inst_reconnect(&si), NO_ERROR);
    EXPECT_EQ(doubles.calls, (std::vector<std::string>{"can_reset_bridge", "can_inst_on"}));

    doubles.calls.clear();
    doubles.result["can_reset_bridge"] = ERR_HW_FAIL;
    EXPECT_EQ(sb_inst_reconnect(&si), ERR_HW_FAIL);
    // A bridge that fails its reset is not powered on: the error comes back before can_inst_on.
    EXPECT_EQ(doubles.calls, std::vector<std::string>{"can_reset_bridge"});

    si.instrBdType = IB_NOTNEEDED;
    EXPECT_EQ(sb_inst_reconnect(&si), NO_ERROR);
    // The scale is shared by the whole process, so it is put back for later tests. The checks
    // above are EXPECTs, which don't leave the function on failure, so this line is still reached.
    pl_set_time_scale(1.0);
}

TEST_F(InstPower, TheEepromIsComparedFieldByFieldUntilTheFirstMismatch)
{
    si.systemSerial = 1234;
    si.systemDate = 2406;
    // In the order of Doubles::eeprom, and equal to what si holds, so an unchanged copy compares
    // as matching. The field numbers below index this array.
    const int32_t same[6] = {SYSTEM_BOREL_GP, IB_VOVE, CAMERA_XC77CE, LIGHT_HENE, 1234, 2406};
    struct Case {
        int field;
        int32_t value;
        const char *lines;
    } cases[] = {
        {-1, 0, ""},
        {4, 1235, "System serial number mismatch\nCal file says 1234, instrument EEPROM says 1235\n"},
        {0, SYSTEM_HVT, "System type mismatch\nCal file says BorelGP, instrument EEPROM says HVT\n"},
        {0, 99, "System type mismatch\nCal file says BorelGP, instrument EEPROM says Unknown\n"},
        {1, IB_HVT, "Instrument board type mismatch\nCal file says VOVE, instrument EEPROM says HVT\n"},
        {2, CAMERA_TM6705, "Camera type mismatch\nCal file says XC77CE, instrument EEPROM says TM6705\n"},
        {3, LIGHT_LED, "Light type mismatch\nCal file says HeNe, instrument EEPROM says LED\n"},
        {5, 2407, "System date mismatch\nCal file says 2406, instrument EEPROM says 2407\n"},
    };
    for (const auto &c : cases) {
        print.clear();
        // Restores all six values first, so each row differs from the calibration data in one
        // field at most. The rows also rely on a comparing call leaving si as it was, since later
        // messages still quote its original values.
        std::copy(std::begin(same), std::end(same), doubles.eeprom);
        if (c.field >= 0)
            doubles.eeprom[c.field] = c.value;
        EXPECT_EQ(sb_check_eeprom(&si, 1), *c.lines ? ERR_SB_INST_CONFIG : NO_ERROR);
        EXPECT_EQ(print.text(), c.lines);
    }
    // The EEPROM values still hold the last row's wrong date, 2407, yet the read's own error is
    // returned and not a mismatch.
    doubles.result["qb_read_eeprom"] = ERR_QB_RECV_TIMEOUT;
    EXPECT_EQ(sb_check_eeprom(&si, 1), ERR_QB_RECV_TIMEOUT);
}

TEST_F(InstPower, WithoutComparingTheSerialBoardsIdentityIsTakenOver)
{
    // Every value differs from what SetUp put in si, so each check below proves that the field was
    // overwritten.
    const int32_t eeprom[6] = {SYSTEM_TRU, IB_TRU, CAMERA_CUSTOM, LIGHT_LED, 777, 2301};
    std::copy(std::begin(eeprom), std::end(eeprom), doubles.eeprom);
    EXPECT_EQ(sb_check_eeprom(&si, 0), NO_ERROR);
    EXPECT_EQ(si.systemType, SYSTEM_TRU);
    EXPECT_EQ(si.instrBdType, IB_TRU);
    EXPECT_EQ(si.cameraType, CAMERA_CUSTOM);
    EXPECT_EQ(si.lightType, LIGHT_LED);
    EXPECT_EQ(si.systemSerial, 777);
    EXPECT_EQ(si.systemDate, 2301);

    // Drops the read recorded above, so that the empty list at the end shows that neither the CAN
    // board nor IB_NOTNEEDED reads this EEPROM, even when asked to compare.
    doubles.calls.clear();
    si.instrBdType = IB_CAN;
    EXPECT_EQ(sb_check_eeprom(&si, 1), NO_ERROR);
    si.instrBdType = IB_NOTNEEDED;
    EXPECT_EQ(sb_check_eeprom(&si, 1), NO_ERROR);
    EXPECT_TRUE(doubles.calls.empty());
}

TEST_F(InstPower, TheTimeLinesCarrySecondsAndTheLocalTime)
{
    sb_inst_time_line(1);
    sb_inst_time_line(0);
    // The first line is matched in full: seconds, weekday, month, day padded with a space, time
    // and year. The second needs just its seconds, and its ".*" can't run past a newline. As
    // regex_match must cover the whole text, any further output fails the test.
    std::regex line("Instrument on at [0-9]+ [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} "
                    "[0-9]{4}\nInstrument off at [0-9]+ .*\n");
    EXPECT_TRUE(std::regex_match(print.text(), line)) << print.text();
}

}  // namespace
