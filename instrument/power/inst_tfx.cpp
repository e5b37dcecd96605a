// Power-on, power check and power-off of a TFX instrument: the board, the two-channel camera
// mask and channel map, the materials file, the HDX interferometer, the temperature controller
// and the TFX log.
#include "instrument/power/inst_tfx.h"

#include <cstring>
#include <ctime>
#include <string>

#include "analysis/map_util.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/log_file.h"
#include "core/util_time.h"
#include "core/window.h"
#include "hw/serial_board/ur_protocol.h"
#include "hw/temp_sensor/temp_comm.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ac_support.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_serial_board.h"
#include "instrument/power/inst_power.h"

uint8_t tfxPoweredOnce = 0;

namespace {

// The local time as the time lines show it ("Tue Dec 15 10:59:00 2026\n").
std::string local_time_text(int64_t seconds)
{
    time_t t = time_t(seconds);
    struct tm local{};
    char text[40] = "\n";
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
    return text;
}

bool is_absolute(const char *name)
{
    return name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':');
}

// The camera mask and the channel map of the split (or unsplit) camera.
int32_t set_up_channels(sysInfo *si, tfxInfo *tfx)
{
    if (si->maxCameraSel != 0) {
        u_print_hook("Invalid maxCameraSel = %d\n", int(si->maxCameraSel));
        return ERR_INVALID_PARAM;
    }
    Window frame{0, 0, si->cameraSizes[0].x, si->cameraSizes[0].y};
    if (int32_t status = mt_resize_mask8(&tfx->mask, &frame, 0))
        return status;
    tfx->maskReady = 1;
    if (int32_t status = mt_resize_map16(&tfx->map, &frame, 0))
        return status;
    if (si->cameraSplit == 0) {
        mt_fill_mask8(&tfx->mask, 1);
        mt_fill_map16(&tfx->map, 0);
        tfx->nChannels = 1;
        return 0;
    }
    if (si->cameraSplit != 1) {
        u_print_hook("Invalid camera split type = %d\n", si->cameraSplit);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    int32_t required = frame.width / 2;
    if (si->cameraSplitValue1 != required) {
        u_print_hook("Camera split loc must be %d instead of %d\n", required, si->cameraSplitValue1);
        return ERR_INVALID_PARAM;
    }
    wn_size_t size{frame.width, frame.height};
    Window *w = si->cameraSplitWindows;
    if (int32_t status = wn_split_x(&size, int16_t(si->cameraSplitValue1), int16_t(si->cameraSplitValue2), &w[0], &w[1]))
        return status;
    // The first row of the sensor carries no image.
    for (int i = 0; i < 2; ++i) {
        w[i].y += 1;
        w[i].height -= 1;
    }
    mt_fill_mask8(&tfx->mask, 0);
    mt_fill_map16(&tfx->map, 0x8000);
    for (int i = 0; i < 2; ++i) {
        if (int32_t status = mt_set_mask_bits(&tfx->mask, &w[i], 1))
            return status;
        if (int32_t status = mt_fill_window16(&tfx->map, &w[i], uint16_t(i)))
            return status;
    }
    tfx->nChannels = 2;
    return 0;
}

int32_t open_temp_sensor(sysInfo *si)
{
    if (si->tempSensorHandle != SI_HANDLE_CLOSED)
        temp_comm_close(&si->tempSensorHandle);
    if (si->tempSensorType == TEMP_SENSOR_NONE)
        return 0;
    int32_t status = temp_comm_open(&si->tempSensorHandle, si->tempSensorDevice);
    if (status == 0)
        status = temp_sensor_configure(si->tempSensorHandle);
    if (status != 0) {
        u_print_hook("Error initializing temperature sensor: %s\n", err_name(status));
        temp_comm_close(&si->tempSensorHandle);
        // A stop is the user's, not the sensor's failure.
        return status == ERR_WEXHAVEN_ABORTED ? status : ERR_TEMP_SENSOR_INIT;
    }
    return 0;
}

// The TFX log's path: its name as the calibration gave it, in the configuration directory (else the
// current one) unless it is absolute. The name itself stays as given, for the calibration writer.
std::string log_path(const tfxInfo *tfx)
{
    if (tfx->logFile == nullptr || tfx->logFile[0] == '\0' || is_absolute(tfx->logFile))
        return tfx->logFile != nullptr ? tfx->logFile : "";
    const char *config = u_get_config_dir();
    return std::string(config && config[0] ? config : ".") + "/" + tfx->logFile;
}

int32_t power_on_steps(sysInfo *si)
{
    tfxInfo *tfx = si->tfxInfo;
    if (int32_t status = u_abort_after(sb_board_open(si)))
        return status;
    si->pztType = QB1_PZT_PIFOC;
    si->llc[0].llcMode = 0;
    si->expansionBd = 0;
    si->largeAvailable = 0;
    if (int32_t status = u_abort_after(ac_llc_set_pcnt(si, 0.0f, 1)))
        return status;
    if (int32_t status = u_abort_after(xr_set_pifoc_offset(si, 0, 0)))
        return status;
    if (int32_t status = u_abort_after(tfx_inst_check_power(si)))
        return status;
    int32_t status = u_abort_after(sb_inst_read_ramps_and_bad_pixels(si));
    if (status != 0)
        return status;
    if ((status = u_abort_after(xr_init_pifoc(si))) != 0)
        return status;
    if ((status = u_abort_after(ac_llc_set_pcnt(si, 100.0f, 1))) != 0)
        return status;
    llcInfo &llc = si->llc[si->llcSel < 2 ? si->llcSel : 0];
    llc.prevLightLevel = llc.curLightLevel;
    if ((status = set_up_channels(si, tfx)) != 0)
        return status;
    tfx_info_defaults(tfx);
    if ((status = tfx_load_materials_file(si)) != 0)
        return status;
    if (tfxPoweredOnce)
        tfx_check_hdx_laser(si);
    if ((status = u_abort_after(tfx_reset_hdx(si))) != 0)
        return status;
    if ((status = u_abort_after(open_temp_sensor(si))) != 0)
        return status;
    const std::string log = log_path(tfx);
    int64_t seconds = 0, micro = 0;
    u_get_time(&seconds, &micro);
    std::string message = std::string(tfxPoweredOnce ? "TFX Instrument reset " : "TFX Instrument on ") + local_time_text(seconds);
    u_print_hook("%s", message.c_str());
    if (!log.empty()) {
        u_print_hook("TFX Log File: %s\n", log.c_str());
        std::string line = "# " + message;
        // The log keeps a record of the power-ons and is no part of them: a log that cannot be
        // written has said why (u_log_to_file), and the instrument comes on all the same.
        u_log_to_file(log.c_str(), line.c_str(), tfx->logLimit, tfx->logKeep);
    }
    tfxPoweredOnce = 1;
    return 0;
}

}  // namespace

