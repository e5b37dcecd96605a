// The Tessil controller's register, mode, function-key, report, stop, query and closed-loop
// operations, and the exchange of one command and its reply that every operation uses.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dev_events.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_string.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"
#include "motion/tessil/mc_tessil.h"
#include "motion/tessil/mc_tessil_proto.h"
#include "platform/clock.h"

namespace {

// The three builders share one form: a two-letter code, the numbers, and a space after each part.
// command("AA", 2, 500) gives "AA 2 500 ". Two uint16_t values take at most five digits each, so
// the text is 15 characters at the longest.
std::string command(const char *code, uint16_t axis, uint16_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%2s %hu %hu ", code, axis, value);
    return text;
}

std::string command(const char *code, uint16_t axis)
{
    char text[32];
    std::snprintf(text, sizeof text, "%2s %hu ", code, axis);
    return text;
}

std::string command(const char *code)
{
    char text[8];
    std::snprintf(text, sizeof text, "%2s ", code);
    return text;
}

// A register setting of one axis or all: the value's range, the command, the field kept.
int32_t set_register(motionCtrlInfo *mci, uint16_t axis, uint16_t value, const char *code, uint16_t lo, uint16_t hi,
                     const char *name, uint16_t mc_axis_t::*field, bool only_existing)
{
    // Each step runs only while st is 0, so the first failure is the one reported, and a bad axis
    // or value never reaches the line.
    int32_t st = mc_check_status(mci);
    uint16_t sent = 0;
    bool all = false;
    if (st == 0 && !mc_tessil_axis(axis, &sent, &all))
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && (value < lo || value > hi))
        st = ERR_PARAM_OUT_OF_RANGE;
    if (st == 0)
        st = mc_tessil_exchange(mci, command(code, sent, value), nullptr, nullptr);
    if (st != 0)
        return mc_tessil_failed(name, st);
    // With no field given, the controller has the value but the record keeps no copy.
    if (field == nullptr)
        return 0;
    // For one axis the loop runs once, from sent to sent. For all, sent holds MC_TESSIL_ALL, which
    // is not an axis index, so the bounds are 0 and the last axis instead.
    for (uint16_t i = all ? 0 : sent; i <= (all ? MC_TESSIL_AXES - 1 : sent); ++i) {
        // only_existing matters just for the all form; a single axis is written whether or not it
        // exists.
        if (!all || !only_existing || mci->axis[i].exists)
            mci->axis[i].*field = value;
    }
    return 0;
}

// A command without arguments.
int32_t plain(motionCtrlInfo *mci, const char *code, const char *name)
{
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_tessil_exchange(mci, command(code), nullptr, nullptr);
    return st ? mc_tessil_failed(name, st) : 0;
}

// The axis of the closed-loop operations: 0..5 and existing.
int32_t closed_loop_axis(const motionCtrlInfo *mci, uint16_t axis)
{
    if (int32_t st = mc_check_status(mci))
        return st;
    if (axis >= MC_TESSIL_AXES)
        return ERR_MC_INVALID_AXIS;
    return mci->axis[axis].exists ? 0 : ERR_MC_AXIS_INACTIVE;
}

// Reads a query that answers six axis values and the controller's: RE and RS.
int32_t six_and_controller(motionCtrlInfo *mci, const char *code, int64_t values[7])
{
    // The same two letters serve as the command and as the code the reply must carry.
    std::string reply;
    if (int32_t st = mc_tessil_exchange(mci, command(code), code, &reply))
        return st;
    return mc_tessil_numbers(reply, 7, 0, 65535, values) ? 0 : ERR_MC_RECV_FAILED;
}

// The one, eight or controller outputs of RE and RS from their reply.
void spread(uint16_t axis, const int64_t values[7], uint16_t fill, uint16_t *out)
{
    if (axis == MC_TESSIL_CONTROLLER || axis == MC_CONTROLLER) {
        out[0] = uint16_t(values[6]);
    } else if (axis == MC_TESSIL_ALL || axis == MC_ALL_AXES) {
        for (int32_t i = 0; i < MC_TESSIL_AXES; ++i)
            out[i] = uint16_t(values[i]);
        // The record has eight places but the controller reports six axes. The last two get the
        // caller's filler: MC_ST_UNKNOWN for errors, MC_ST_UNAVAILABLE for status.
        out[6] = out[7] = fill;
    } else {
        out[0] = uint16_t(values[axis]);
    }
}

