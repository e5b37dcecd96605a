// TFX power-on and power-off on the world's TFX board and Euro2216e controller: the camera
// checks, the channel map of a split camera, the materials, the temperature controller, the log,
// a second power-on, and the record gone after power-off.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/pifoc/pifoc.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "instrument/power/inst_tfx.h"
#include "instrument/ramps/rr_registry.h"
#include "support/board_world.h"
#include "support/ramp_fixture.h"
#include "support/scratch.h"
#include "support/stop_when.h"
#include "support/text_find.h"

namespace {

const char kMaterials[] = "## Quanstel TFX Materials File - Format 1\n\"Aluminum\" 1.2 7.0 0.1 0 0 0 0 # metal\n";

class TfxPower : public ::testing::Test {
protected:
    void SetUp() override
    {
        u_dirs_forget();
        std::filesystem::create_directories(dir / "ramps");
        rampfix::write(dir / "ramps/s.b9", rampfix::swli(10.2f, 100.0f, 9));
        scratch::write_file(dir / "TfxMaterials.txt", kMaterials);
        ASSERT_TRUE(boards.start()) << boards.error();
        si = boards.record(IB_TFX);
        ASSERT_EQ(sb_check_eeprom(si, 0), 0);   // the identity the calibration would give
        si->systemType = SYSTEM_TFX;
        si->exists = 1;
        si->cameraSizes[0] = {640, 480};
        si->cameraSplit = 1;
        si->cameraSplitValue1 = 320;
        si->cameraSplitValue2 = 0;
        si->cameraBad[0].x = -1;
        si->llc[0].llcMin = 0;
        si->llc[0].llcMax = 3685;
        si->nMags = 1;
        si->nomMag[0] = 1.0;
        si->tempSensorType = TEMP_SENSOR_EURO2216;
        si->tempSensorDevice = sensor;
        si->tempSensorHandle = SI_HANDLE_CLOSED;
        ASSERT_EQ(si_alloc_pifoc_info(si), 0);
        si->pifocInfo->id = 9;
        si->pifocInfo->alpha = 1.0;
        si->pifocInfo->beta = 0.0;
        ASSERT_EQ(tfx_info_alloc(si), 0);
        std::free(si->tfxInfo->logFile);
        si->tfxInfo->logFile = strdup("tfx.log");
        pifocCookEnabled = 0;
        tfxPoweredOnce = 0;
    }
    void TearDown() override
    {
        if (si) {
            tfx_inst_off(si);
            tfx_info_free(si);
            rr_free_ramp_list(si);
            u_free_hook(si->pifocInfo);
            si->pifocInfo = nullptr;
        }
        pifocCookEnabled = 1;
        u_dirs_forget();
    }

    scratch::Dir dir;
    scratch::Env env{"WX_CONFIG_DIR", dir.path()};
    // The boards' EEPROMs name the TFX system, as the board opening of a power-on checks.
    BoardWorld boards{BoardWorld::kSpeed, "[[devices]]\nmodel = \"Euro2216e\"\ncom = 7\n[board]\nsystem = " +
                                 std::to_string(SYSTEM_TFX) + "\n"};
    scratch::CapturePrint print;
    char sensor[8] = "COM7";
    sysInfo *si = nullptr;
};

}  // namespace

