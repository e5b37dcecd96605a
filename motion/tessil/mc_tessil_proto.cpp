// The Tessil controller's line protocol: checksums, framing and acknowledgement with retries,
// reading reply lines (bounded, checked, with the controller's own lines sorted out), the
// command-code table, and the serial port's open, close and flush.
#include "motion/tessil/mc_tessil_proto.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "motion/mc_record.h"
#include "motion/tessil/mc_tessil.h"
#include "platform/clock.h"

namespace {

struct TessilCommand {
    const char *code;
    const char *name;
};

// Every code the controller knows; entry 0 stands for an unknown one. Entries without an operation
// of the backend are never sent.
const TessilCommand kCommands[] = {
    {"  ", "MC_INVALID_CMD"},
    {"AA", "MC_AXIS_ACCEL_CMD"},
    {"AS", "MC_AXIS_SS_RATE_CMD"},
    {"AR", "MC_AXIS_RATE_CMD"},
    {"MM", "MC_AXIS_MOVE_MODE_CMD"},
    {"FE", "MC_ENABLE_FKEY_CMD"},
    {"FD", "MC_DISABLE_FKEY_CMD"},
    {"JE", "MC_ENABLE_JOYSTICK_CMD"},
    {"JD", "MC_DISABLE_JOYSTICK_CMD"},
    {"PE", "MC_ENABLE_POS_REPORT_CMD"},
    {"PD", "MC_DISABLE_POS_REPORT_CMD"},
    {"MV", "MC_MOVE_AXIS_CMD"},
    {"FH", "MC_FIND_AXIS_HOME_CMD"},
    {"GH", "MC_GO_AXIS_HOME_CMD"},
    {"ST", "MC_STOP_AXIS_CMD"},
    {"RS", "MC_GET_STATUS_CMD"},
    {"RP", "MC_GET_AXES_POS_CMD"},
    {"RR", "MC_GET_REVISION_CMD"},
    {"RE", "MC_GET_ERRNO_CMD"},
    {"JN", "MC_EE_JOY_CMD"},
    {"ZD", "MC_EE_Z_DIV_CMD"},
    {"GA", "MC_EE_GOT_AXIS_CMD"},
    {"GE", "MC_EE_GOT_ENC_CMD"},
    {"HT", "MC_EE_HOME_TYPE_CMD"},
    {"GL", "MC_EE_GOT_LMTS_CMD"},
    {"LD", "MC_EE_LMT_DELAY_CMD"},
    {"LP", "MC_EE_LMT_POL_CMD"},
    {"HD", "MC_EE_HOME_DIR_CMD"},
    {"DV", "MC_EE_DR_VCC_CMD"},
    {"DR", "MC_EE_DR_REV_CMD"},
    {"PR", "MC_EE_PROG_REV_CMD"},
    {"MR", "MC_EE_MAN_REV_CMD"},
    {"DO", "MC_EE_DR_ON_CMD"},
    {"DF", "MC_EE_DR_OFF_CMD"},
    {"DL", "MC_EE_DR_LOW_CMD"},
    {"SC", "MC_EE_STK_CROSS_CMD"},
    {"SK", "MC_EE_STK_K_CMD"},
    {"MS", "MC_EE_MAN_SS_CMD"},
    {"MA", "MC_EE_MAN_ACCEL_CMD"},
    {"PS", "MC_EE_PROG_SS_CMD"},
    {"PA", "MC_EE_PROG_ACCEL_CMD"},
    {"AL", "MC_EE_AVOID_LO_CMD"},
    {"AH", "MC_EE_AVOID_HI_CMD"},
    {"MU", "MC_EE_MULT_CMD"},
    {"PT", "MC_EE_PD_TIME_CMD"},
    {"NM", "MC_EE_NAME_CMD"},
    {"EK", "MC_EE_ENC_RES_CMD"},
    {"SD", "MC_EE_STK_DEAD_CMD"},
    {"ER", "MC_EE_ENC_REV_CMD"},
    {"SA", "MC_EE_STOP_ACCEL_CMD"},
    {"IA", "MC_EE_INIT_AXIS_CMD"},
    {"HL", "MC_EE_HOME_LOC_CMD"},
    {"JZ", "MC_EE_JOY_ZERO_CMD"},
    {"PV", "MC_EE_PROG_RATE_CMD"},
    {"ZR", "MC_EE_Z_RANGE_CMD"},
    {"MC", "MC_MOTION_CHIP_CMD"},
    {"FR", "MC_EE_FINE_RATE_CMD"},
    {"BL", "MC_EE_BACKLASH_CMD"},
    {"FK", "MC_FKEY_CMD"},
    {"RC", "MC_GET_CONFIG_CMD"},
    {"CF", "MC_SET_CONFIG_CMD"},
    {"HS", "MC_AXIS_HOME_STATE_CMD"},
    {"ZH", "MC_Z_AXIS_HOME_CMD"},
    {"SF", "MC_SET_AXIS_CONFIG_CMD"},
    {"GC", "MC_GET_AXIS_CONFIG_CMD"},
    {"AJ", "MC_SET_AXIS_JOY_CMD"},
    {"JL", "MC_SET_LEFT_JOY_CMD"},
    {"AP", "MC_SET_AXIS_POSREP_CMD"},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == 68);

bool is_code(const char *code, const char *want)
{
    return code[0] == want[0] && code[1] == want[1];
}

// When a reply read gives up on bytes that never make its line: an answer time of the controller
// (sio_answer_ms) after the first. A reply line takes milliseconds; a read whose bytes keep coming
// for an answer time without the line it takes is reading junk (or reports while the answer never
// comes).
struct ReplyDeadline {
    int64_t answer_ms;
    int64_t at = INT64_MAX;   // none before the first byte
};

// Reads one line: its bytes up to a CR or LF (not kept), at most MC_TESSIL_LINE_MAX of them, each
// within the port's read time-out (else ERR_MC_RECV_TIMEOUT) and all of them before the deadline
// (else ERR_MC_RECV_FAILED).
int32_t read_line(int64_t handle, ReplyDeadline *deadline, char *line, int32_t *length)
{
    int32_t n = 0;
    for (;;) {
        unsigned char byte = 0;
        int32_t got = 0;
        sio_read_data(handle, &byte, 1, &got);
        if (got != 1)
            return ERR_MC_RECV_TIMEOUT;
        const int64_t now = pl_clock_ms();
        if (deadline->at == INT64_MAX)
            deadline->at = now + deadline->answer_ms;
        else if (now > deadline->at)
            return ERR_MC_RECV_FAILED;   // bytes that never make the line: junk, not silence
        if (byte == '\r' || byte == '\n')
            break;
        if (n == MC_TESSIL_LINE_MAX)
            return ERR_MC_RECV_FAILED;   // its rest is drained: it must not pass as a line
        line[n++] = char(byte);
    }
    line[n] = '\0';
    *length = n;
    return 0;
}

// What a drain reads, cut into lines: the controller's emergency-stop and reset lines among them
// are taken as the reply reader takes them (reports and keys are passed over, as there); the rest
// is stale and dropped.
struct DrainedLines {
    uint32_t *mc_state;
    char line[MC_TESSIL_LINE_MAX + 1];
    int32_t length;
    bool spoilt;   // longer than a line may be
};

void take_drained(void *context, const uint8_t *bytes, int32_t count)
{
    auto *d = static_cast<DrainedLines *>(context);
    for (int32_t i = 0; i < count; ++i) {
        const char c = char(bytes[i]);
        if (c != '\r' && c != '\n') {
            if (d->length == MC_TESSIL_LINE_MAX)
                d->spoilt = true;
            else
                d->line[d->length++] = c;
            continue;
        }
        const int32_t n = d->length;
        const bool whole = !d->spoilt && n > 0 && uint8_t(d->line[n - 1]) == mc_tessil_checksum(d->line, uint32_t(n - 1));
        if (whole && n > 1 && d->mc_state != nullptr) {
            if (is_code(d->line, "EP"))
                *d->mc_state = MC_STATE_ESTOP;
            else if (is_code(d->line, "EL"))
                *d->mc_state = MC_STATE_RESET;
        }
        d->length = 0;
        d->spoilt = false;
    }
}

// Drains the line until it has been quiet for quiet_ms, with the lines the controller sends on its
// own looked at (DrainedLines). ERR_WEXHAVEN_ABORTED when the user asked to stop while it kept
// sending, ERR_MC_COMM when it never fell quiet, else 0.
int32_t drain_lines(int64_t handle, uint32_t *mc_state, int32_t quiet_ms)
{
    DrainedLines lines{mc_state, {}, 0, false};
    const SioDrainSink sink{take_drained, &lines};
    switch (sio_drain_until_quiet(handle, quiet_ms, &sink)) {
    case SIO_DRAIN_ABORTED:
        return ERR_WEXHAVEN_ABORTED;
    case SIO_DRAIN_NOT_QUIET:
        return ERR_MC_COMM;
    default:
        return 0;
    }
}

}  // namespace

