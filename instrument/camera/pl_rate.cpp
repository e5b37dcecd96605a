// Camera-rate set-up: the code that tells a CAN bridge or a serial instrument board the camera's
// frame rate and shutter.
#include <cmath>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/can/can_cmds.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_eeprom.h"
#include "hw/serial_board/qb_family.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/pl_layer.h"

namespace {

// Turns the camera's current frame rate and the shutterSpeed setting into what the instrument
// board must be told. pl_camera_setup picks the path by board: CAN goes to can_setup, a serial
// board to qb_setup, and other boards need nothing. Both paths read the rate from the acquisition
// library first, then branch on cameraType to send a code, a resolution or a manual shutter value.
// The last rate code and resolution are remembered in acq_state() and si->cameraRes, so some
// unchanged settings are not sent again. The outer functions report a non-zero status and pass it
// on.
struct RateCode {
    double rate;
    int32_t code;
};

// The code of the listed rate within 1.0 Hz of rate; false when none is.
bool match_rate(double rate, const RateCode *table, int n, int32_t *code)
{
    // The first entry within the tolerance wins, the limit included: 59.0 matches 59.82, but 58.5
    // does not. Without a match *code is left as it was.
    for (int i = 0; i < n; ++i)
        if (std::fabs(rate - table[i].rate) <= 1.0) {
            *code = table[i].code;
            return true;
        }
    return false;
}

int32_t current_rate(double *rate)
{
    const acq_api_t *api = acq_api();
    // The library call answers 0 on failure, so a closed library and a failed query both end as
    // the same invalid-mode status.
    if (api == nullptr || api->AcqInputModeQuery("DATA RATE", rate) == 0)
        return ERR_ACQ_INVALID_MODE;
    return 0;
}

void set_man_shutter(sysInfo *si)
{
    double value = si->shutterSpeed;
    if (const acq_api_t *api = acq_api())
        api->AcqDeviceSet("MAN SHUTTER", &value);
}

int32_t can_setup(sysInfo *si)
{
    if (si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    double rate = 0.0;
    int32_t status = current_rate(&rate);
    if (status != 0)
        return status;
    // The low two bits of shutterSpeed are dropped, and the rate then adds a multiple of 4. With
    // shutterSpeed 9, s is 2, and a TM6705 at 120 Hz gets code 10.
    int32_t s = si->shutterSpeed >> 2;
    int32_t code = 0;
    switch (si->cameraType) {
    case CAMERA_TM6705: {
        const RateCode table[] = {{130.0, s}, {221.6, s + 4}, {120.0, s + 8}, {60.0, s + 12}};
        if (!match_rate(rate, table, 4, &code))
            return ERR_ACQ_INVALID_MODE;
        return can_bridge_write_digitalout(si, static_cast<uint8_t>(code));
    }
    case CAMERA_XC7500S: {
        const RateCode table[] = {{59.82, s + 12}, {29.97, s + 4}};
        if (!match_rate(rate, table, 2, &code))
            return ERR_ACQ_INVALID_MODE;
        return can_bridge_write_digitalout(si, static_cast<uint8_t>(code));
    }
    case CAMERA_TM6710:
        set_man_shutter(si);
        return 0;
    default:
        return 0;
    }
}

// The board's I/O pair that carries a camera-rate code.
int32_t send_rate_code(sysInfo *si, int32_t code)
{
    // The second write goes out only if the first succeeded. It carries the low four bits of the
    // code in the upper half of the byte: code 5 is sent as 0x50, and code 18 as 0x20.
    int32_t status = qb_write_io(si, 0x107E, 0xF0);
    if (status == 0)
        status = qb_write_io(si, 0x107F, static_cast<uint8_t>((code * 16) & 0xFF));
    return status;
}

int32_t send_resolution(sysInfo *si, int32_t resolution, bool pause_on_vove)
{
    if (resolution == si->cameraRes)
        return 0;
    int32_t status = qb_write_cameraRes(si, static_cast<uint16_t>(resolution));
    if (status != 0)
        return status;
    // Remembered only after a successful write, so a failed one is tried again at the next call.
    si->cameraRes = resolution;
    if (pause_on_vove && si->instrBdType == IB_VOVE)
        u_sleep_ms(240);
    return 0;
}

int32_t qb_setup(sysInfo *si, uint32_t live, uint8_t force)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    double rate = 0.0;
    // The rate is read before the camera is looked at, so a failed query stops the set-up even for
    // cameras that do not use the rate.
    int32_t status = current_rate(&rate);
    if (status != 0)
        return status;
    int32_t code = 0;
    switch (si->cameraType) {
    case CAMERA_TM6705: {
        const RateCode table[] = {{130.0, 0}, {120.0, 1}, {221.6, 2}, {60.0, 3}};
        int32_t offset = 0;
        bool matched = match_rate(rate, table, 4, &offset);
        code = matched ? si->shutterSpeed + offset : 0;
        acq_state_t &s = acq_state();
        // A code equal to the remembered one is skipped unless force is set. With shutterSpeed 4
        // at 120 Hz the code is 5, sent once and then held back until it changes.
        if (code != s.rate_code || force) {
            s.rate_code = code;
            if (matched)
                status = send_rate_code(si, code);
        }
        // A rate outside the table sends nothing to the board and is answered as an invalid mode.
        if (status == 0 && !matched)
            status = ERR_ACQ_INVALID_MODE;
        return status;
    }
    case CAMERA_TM6710:
        set_man_shutter(si);
        return 0;
    case CAMERA_XC7500S:
        // This board takes a resolution instead of a code: 59.82 Hz gives 0, while exactly 29.97
        // Hz gives 1.
        if (si->instrBdType == IB_HVT)
            return send_resolution(si, rate > 29.97 ? 0 : 1, false);
        {
            const RateCode table[] = {{59.82, 3}, {29.97, 2}};
            int32_t offset = 0;
            if (!match_rate(rate, table, 2, &offset))
                return ERR_ACQ_INVALID_MODE;
            return send_rate_code(si, si->shutterSpeed + offset);
        }
    case CAMERA_SMD4M15:
        // Only here does live matter; pl_tru_set_exposure sets the same shutter state to 1.
        if (si->instrBdType == IB_TRU && live)
            return qb_shutterState(si, 0);
        return 0;
    case CAMERA_XC77CE:
        return send_resolution(si, rate > 25.0 ? 0 : 1, true);
    default:
        return 0;
    }
}

}  // namespace

int32_t pl_can_setup(sysInfo *si)
{
    int32_t status = can_setup(si);
    if (status != 0)
        pl_report("pl_can_setup", status);
    return status;
}

int32_t pl_qb_setup(sysInfo *si, uint32_t live, uint8_t force)
{
    int32_t status = qb_setup(si, live, force);
    if (status != 0)
        pl_report("pl_qb_setup", status);
    return status;
}

int32_t pl_camera_setup(sysInfo *si, uint32_t live)
{
    if (si->instrBdType == IB_CAN)
        return pl_can_setup(si);
    if (qb_board_is_serial(si))
        return pl_qb_setup(si, live, 0);
    return 0;
}