TEST_F(TfxPower, PowerOnSetsUpChannelsMaterialsSensorAndLog)
{
    ASSERT_EQ(tfx_inst_on(si), 0) << print.text();
    tfxInfo *tfx = si->tfxInfo;
    EXPECT_EQ(tfx->nChannels, 2);
    const auto *map = static_cast<const uint16_t *>(tfx->map.matrix);
    EXPECT_EQ(map[0 * 640 + 10], 0x8000);     // the first row carries no image
    EXPECT_EQ(map[5 * 640 + 10], 0);
    EXPECT_EQ(map[5 * 640 + 330], 1);
    ASSERT_NE(tfx->materials->table, nullptr);
    EXPECT_STREQ(tfx->materials->table[0].Name, "Aluminum");
    EXPECT_EQ(tfx->magIndex[0], 1);
    EXPECT_NE(si->tempSensorHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(sim_state_value("COM7", "writes"), 4);
    std::string out = print.text();
    EXPECT_NE(out.find("TFX Instrument on "), std::string::npos) << out;
    EXPECT_NE(out.find("TFX Log File: " + (dir / "tfx.log") + "\n"), std::string::npos) << out;
    EXPECT_EQ(scratch::read_file(dir / "tfx.log").rfind("# TFX Instrument on ", 0), 0u);
    EXPECT_EQ(boards.state(IB_TFX, "hdx_error"), 0);

    // A second power-on reports a reset and checks the laser first.
    ASSERT_TRUE(boards.set(IB_TFX, "hdx_locked", 0));
    print.clear();
    ASSERT_EQ(tfx_inst_on(si), 0) << print.text();
    out = print.text();
    EXPECT_NE(out.find("HDX laser unstable\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TFX Instrument reset "), std::string::npos) << out;

    // Power-off releases the record's run-time part (materials table, channel map, camera mask) and
    // keeps what the calibration gave, names as given: the next power-on sets it all up again.
    EXPECT_EQ(tfx_inst_off(si), 0);
    ASSERT_NE(si->tfxInfo, nullptr);
    EXPECT_EQ(tfx->materials->table, nullptr);
    EXPECT_EQ(tfx->map.matrix, nullptr);
    EXPECT_EQ(tfx->nChannels, 0);
    EXPECT_EQ(tfx->magIndex[0], -1);
    EXPECT_STREQ(tfx->logFile, "tfx.log");
    EXPECT_STREQ(tfx->materialsFile, "TfxMaterials.txt");
    EXPECT_EQ(si->tempSensorHandle, SI_HANDLE_CLOSED);
    print.clear();
    ASSERT_EQ(tfx_inst_on(si), 0) << print.text();
    EXPECT_EQ(tfx->nChannels, 2);
    ASSERT_NE(tfx->materials->table, nullptr);
    EXPECT_EQ(tfx->magIndex[0], 1);

    // A record without its TFX part (the reset released it) is refused.
    EXPECT_EQ(tfx_inst_off(si), 0);
    tfx_info_free(si);
    print.clear();
    EXPECT_EQ(tfx_inst_on(si), ERR_TFX_NO_TFX_INFO);
    EXPECT_EQ(print.text(), "tfx_inst_on: tfxInfo is NULL\n");
}

// The user's stop during a power-on: the board's line is closed with the temperature controller's, as
// after a power-off, so no line stays held for an instrument that is off. A stop during a second
// power-on, typed while the first one's instrument is on, runs the family's power-off.
TEST_F(TfxPower, AStopDuringAPowerOnClosesTheBoardsLine)
{
    const char *device = BoardWorld::device(IB_TFX);
    auto requests = [&] { return sim_log_lines(device).size(); };
    for (size_t after : {size_t(3), size_t(20)}) {
        SCOPED_TRACE(after);
        const size_t from = requests();
        {
            StopWhen stop([&] { return requests() >= from + after; });
            EXPECT_EQ(tfx_inst_on(si), ERR_WEXHAVEN_ABORTED) << print.text();
        }
        EXPECT_EQ(si->instrHandle, SI_HANDLE_CLOSED);
        EXPECT_EQ(si->tempSensorHandle, SI_HANDLE_CLOSED);
    }
    ASSERT_EQ(tfx_inst_on(si), 0) << print.text();
    si->instrumentOn = 1;
    print.clear();
    const size_t from = requests();
    {
        StopWhen stop([&] { return requests() >= from + 3; });
        EXPECT_EQ(sb_inst_on(si, 1), ERR_WEXHAVEN_ABORTED) << print.text();
    }
    EXPECT_TRUE(has(print.text(), "tfx_inst_on failed: ERR_WEXHAVEN_ABORTED\nTFX Instrument off at ")) << print.text();
    EXPECT_EQ(si->instrumentOn, 0);
    EXPECT_EQ(si->instrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(si->tempSensorHandle, SI_HANDLE_CLOSED);
    EXPECT_NE(si->tfxInfo, nullptr) << "the power-off keeps what the calibration gave";
}

// The log is no part of the power-on: a log past its limit that only an in-place trim fits (here a
// name that leaves no room for a temporary file beside it) is trimmed in place with a warning, a
// log that cannot be written at all is named, and the instrument comes on either way.
TEST_F(TfxPower, ALogThatANewFileCannotReplaceNeverFailsThePowerOn)
{
    const std::string name = std::string(250, 't') + ".log";
    std::free(si->tfxInfo->logFile);
    si->tfxInfo->logFile = strdup(name.c_str());
    si->tfxInfo->logLimit = 1000;
    si->tfxInfo->logKeep = 500;
    std::string old;
    for (int i = 0; i < 100; ++i)
        old += "# an old power-on line\n";
    scratch::write_file(dir / name, old);
    ASSERT_EQ(tfx_inst_on(si), 0) << print.text();
    EXPECT_NE(print.text().find("u_log_to_file: log '" + (dir / name) + "' trimmed in place"), std::string::npos)
        << print.text();
    const std::string log = scratch::read_file(dir / name);
    EXPECT_LE(log.size(), 600u);
    EXPECT_NE(log.find("# TFX Instrument on "), std::string::npos) << log;

    // A log that cannot be written at all (a folder stands at its name) says so; the instrument
    // comes on all the same.
    ASSERT_EQ(tfx_inst_off(si), 0);
    ASSERT_EQ(tfx_info_alloc(si), 0);
    std::free(si->tfxInfo->logFile);
    si->tfxInfo->logFile = strdup("folder.log");
    std::filesystem::create_directory(dir / "folder.log");
    print.clear();
    ASSERT_EQ(tfx_inst_on(si), 0) << print.text();
    EXPECT_NE(print.text().find("u_log_to_file: error accessing file '" + (dir / "folder.log") + "'\n"),
              std::string::npos)
        << print.text();
}

TEST_F(TfxPower, CameraChecksRefuseWrongSetUps)
{
    struct Case {
        int32_t max_sel, split, loc;
        int32_t status;
        const char *message;
    } cases[] = {
        {1, 1, 320, ERR_INVALID_PARAM, "Invalid maxCameraSel = 1\n"},
        {0, 1, 300, ERR_INVALID_PARAM, "Camera split loc must be 320 instead of 300\n"},
        {0, 2, 320, ERR_PARAM_OUT_OF_RANGE, "Invalid camera split type = 2\n"},
    };
    for (const Case &c : cases) {
        si->maxCameraSel = uint8_t(c.max_sel);
        si->cameraSplit = c.split;
        si->cameraSplitValue1 = c.loc;
        print.clear();
        EXPECT_EQ(tfx_inst_on(si), c.status) << c.message;
        EXPECT_NE(print.text().find(c.message), std::string::npos) << print.text();
        EXPECT_NE(print.text().find("tfx_inst_on failed: "), std::string::npos);
    }
    si->maxCameraSel = 0;
    si->cameraSplit = 0;
    ASSERT_EQ(tfx_inst_on(si), 0) << print.text();
    EXPECT_EQ(si->tfxInfo->nChannels, 1);
}

TEST_F(TfxPower, RefusingSensorFailsThePowerOn)
{
    ASSERT_EQ(sim().fault("COM7", "nak", 1, 1, 0, -1), SIM_OK);
    EXPECT_EQ(tfx_inst_on(si), ERR_TEMP_SENSOR_INIT);
    std::string out = print.text();
    EXPECT_NE(out.find("temp_comm_read: received NAK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("char: 0x"), std::string::npos);
    EXPECT_NE(out.find("tfx_inst_on failed: ERR_TEMP_SENSOR_INIT\n"), std::string::npos) << out;
    EXPECT_EQ(si->tempSensorHandle, SI_HANDLE_CLOSED);
}

TEST_F(TfxPower, MaterialsFileProblems)
{
    std::filesystem::remove(dir / "TfxMaterials.txt");
    EXPECT_EQ(tfx_load_materials_file(si), ERR_TFX_CANT_READ_MATLS_FILE);
    EXPECT_NE(print.text().find("Cannot access TFX materials file \"TfxMaterials.txt\"\n"), std::string::npos) << print.text();
    scratch::write_file(dir / "TfxMaterials.txt", "no heading\n");
    EXPECT_EQ(tfx_load_materials_file(si), ERR_TFX_CANT_READ_MATLS_FILE);
    EXPECT_NE(print.text().find("Error reading TFX materials file \""), std::string::npos);
    si->nomMag[0] = 2.0;
    scratch::write_file(dir / "TfxMaterials.txt", kMaterials);
    EXPECT_EQ(tfx_load_materials_file(si), ERR_TFX_INVALID_MAGNIFICATION);
}