uint8_t mc_tessil_checksum(const void *bytes, uint32_t count)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum += static_cast<const unsigned char *>(bytes)[i];
    return uint8_t(((sum % 256) & 63) + 64);
}

const char *mc_tessil_cmd_name(const char *code)
{
    if (code == nullptr || code[0] == '\0')
        return kCommands[0].name;
    for (size_t i = 1; i < sizeof kCommands / sizeof kCommands[0]; ++i) {
        if (is_code(code, kCommands[i].code))
            return kCommands[i].name;
    }
    return kCommands[0].name;
}

namespace {

int32_t read_reply(int64_t *handle, char *line, int32_t *length, uint32_t mode, char *code, uint32_t *mc_state)
{
    ReplyDeadline deadline{sio_answer_ms(*handle)};
    for (;;) {
        *length = -1;
        int32_t n = 0;
        if (int32_t st = read_line(*handle, &deadline, line, &n))
            return st;
        *length = n;
        if (n == 0)
            return ERR_MC_RECV_FAILED;
        if (uint8_t(line[n - 1]) != mc_tessil_checksum(line, uint32_t(n - 1)))
            return ERR_MC_RECV_FAILED;
        const char line_code[3] = {line[0], n > 1 ? line[1] : '\0', '\0'};
        const bool ack = n == 2 && uint8_t(line[0]) == MC_TESSIL_ACK;
        const bool nak = n == 2 && uint8_t(line[0]) == MC_TESSIL_NAK;
        const bool estop = is_code(line_code, "EP"), reset = is_code(line_code, "EL");
        const bool report = is_code(line_code, "RP") || is_code(line_code, "RF");
        if (mode == MC_TESSIL_WAIT_ASYNC) {
            if (!(estop || reset || report))
                break;
            if (estop && mc_state)
                *mc_state = MC_STATE_ESTOP;
            if (reset && mc_state)
                *mc_state = MC_STATE_RESET;
            code[0] = line_code[0];
            code[1] = line_code[1];
            code[2] = '\0';
            return 0;
        }
        if (mode == MC_TESSIL_WAIT_ACK && ack)
            return 0;
        if (mode == MC_TESSIL_WAIT_ACK && nak)
            return ERR_MC_NAK;
        if (mode == MC_TESSIL_WAIT_REPLY && is_code(line_code, code))
            return 0;   // the first RP line answers an RP request
        if (report)
            continue;
        if (estop || reset) {
            if (mc_state)
                *mc_state = estop ? MC_STATE_ESTOP : MC_STATE_RESET;
            continue;
        }
        break;
    }
    return ERR_MC_RECV_FAILED;   // an unexpected line
}

}  // namespace