// The start of an error or status query: the controller's state and the axis; an axis the
// controller does not have answers 254 at once (*done).
int32_t query_start(const motionCtrlInfo *mci, uint16_t axis, uint16_t *out, bool *done)
{
    *done = false;
    if (int32_t st = mc_check_status(mci))
        return st;
    if (axis > MC_CONTROLLER)
        return ERR_MC_INVALID_AXIS;
    // The range test keeps the values for all axes and for the controller from being used as an
    // index into axis[].
    if (axis < MC_TESSIL_AXES && !mci->axis[axis].exists) {
        out[0] = MC_ST_NO_AXIS;
        *done = true;
    }
    return 0;
}

// How many entries out must have: eight for all axes, one for a single axis or the controller.
int32_t outputs_for(uint16_t axis)
{
    return axis == MC_TESSIL_ALL || axis == MC_ALL_AXES ? 8 : 1;
}

}  // namespace

// Both spellings of "all" become MC_TESSIL_ALL, the one the controller is sent. On false, *sent is
// left unwritten.
bool mc_tessil_axis(uint16_t axis, uint16_t *sent, bool *all)
{
    *all = axis == MC_TESSIL_ALL || axis == MC_ALL_AXES;
    if (!*all && axis >= MC_TESSIL_AXES)
        return false;
    *sent = *all ? MC_TESSIL_ALL : axis;
    return true;
}

// The gate before each send. A line given up stays refused, while one stopped by the user is
// refused only as long as the abort request stands; the first call after that makes it usable
// again.
int32_t mc_tessil_line_usable(motionCtrlInfo *mci)
{
    if (mci->line_state == MC_LINE_GIVEN_UP)
        return ERR_MC_COMM;
    if (mci->line_state == MC_LINE_STOPPED) {
        if (u_abort_requested() != 0)
            return ERR_WEXHAVEN_ABORTED;
        mci->line_state = MC_LINE_USABLE;   // a new operation: the line is tried again
    }
    return 0;
}

// Passes st through unchanged and records in line_state what it says about the line, so that
// mc_tessil_line_usable can refuse later commands. Sends and reads are both wrapped in it.
int32_t mc_tessil_keep(motionCtrlInfo *mci, int32_t st)
{
    // The state test makes the message appear once, not again for each later failure.
    if (st == ERR_MC_COMM && mci->line_state != MC_LINE_GIVEN_UP) {
        mci->line_state = MC_LINE_GIVEN_UP;
        u_print_hook("The Tessil controller's line never falls quiet: nothing more is sent to it until the next "
                     "set-up\n");
    } else if (st == ERR_WEXHAVEN_ABORTED && mci->line_state == MC_LINE_USABLE) {
        // Only a usable line becomes stopped. One already given up must not be downgraded, or the
        // next operation would try it again.
        mci->line_state = MC_LINE_STOPPED;
    }
    return st;
}

// With a null reply_code the command is only sent, so 0 means it went out and nothing was read
// back. With a code, reply must point to a string, which is written only on success.
int32_t mc_tessil_exchange(motionCtrlInfo *mci, const std::string &text, const char *reply_code, std::string *reply)
{
    if (int32_t st = mc_tessil_line_usable(mci))
        return st;
    if (int32_t st = mc_tessil_keep(mci, mc_tessil_send(&mci->handle, text.c_str(), &mci->mcState)))
        return st;
    if (reply_code == nullptr)
        return 0;
    char line[MC_TESSIL_LINE_MAX + 1];
    int32_t length = 0;
    char code[3] = {reply_code[0], reply_code[1], '\0'};
    if (int32_t st = mc_tessil_keep(
            mci, mc_tessil_read_reply(&mci->handle, line, &length, MC_TESSIL_WAIT_REPLY, code, &mci->mcState)))
        return st;
    reply->assign(line, size_t(length));
    return 0;
}