int32_t tfx_inst_on(sysInfo *si)
{
    if (si->tfxInfo == nullptr) {
        u_print_hook("tfx_inst_on: tfxInfo is NULL\n");
        return ERR_TFX_NO_TFX_INFO;
    }
    if (si->instrBdType != IB_TFX) {
        u_print_hook("tfx_inst_on: Not an TFX instrument board\n");
        return ERR_WRONG_INSTR_BOARD;
    }
    int32_t status = power_on_steps(si);
    if (status != 0) {
        u_print_hook("tfx_inst_on failed: %s\n", err_name(status));
        if (si->tempSensorHandle != SI_HANDLE_CLOSED)
            temp_comm_close(&si->tempSensorHandle);
        // As the power-off does: a board left open would hold its line for an instrument that is off.
        if (si->instrHandle != SI_HANDLE_CLOSED)
            ur_closeQB(&si->instrHandle);
    }
    return status;
}

int32_t tfx_inst_check_power(sysInfo *si)
{
    if (si->instrBdType != IB_TFX) {
        u_print_hook("tfx_inst_on: Not an TFX instrument board\n");
        return ERR_WRONG_INSTR_BOARD;
    }
    return sb_supply_test(si);
}

int32_t tfx_inst_off(sysInfo *si)
{
    if (si->instrBdType != IB_TFX)
        return ERR_WRONG_INSTR_BOARD;
    int32_t first = ac_llc_set_pcnt(si, 0.0f, 0);
    auto keep = [&first](int32_t status) {
        if (first == 0)
            first = status;
    };
    if (si->tempSensorHandle != SI_HANDLE_CLOSED)
        keep(temp_comm_close(&si->tempSensorHandle));
    if (si->instrHandle != SI_HANDLE_CLOSED)
        keep(ur_closeQB(&si->instrHandle));
    tfx_info_release_run_time(si);
    int64_t seconds = 0, micro = 0;
    u_get_time(&seconds, &micro);
    u_print_hook("TFX Instrument off at %d %s", int32_t(uint32_t(seconds)), local_time_text(seconds).c_str());
    return first;
}