int32_t mc_tessil_read_reply(int64_t *handle, char *line, int32_t *length, uint32_t mode, char *code,
                             uint32_t *mc_state)
{
    const int32_t st = read_reply(handle, line, length, mode, code, mc_state);
    if (st != 0 && st != ERR_MC_NAK) {
        // the next command starts on a quiet line
        if (int32_t drained = mc_tessil_drain(handle, mc_state))
            return drained;
    }
    return st;
}

int32_t mc_tessil_await_reply(int64_t *handle, char *line, int32_t *length, uint32_t mode, char *code,
                              uint32_t *mc_state)
{
    const int32_t st = read_reply(handle, line, length, mode, code, mc_state);
    if (st == ERR_MC_RECV_TIMEOUT)
        return st;   // the line waited for may still come: nothing is read away
    if (st != 0 && st != ERR_MC_NAK) {
        if (int32_t drained = mc_tessil_drain(handle, mc_state))
            return drained;
    }
    return st;
}

// After a read that failed, the rest of what the controller sent (the remainder of a spoilt line,
// an answer that came late) is read away until the line has been quiet for the controller's answer
// time: left in the port, it would be taken for the next command's acknowledgement or reply, and
// every later exchange would be one answer behind.
int32_t mc_tessil_drain(int64_t *handle, uint32_t *mc_state)
{
    return drain_lines(*handle, mc_state, sio_answer_ms(*handle));
}