// Cuts the two code letters from the front and the checksum character from the end, then splits at
// the blanks. "RR 4 12 x" has 9 characters, so substr(2, 6) leaves " 4 12 " and the fields are "4"
// and "12".
std::vector<std::string> mc_tessil_fields(const std::string &reply)
{
    // A shorter reply would make size() - 3 wrap round to a huge unsigned length.
    if (reply.size() < 3)
        return {};
    return u_str_words(reply.substr(2, reply.size() - 3));
}

bool mc_tessil_number(const std::string &word, int64_t lo, int64_t hi, int64_t *out)
{
    char *end = nullptr;
    // strtoll reports overflow only through errno and does not reset it, so an old ERANGE would
    // spoil a good number.
    errno = 0;
    long long v = std::strtoll(word.c_str(), &end, 10);
    // Refuses a word with no digits, one with anything after the number such as "12a", and values
    // outside lo..hi. *out is then left alone.
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Fields beyond count are ignored. On false some entries of out may already be written, so the
// values count only when this returns true.
bool mc_tessil_numbers(const std::string &reply, int32_t count, int64_t lo, int64_t hi, int64_t *out)
{
    std::vector<std::string> fields = mc_tessil_fields(reply);
    if (int32_t(fields.size()) < count)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!mc_tessil_number(fields[size_t(i)], lo, hi, &out[i]))
            return false;
    }
    return true;
}

// Prints only for an error and hands st back, so an operation can end with it on success and
// failure alike.
int32_t mc_tessil_failed(const char *name, int32_t st)
{
    if (st != 0)
        u_print_hook("%s() failed - %s\n", name, err_name(st));
    return st;
}

int32_t mc_set_accel_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t value)
{
    // The final false means that setting all axes also stores the value in the records of axes
    // that do not exist, unlike velocity and mode.
    return set_register(mci, axis, value, "AA", 1, 32767, "mc_set_accel_tessil", &mc_axis_t::accel, false);
}

int32_t mc_set_velocity_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t value)
{
    return set_register(mci, axis, value, "AR", 1, 16383, "mc_set_velocity_tessil", &mc_axis_t::velocity, true);
}

int32_t mc_set_ss_vel_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t value)
{
    return set_register(mci, axis, value, "AS", 1, 5000, "mc_set_ss_vel_tessil", nullptr, false);
}

int32_t mc_set_mode_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t mode)
{
    int32_t st = mc_check_status(mci);
    uint16_t sent = 0;
    bool all = false;
    if (st == 0 && !mc_tessil_axis(axis, &sent, &all))
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && mode != MC_MODE_RELATIVE && mode != MC_MODE_ABSOLUTE)
        st = ERR_PARAM_OUT_OF_RANGE;
    // A single axis already in the wanted mode costs no exchange. The checks above repeat those of
    // set_register because sent must be a valid index here. Setting all axes always sends.
    if (st == 0 && !all && mci->axis[sent].mode == mode)
        return 0;
    return set_register(mci, axis, mode, "MM", 0, 1, "mc_set_mode_tessil", &mc_axis_t::mode, true);
}

int32_t mc_enable_fkey_tessil(motionCtrlInfo *mci)
{
    return plain(mci, "FE", "mc_enable_fkey_tessil");
}

int32_t mc_disable_fkey_tessil(motionCtrlInfo *mci)
{
    return plain(mci, "FD", "mc_disable_fkey_tessil");
}

int32_t mc_enable_pos_report_tessil(motionCtrlInfo *mci)
{
    int32_t st = mc_check_status(mci);
    // Already on by the record: nothing is sent and the report time is not restarted.
    if (st == 0 && mci->pos_report == 1)
        return 0;
    if (st == 0 && !mc_feature_supported(0, mci, 0))
        st = ERR_NOT_IMPLEMENTED;
    if (st == 0)
        st = mc_tessil_exchange(mci, command("PE"), nullptr, nullptr);
    if (st != 0)
        return mc_tessil_failed("mc_enable_pos_report_tessil", st);
    // Time, flag and event state change only after the controller has been sent the command, so a
    // failure leaves the record as it was.
    mc_pos_report_time_ms = pl_clock_ms();
    mci->pos_report = 1;
    dev_set_event_state(mci->handle, 1);
    return 0;
}

