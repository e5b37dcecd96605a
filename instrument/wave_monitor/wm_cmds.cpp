// The wave monitor's commands and the fields of their replies (little-endian words).
#include "instrument/wave_monitor/wm_cmds.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/wave_monitor/wm_comm.h"

namespace {

// Zero is passed through to wm_comm_read, which replaces anything not above zero with
// WM_DEFAULT_TIMEOUT_S, 10 seconds, and applies it to the first byte only.
constexpr double kStatusTimeoutS = 0;  // the default first-byte time-out

uint32_t le32(const uint8_t *p)
{
    // Built by shifts, so host byte order and alignment do not matter: bytes 01 02 00 00 give 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t ack_command(si_handle_t handle, const char *text)
{
    // An ACK reply is judged, not stored, but wm_comm_read refuses a null or empty buffer, so one
    // byte is supplied.
    uint8_t byte = 0;
    return wm_comm_write_rd(handle, text, &byte, 1, 1, 1, WM_RESP_ACK, kStatusTimeoutS);
}

// A value as the monitor takes it: truncated toward zero and held to 32 bits.
int32_t whole(double v)
{
    // Only NaN differs from itself. It must go first, as it would pass both range tests below and
    // reach an undefined conversion.
    if (!(v == v))
        return 0;
    double t = std::trunc(v);
    return t > 2147483647.0 ? INT32_MAX : t < -2147483648.0 ? INT32_MIN : int32_t(t);
}

}  // namespace

float wm_status_float(const wm_status_t *status, int32_t word)
{
    float f = 0;
    // Index 0 is refused because word 0 is kept in word0. The bits are copied, not converted:
    // 0x3F800000 reads as 1.0.
    if (status != nullptr && word >= 1 && word <= 8)
        std::memcpy(&f, &status->word[word], sizeof f);
    return f;
}

int32_t wm_get_laser_on(si_handle_t handle, uint32_t *word)
{
    uint8_t reply[4] = {};
    int32_t status = wm_comm_write_rd(handle, "LO?", reply, sizeof reply, 4, 1, WM_RESP_READ_ACK, kStatusTimeoutS);
    if (status == NO_ERROR && word != nullptr)
        *word = le32(reply);
    return status;
}

int32_t wm_set_laser(si_handle_t handle, int32_t on)
{
    char text[32];
    std::snprintf(text, sizeof text, "LO=%d", on);
    return ack_command(handle, text);
}

int32_t wm_get_status(si_handle_t handle, wm_status_t *st)
{
    if (st == nullptr)
        return ERR_INVALID_PARAM;
    uint8_t reply[WM_STATUS_BYTES] = {};
    int32_t status = wm_comm_write_rd(handle, "MS?", reply, sizeof reply, WM_STATUS_BYTES, 1, WM_RESP_READ_ACK,
                                      kStatusTimeoutS);
    if (status != NO_ERROR)
        return status;
    // Cleared only after a good reply, so a failed query leaves the caller's record as it was.
    std::memset(st, 0, sizeof *st);
    st->word0 = le32(reply);
    for (int32_t i = 1; i <= 8; ++i)
        st->word[i] = le32(reply + 4 * i);
    return NO_ERROR;
}

int32_t wm_get_cal_count(si_handle_t handle, float *system_gain)
{
    uint8_t reply[4] = {};
    int32_t status = wm_comm_write_rd(handle, "CC?", reply, sizeof reply, 4, 1, WM_RESP_READ_ACK, kStatusTimeoutS);
    if (status == NO_ERROR && system_gain != nullptr) {
        uint32_t bits = le32(reply);
        std::memcpy(system_gain, &bits, sizeof bits);
    }
    return status;
}

int32_t wm_set_cal_value(si_handle_t handle, double value)
{
    char text[32];
    // The product is rounded at the last place of a double before truncation, so 0.0123 gives
    // 123000 and not 122999.
    double scaled = value * 1e7;
    double nearest = std::nearbyint(scaled);
    // The tolerance is a millionth of the nearest integer, at least 1e-6. Near 123000 it is 0.123:
    // 122999.9 becomes 123000, while 122999.6 stays and is truncated to 122999.
    if (std::fabs(scaled - nearest) < 1e-6 * std::fmax(1.0, std::fabs(nearest)))
        scaled = nearest;
    std::snprintf(text, sizeof text, "CL=%d", whole(scaled));
    return ack_command(handle, text);
}

int32_t wm_set_scale(si_handle_t handle, double gain)
{
    char text[64];
    std::snprintf(text, sizeof text, "SS=%f", gain);
    return ack_command(handle, text);
}

int32_t wm_request_ramp(si_handle_t handle, int32_t buckets, int32_t p1, int32_t p2)
{
    char text[64];
    std::snprintf(text, sizeof text, "QR=%d,%d,%d", buckets, p1, p2);
    return ack_command(handle, text);
}

int32_t wm_set_ramp_start(si_handle_t handle, uint32_t loop_status)
{
    // The argument is unsigned, so a negative number from a caller arrives as a large one and is
    // refused too.
    if (loop_status > 1) {
        u_print_hook("%s: invalid loop_status = %d\n", "wm_set_ramp_start", int32_t(loop_status));
        return ERR_INVALID_PARAM;
    }
    char text[32];
    std::snprintf(text, sizeof text, "RS=%u", loop_status);
    return ack_command(handle, text);
}

int32_t wm_ramp_abort(si_handle_t handle)
{
    return ack_command(handle, "RA=");
}

int32_t wm_send_ramp_status(si_handle_t handle)
{
    // Success leaves one reply owed. It must be collected with wm_read_ramp_status before another
    // command is sent, or that command would read it as its own.
    return wm_comm_write(handle, "RS?");
}

int32_t wm_read_ramp_status(si_handle_t handle, uint8_t *ramp_byte)
{
    uint8_t reply = 0;
    // Takes the status byte and its closing ACK, and blocks if they have not come; the grab loop
    // asks wm_input_waiting first.
    int32_t status = wm_comm_read(handle, &reply, 1, 1, 1, WM_RESP_READ_ACK, kStatusTimeoutS);
    if (status == NO_ERROR && ramp_byte != nullptr)
        *ramp_byte = reply;
    return status;
}

int32_t wm_get_fg_start_index(si_handle_t handle, int32_t *index)
{
    uint8_t reply[8] = {};
    int32_t status = wm_comm_write_rd(handle, "BS?", reply, sizeof reply, 8, 1, WM_RESP_READ_ACK, kStatusTimeoutS);
    if (status != NO_ERROR)
        return status;
    // Both counters are taken as signed and subtracted in 64 bits, so the difference cannot
    // overflow: 100 then 112 gives index 12.
    int64_t idx = int64_t(int32_t(le32(reply + 4))) - int64_t(int32_t(le32(reply)));
    if (idx < 0 || idx > INT32_MAX) {
        u_print_hook("%s: invalid fg_idx = %d\n", "wm_get_fg_start_index", int32_t(idx < INT32_MIN ? INT32_MIN : idx));
        return ERR_PARAM_OUT_OF_RANGE;
    }
    if (index != nullptr)
        *index = int32_t(idx);
    return NO_ERROR;
}