int32_t mc_tessil_send(int64_t *handle, const char *text, uint32_t *mc_state)
{
    std::string frame = text;
    frame += char(mc_tessil_checksum(frame.data(), uint32_t(frame.size())));
    frame += '\n';
    for (int32_t attempt = 0; attempt < MC_TESSIL_SEND_TRIES; ++attempt) {
        int32_t written = 0;
        sio_send_data(*handle, frame.data(), int32_t(frame.size()), &written);
        if (written < int32_t(frame.size()))
            return ERR_MC_SEND_FAILED;
        char line[MC_TESSIL_LINE_MAX + 1];
        int32_t length = 0;
        char code[3] = {};
        int32_t st = mc_tessil_read_reply(handle, line, &length, MC_TESSIL_WAIT_ACK, code, mc_state);
        if (st != ERR_MC_NAK)
            return st;
    }
    return ERR_MC_RECV_FAILED;
}

int32_t mc_open_comm_tessil(sysInfo *si, const char *port, uint8_t, uint8_t)
{
    auto *mci = si ? static_cast<motionCtrlInfo *>(si->motionCtrlInfo) : nullptr;
    if (mci == nullptr || mci->kind != MC_KIND_TESSIL)
        return ERR_MC_WRONG_MC;
    if (mci->handle != MC_CLOSED)
        sio_close_port(&mci->handle);
    int32_t st = sio_open_port(port, &mci->handle);
    if (st == 0)
        st = sio_set_params(mci->handle, nullptr);
    if (st == 0) {
        // What the controller sent before (to a set-up that failed, say) is no answer to the first
        // command of this one.
        sio_clear_buffer(mci->handle);
        return 0;
    }
    u_print_hook("mc_open_comm_tessil() error opening %s err=%d\n", port, st);
    if (st != ERR_CANT_OPEN_SERIAL && mci->handle != MC_CLOSED)
        sio_close_port(&mci->handle);
    mci->handle = MC_CLOSED;
    return st == ERR_NO_MEM ? ERR_NO_MEM : ERR_MC_COMM;   // memory named as memory
}

int32_t mc_close_comm_tessil(sysInfo *, motionCtrlInfo *mci)
{
    if (mci == nullptr || mci->kind != MC_KIND_TESSIL)
        return ERR_MC_WRONG_MC;
    if (mci->handle == MC_CLOSED)
        return 0;
    int32_t st = sio_close_port(&mci->handle);
    mci->handle = MC_CLOSED;
    return st;
}

int32_t mc_flush_tessil(motionCtrlInfo *mci)
{
    if (mc_tessil_line_usable(mci) == 0)
        mc_tessil_keep(mci, drain_lines(mci->handle, &mci->mcState, SIO_CLEAR_QUIET_MS));
    return 0;
}