int32_t mc_disable_pos_report_tessil(motionCtrlInfo *mci)
{
    // Unlike switching on, this sends the command even if the record says reports are off.
    if (int32_t st = plain(mci, "PD", "mc_disable_pos_report_tessil"))
        return st;
    mci->pos_report = 0;
    dev_set_event_state(mci->handle, 0);
    return 0;
}

// Success means the stop command was sent, not that the axis is at rest; the record is not
// changed.
int32_t mc_stop_tessil(motionCtrlInfo *mci, uint16_t axis)
{
    int32_t st = mc_check_status(mci);
    uint16_t sent = 0;
    bool all = false;
    if (st == 0 && !mc_tessil_axis(axis, &sent, &all))
        st = ERR_MC_INVALID_AXIS;
    if (st == 0)
        st = mc_tessil_exchange(mci, command("ST", sent), nullptr, nullptr);
    return mc_tessil_failed("mc_stop_tessil", st);
}

int32_t mc_get_error_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    bool done = false;
    int32_t st = query_start(mci, axis, out, &done);
    if (done)
        return 0;
    int64_t values[7] = {};
    if (st == 0) {
        // Cleared before the query, so an exchange that fails leaves zeros in out. A call refused
        // by query_start leaves out untouched.
        for (int32_t i = 0; i < outputs_for(axis); ++i)
            out[i] = 0;
        st = six_and_controller(mci, "RE", values);
    }
    if (st != 0)
        return mc_tessil_failed("mc_get_error_tessil", st);
    spread(axis, values, MC_ST_UNKNOWN, out);
    return 0;
}

int32_t mc_get_status_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    bool done = false;
    int32_t st = query_start(mci, axis, out, &done);
    if (done)
        return 0;
    if (st != 0) {
        u_print_hook("mc_get_status_tessil failed: %s\n", err_name(st));
        return st;
    }
    // Whatever goes wrong from here on, the caller finds MC_ST_UNKNOWN and not stale states.
    for (int32_t i = 0; i < outputs_for(axis); ++i)
        out[i] = MC_ST_UNKNOWN;
    int64_t values[7] = {};
    // A retry is for an answer that went wrong, not for a line that never falls quiet or a user who
    // asked to stop while it was read away: those end the query at once, and the user's stop is
    // asked before each retry.
    auto final = [](int32_t code) { return code == ERR_WEXHAVEN_ABORTED || code == ERR_MC_COMM; };
    auto give_up = [](int32_t code) {
        u_print_hook("mc_get_status_tessil failed: %s\n", err_name(code));
        return code;
    };
    // At most five attempts with four pauses of settle_ms between them. Each attempt sends RS
    // afresh and does not just read again.
    for (int32_t attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) {
            if (u_abort_requested() != 0)
                return give_up(ERR_WEXHAVEN_ABORTED);
            u_print_hook("mc_get_status_tessil retry\n");
            pl_sleep_ms(mci->settle_ms);
        }
        if ((st = mc_tessil_line_usable(mci)) != 0)
            return give_up(st);
        // Send and read are done here and not through mc_tessil_exchange, so that each failure is
        // logged under its own step; both still go through mc_tessil_keep.
        st = mc_tessil_keep(mci, mc_tessil_send(&mci->handle, command("RS").c_str(), &mci->mcState));
        if (st != 0) {
            u_print_hook("mc_get_status_tessil: send error %d\n", st);
            if (final(st))
                return give_up(st);
            continue;
        }
        char line[MC_TESSIL_LINE_MAX + 1];
        int32_t length = 0;
        char code[3] = "RS";
        st = mc_tessil_keep(
            mci, mc_tessil_read_reply(&mci->handle, line, &length, MC_TESSIL_WAIT_REPLY, code, &mci->mcState));
        if (st == 0 && !mc_tessil_numbers(std::string(line, size_t(length)), 7, 0, 65535, values))
            st = ERR_MC_RECV_FAILED;
        if (st != 0) {
            u_print_hook("mc_get_status_tessil: recv error %d\n", st);
            if (final(st))
                return give_up(st);
            continue;
        }
        spread(axis, values, MC_ST_UNAVAILABLE, out);
        return 0;
    }
    // The codes of the single attempts are only logged; the caller gets one code for five
    // failures.
    u_print_hook("mc_get_status_tessil failed: %s\n", err_name(ERR_MC_CANT_GET_STATUS));
    return ERR_MC_CANT_GET_STATUS;
}

int32_t mc_get_revision_tessil(motionCtrlInfo *mci, uint16_t *major, uint16_t *minor)
{
    int32_t st = mc_check_status(mci);
    std::string reply;
    int64_t v[2] = {};
    if (st == 0)
        st = mc_tessil_exchange(mci, command("RR"), "RR", &reply);
    // The outputs and the record's firmware version are written only after both numbers have
    // parsed, so a bad reply changes neither.
    if (st == 0 && !mc_tessil_numbers(reply, 2, 0, 65535, v))
        st = ERR_MC_RECV_FAILED;
    if (st != 0)
        return mc_tessil_failed("mc_get_revision_tessil", st);
    *major = mci->fw_major = uint16_t(v[0]);
    *minor = mci->fw_minor = uint16_t(v[1]);
    u_print_hook("Motion Controller Firmware version: major = %hu\tminor = %hu\n", *major, *minor);
    return 0;
}

int32_t mc_fkey_label_tessil(motionCtrlInfo *mci, const char *label)
{
    int32_t st = mc_check_status(mci);
    if (st == 0) {
        char text[MC_TESSIL_LINE_MAX];
        // %4s pads on the left to at least four characters and does not shorten: "AB" gives "FK
        // AB ". A null label is sent as four blanks.
        std::snprintf(text, sizeof text, "%2s %4s ", "FK", label ? label : "");
        st = mc_tessil_exchange(mci, text, nullptr, nullptr);
    }
    return mc_tessil_failed("mc_fkey_label_tessil", st);
}

int32_t mc_get_config_tessil(motionCtrlInfo *mci, char *name, uint16_t *major, uint16_t *minor)
{
    int32_t st = mc_check_status(mci);
    std::string reply;
    if (st == 0)
        st = mc_tessil_exchange(mci, command("RC"), "RC", &reply);
    if (st == 0) {
        // "RC <name> <major> <minor>" and the checksum character.
        std::vector<std::string> f = mc_tessil_fields(reply);
        int64_t v[2] = {};
        // The size test keeps one character of name free for the terminator strcpy writes, so name
        // must hold MC_CTRL_NAME_SIZE. All three fields are checked before any output is set.
        if (f.size() < 3 || f[0].size() >= MC_CTRL_NAME_SIZE || !mc_tessil_number(f[1], 0, 65535, &v[0]) ||
            !mc_tessil_number(f[2], 0, 65535, &v[1])) {
            st = ERR_MC_RECV_FAILED;
        } else {
            std::strcpy(name, f[0].c_str());
            *major = uint16_t(v[0]);
            *minor = uint16_t(v[1]);
        }
    }
    return mc_tessil_failed("mc_get_config_tessil", st);
}

int32_t mc_get_axis_config_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_TESSIL_AXES)
        st = ERR_MC_INVALID_AXIS;
    std::string reply;
    int64_t v[2] = {};
    if (st == 0)
        st = mc_tessil_exchange(mci, command("GC", axis), "GC", &reply);
    if (st == 0 && !mc_tessil_numbers(reply, 2, 0, 65535, v))
        st = ERR_MC_RECV_FAILED;
    // The reply repeats the axis before its value; an answer for another axis is refused and *out
    // stays unwritten.
    if (st == 0 && v[0] != axis)
        st = ERR_INVALID_PARAM;
    if (st == 0)
        *out = uint16_t(v[1]);
    return mc_tessil_failed("mc_get_axis_config_tessil", st);
}

int32_t mc_home_state_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_TESSIL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && !mci->axis[axis].exists)
        st = ERR_MC_AXIS_INACTIVE;
    std::string reply;
    int64_t v[2] = {};
    if (st == 0)
        st = mc_tessil_exchange(mci, command("HS", axis), "HS", &reply);
    if (st == 0 && !mc_tessil_numbers(reply, 2, 0, 65535, v))
        st = ERR_MC_RECV_FAILED;
    if (st == 0 && v[0] != axis) {
        mc_flush_tessil(mci);
        u_print_hook("mc_home_state_tessil failed\n");
        return ERR_MC_MISC;
    }
    if (st == 0) {
        *out = uint16_t(v[1]);
        // For an axis with closed loop, the controller's word is not enough: the closed-loop side
        // must confirm the home too, or the axis is reported as not homed.
        if (*out != 0 && mci->axis[axis].can_closed_loop) {
            uint8_t ok = 0;
            st = mc_ccl_get_home_ok(mci, axis, &ok);
            if (st == 0 && !ok)
                *out = 0;
        }
    }
    if (st != 0)
        return mc_tessil_failed("mc_home_state_tessil", st);
    // mc_get_ipos_tessil refuses a single axis whose home is 0, so this query decides whether its
    // position can be read. An error above leaves the earlier value in place.
    mci->axis[axis].home = uint8_t(*out & 0xFF);
    return 0;
}

int32_t mc_axis_pos_report_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t on)
{
    // Without this feature the call succeeds and does nothing, even when the controller's state
    // would be an error.
    if (!mc_feature_supported(3, mci, 0))
        return 0;
    int32_t st = mc_check_status(mci);
    uint16_t sent = 0;
    bool all = false;
    if (st == 0 && !mc_tessil_axis(axis, &sent, &all))
        st = ERR_MC_INVALID_AXIS;
    if (st == 0)
        st = mc_tessil_exchange(mci, command("AP", sent, on), nullptr, nullptr);
    if (st != 0)
        return mc_tessil_failed("mc_axis_pos_report_tessil", st);
    if (!all) {
        mci->axis[sent].pos_rep_on = on;
        return 0;
    }
    // The record has more places than the controller has axes, and the extra ones are always
    // marked off.
    for (int32_t i = 0; i < MC_N_AXES; ++i)
        mci->axis[i].pos_rep_on = i < MC_TESSIL_AXES ? on : 0;
    return 0;
}

uint32_t mc_get_type_tessil()
{
    return MC_KIND_TESSIL;
}

int32_t mc_get_num_axes_tessil()
{
    return MC_TESSIL_AXES;
}

int32_t mc_get_supports_external_closed_loop_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    int32_t st = closed_loop_axis(mci, axis);
    if (st == 0)
        *out = mci->axis[axis].can_closed_loop;
    return mc_tessil_failed("mc_get_supports_external_closed_loop_tessil", st);
}

int32_t mc_get_external_closed_loop_enabled_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    int32_t st = closed_loop_axis(mci, axis);
    if (st == 0) {
        *out = 0;
        // An axis without closed loop is no error: it reads as not enabled.
        if (mci->axis[axis].can_closed_loop)
            st = mc_ccl_get_closed_loop(mci, axis, out);
    }
    return mc_tessil_failed("mc_get_external_closed_loop_enabled_tessil", st);
}

int32_t mc_set_external_closed_loop_enabled_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t on)
{
    int32_t st = closed_loop_axis(mci, axis);
    // For an axis without closed loop the setting is dropped and 0 returned, so success alone does
    // not show that the loop was switched.
    if (st == 0 && mci->axis[axis].can_closed_loop)
        st = mc_ccl_set_closed_loop(mci, axis, on);
    return mc_tessil_failed("mc_set_external_closed_loop_enabled_tessil", st);
}

int32_t mc_get_external_closed_loop_amp_fault_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    int32_t st = closed_loop_axis(mci, axis);
    if (st == 0) {
        *out = 0;
        if (mci->axis[axis].can_closed_loop) {
            uint8_t ok = 0;
            // The fault is read by trying to clear it, so this query acts on the amplifier. A
            // fault is reported when ok comes back 0, the same test that makes mc_move_tessil
            // refuse a move.
            st = mc_ccl_clear_fault(mci, axis, 0, &ok);
            *out = ok ? 0 : 1;
        }
    }
    return mc_tessil_failed("mc_get_external_closed_loop_amp_fault_tessil", st);
}
