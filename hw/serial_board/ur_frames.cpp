// Frames on the instrument board's line: one request sent and its answer read, with the checks of
// every frame (length, checksum, echo), refusals and unsolicited reports passed over or retried.
#include "hw/serial_board/ur_protocol.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "config/si_enums.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "hw/serial_board/qb_cmds.h"
#include "platform/clock.h"

namespace {

constexpr int32_t kFramesPerRead = 3;
constexpr int32_t kSendings = 3;
constexpr int32_t kFirstByteSeconds = 10;
constexpr int32_t kLargestLen = 127;

// What a board's line keeps between exchanges, by system record: the lock an exchange holds from its
// first look at the line to its last read (a thread that takes the line waits for it to be let go),
// and until when the answer to a request whose read was stopped may still come (library ms; 0: none
// owed). Such an answer, coming first, is no answer to the next request: that request's read passes it
// over. A board gives an answer no more time than the first byte's wait.
struct BoardLine {
    std::mutex exchange;
    std::atomic<int64_t> owed_until{0};
};
BoardLine g_lines[SI_N_SYSTEMS];

BoardLine *line_of(si_handle_t handle)
{
    sysInfo *si = ur_record_of(handle);
    return si != nullptr ? &g_lines[si - si_records] : nullptr;
}

// Report codes a board sends on its own, by family; a TRU board's own reports (129, 139) are among
// them, so that one arriving before an answer is passed over like any other report.
bool is_report(int32_t board, uint8_t code)
{
    if (board == IB_VOVE)
        return code == 155 || code == 156;
    if (board == IB_TRU && (code == 129 || code == 139))
        return true;
    return code == 135 || code == 155 || code == 157;
}

// What a read makes of a frame's first byte.
enum Verdict { TAKE, REFUSED, RETRY_REPORT, RETRY, FAIL };

Verdict classify(int32_t board, int32_t expected, uint8_t code)
{
    if (expected == UR_EXPECT_REPORT) {
        bool report = is_report(board, code) || (board != IB_VOVE && (code == 129 || code == 139));
        return report ? TAKE : RETRY;
    }
    if (code == UR_ACK)
        return TAKE;
    if (code == UR_REFUSAL)
        return REFUSED;
    if (is_report(board, code))
        return RETRY_REPORT;
    return expected == UR_EXPECT_DATA ? TAKE : FAIL;
}

// The LEN byte within 10 seconds; the port's own read time-out is back in force afterwards. The
// user's stop ends a wait that has outlasted the board's answer time (the port's read time-out), so
// that a board answering at once is heard even while a stop is pending: SIO_READ_DONE,
// SIO_READ_SHORT or SIO_READ_STOPPED.
int32_t read_len(si_handle_t handle, uint8_t *len)
{
    const int64_t stop_from = pl_clock_ms() + sio_answer_ms(handle);
    int32_t saved = 0;
    if (sio_get_timeout(handle, &saved) != NO_ERROR || sio_set_timeout(handle, kFirstByteSeconds) != NO_ERROR)
        return SIO_READ_SHORT;
    int32_t got = 0;
    const int32_t end = sio_read_data_until(handle, len, 1, &got, SIO_NO_DEADLINE, stop_from);
    if (sio_set_timeout(handle, saved) != NO_ERROR)
        return SIO_READ_SHORT;
    return end;
}

// The status of an exchange after a drain of its line: its own when the line fell quiet, the
// read's failure when the board never stopped sending, the user's stop when asked while it sent.
int32_t after_drain(int32_t end, int32_t status)
{
    if (end == SIO_DRAIN_ABORTED)
        return ERR_WEXHAVEN_ABORTED;
    return end == SIO_DRAIN_NOT_QUIET ? ERR_QB_RECV_FAILED : status;
}

// Reads the line away until it has been quiet for quiet_ms (after_drain's status), and keeps in the
// board's record whether it was found never falling quiet, or quiet for a while.
int32_t drain_line(si_handle_t handle, int32_t quiet_ms, int32_t status)
{
    const int32_t end = sio_drain_until_quiet(handle, quiet_ms);
    sysInfo *si = ur_record_of(handle);
    if (si != nullptr && end == SIO_DRAIN_NOT_QUIET)
        si->instrLineNoisy = 1;
    else if (si != nullptr && end == SIO_DRAIN_QUIET && quiet_ms > 0)
        si->instrLineNoisy = 0;
    return after_drain(end, status);
}

// Before a request goes out: bytes already waiting are left over from an earlier exchange (an
// answer that came after its time-out, the answer behind reports that ended a read, the rest of a
// spoilt answer), no answer to this request; they are read away until the line has been quiet for
// the clear's quiet time, and so is a line last found never falling quiet (whose bytes may come in
// bursts with nothing waiting between). A board that does not stop sending gets no request.
int32_t quiet_before_request(si_handle_t handle, bool spoilt)
{
    int32_t waiting = 0;
    const bool told = sio_bytes_waiting(handle, &waiting) == 0;
    const sysInfo *si = ur_record_of(handle);
    const bool noisy = si != nullptr && si->instrLineNoisy;
    if (told && waiting == 0 && !noisy && !spoilt)
        return NO_ERROR;
    // An answer a stopped request still owed is among what is read away here.
    if (BoardLine *line = line_of(handle); line != nullptr && waiting > 0)
        line->owed_until.store(0);
    return drain_line(handle, waiting > 0 || noisy || spoilt ? SIO_CLEAR_QUIET_MS : 0, NO_ERROR);
}

// Whether a read's outcome took a frame off the line (an answer, a refusal, a spoilt or out-of-place
// frame), rather than finding none.
bool took_a_frame(int32_t status)
{
    return status == NO_ERROR || status == UR_STATUS_REFUSED || status == UR_STATUS_CHECKSUM ||
           status == ERR_QB_RECV_FAILED;
}

// The answer to the request just sent: a frame that comes while an answer to a stopped request is
// still owed is taken for that one and passed over.
int32_t read_answer(si_handle_t *handle, BoardLine *line, uint8_t *reply, int32_t expected, int32_t *received)
{
    int32_t status = ur_readQB(handle, reply, expected, received);
    if (line != nullptr && took_a_frame(status)) {
        const int64_t owed_until = line->owed_until.exchange(0);
        if (owed_until != 0 && pl_clock_ms() <= owed_until)
            status = ur_readQB(handle, reply, expected, received);
    }
    return status;
}

}  // namespace

uint8_t ur_checksum(const uint8_t *bytes, int32_t count)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += bytes[i];
    return uint8_t(sum & 0xFF);
}

sysInfo *ur_record_of(si_handle_t handle)
{
    for (sysInfo &si : si_records) {
        if (si.instrHandle == handle)
            return &si;
    }
    return nullptr;
}

int32_t ur_clearQB(si_handle_t *handle)
{
    sysInfo *si = handle != nullptr ? ur_record_of(*handle) : nullptr;
    if (handle == nullptr || sio_clear_buffer(*handle) != 0) {
        if (si != nullptr)
            si->instrLineNoisy = 1;
        u_print_hook("sio_clear_buffer failed.\n");
        return ERR_QB_COMM;
    }
    if (si != nullptr)
        si->instrLineNoisy = 0;
    ur_line_anew(si);
    return NO_ERROR;
}

int32_t ur_readQB(si_handle_t *handle, uint8_t *reply, int32_t expected, int32_t *received)
{
    *received = 0;
    if (handle == nullptr)
        return ERR_INVALID_PARAM;
    const sysInfo *si = ur_record_of(*handle);
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    bool unsolicited = false;
    for (int32_t pass = 1; pass <= kFramesPerRead; ++pass) {
        uint8_t len = 0;
        const int32_t first = read_len(*handle, &len);
        if (first == SIO_READ_STOPPED)
            return ERR_WEXHAVEN_ABORTED;
        if (first != SIO_READ_DONE) {
            u_print_hook("ur_readQB: timed out on first byte, respType=%d\n", expected);
            return ERR_QB_RECV_TIMEOUT;
        }
        // A LEN the board never sends is line noise: what follows it cannot be framed, so it is
        // drained and the read counts as a checksum error (the request is sent again).
        if (len == 0 || len > kLargestLen) {
            u_print_hook("ur_readQB: invalid length %d\n", int32_t(int8_t(len)));
            return drain_line(*handle, SIO_CLEAR_QUIET_MS, UR_STATUS_CHECKSUM);
        }
        uint8_t frame[UR_FRAME_BYTES];
        int32_t n = 0;
        if (sio_read_data(*handle, frame, len, &n) != 0) {
            u_print_hook("ur_readQB: sio_read_data failed\n");
            return ERR_QB_RECV_TIMEOUT;
        }
        uint8_t computed = ur_checksum(frame, n - 1);
        if (frame[n - 1] != computed) {
            u_print_hook("ur_readQB: checksum err recv %d calc %d\n", frame[n - 1], computed);
            return UR_STATUS_CHECKSUM;
        }
        switch (classify(si->instrBdType, expected, frame[0])) {
        case TAKE:
            std::memcpy(reply, frame, size_t(n));
            *received = n;
            return NO_ERROR;
        case REFUSED:
            return UR_STATUS_REFUSED;
        case FAIL:
            return ERR_QB_RECV_FAILED;
        case RETRY_REPORT:
            unsolicited = true;
            break;
        case RETRY:
            break;
        }
    }
    if (unsolicited)
        u_print_hook("ur_readQB: received unsolicited info\n");
    return ERR_QB_RECV_FAILED;
}

namespace {

// One request and its answer, the request sent up to three times while the answer is a refusal, or
// (resend_spoilt) a checksum error.
int32_t exchange(si_handle_t *handle, int32_t length, uint8_t *frame, int32_t want_data, int32_t no_checksum,
                 bool resend_spoilt)
{
    if (handle == nullptr || frame == nullptr || length < 2)
        return ERR_INVALID_PARAM;
    const uint8_t code = frame[1];
    int32_t count = length;
    if (!no_checksum) {
        frame[length] = ur_checksum(frame + 1, length - 1);
        count = length + 1;
    }
    // No request, the first or one sent again, goes to a line that holds other bytes or never
    // falls quiet; after a checksum error the rest of the spoilt answer is read away first. The line
    // is this exchange's until its last read: a thread that takes it meanwhile waits for that, and
    // this exchange, hearing it, ends at once.
    BoardLine *line = line_of(*handle);
    std::unique_lock<std::mutex> hold;
    if (line != nullptr)
        hold = std::unique_lock<std::mutex>(line->exchange);
    uint8_t reply[UR_FRAME_BYTES];
    int32_t received = 0;
    int32_t status = NO_ERROR;
    int64_t sent_at = -1;   // when the request last went out
    for (int32_t attempt = 0; attempt < kSendings; ++attempt) {
        status = quiet_before_request(*handle, status == UR_STATUS_CHECKSUM);
        if (status != NO_ERROR)
            break;
        int32_t written = 0;
        if (sio_port_taken_from_me(*handle)) {
            status = ERR_QB_SEND_FAILED;
            break;
        }
        if (sio_send_data(*handle, frame, count, &written) != 0) {
            u_print_hook("ur_writeQB: sio_send_data failed  i=%d  len=%d\n", attempt, count);
            status = ERR_QB_SEND_FAILED;
            break;
        }
        sent_at = pl_clock_ms();
        status = read_answer(handle, line, reply, want_data ? UR_EXPECT_DATA : UR_EXPECT_ACK, &received);
        if (status != UR_STATUS_REFUSED && (status != UR_STATUS_CHECKSUM || !resend_spoilt))
            break;
    }
    // After a read that timed out, the answer (or the rest of it) may still be on its way: the line
    // is read until it has been quiet for the board's answer time, so that the late bytes are never
    // taken for the next request's answer.
    if (status == ERR_QB_RECV_TIMEOUT)
        status = drain_line(*handle, sio_answer_ms(*handle), status);
    // A request sent whose read was stopped (by the user, or by a thread that took the line) is still
    // answered, perhaps late: the next request's read passes that answer over.
    if (status == ERR_WEXHAVEN_ABORTED && sent_at >= 0 && line != nullptr)
        line->owed_until.store(sent_at + int64_t(kFirstByteSeconds) * 1000);
    // A line taken before this exchange sent anything: nothing went out.
    if (sent_at < 0 && sio_port_taken_from_me(*handle))
        status = ERR_QB_SEND_FAILED;
    if (hold.owns_lock())
        hold.unlock();
    if (status == UR_STATUS_CHECKSUM || status == UR_STATUS_REFUSED)
        status = ERR_QB_RECV_FAILED;
    if (status == NO_ERROR && want_data) {
        const sysInfo *si = ur_record_of(*handle);
        const UrCommand *row = si != nullptr ? ur_command(si->instrBdType, code) : nullptr;
        const int32_t wanted_len = row != nullptr ? row->reply_len : 0;
        if (reply[0] != code) {
            u_print_hook("ur_writeQB: recvd invalid resp  wanted %d  got %d\n", code, reply[0]);
            status = ERR_QB_RECV_FAILED;
        } else if (wanted_len != 0 && received != wanted_len) {
            // Data that was never sent must not fill the caller's outputs.
            u_print_hook("ur_writeQB: recvd invalid length  wanted %d  got %d\n", wanted_len, received);
            status = ERR_QB_RECV_FAILED;
        } else {
            std::memcpy(frame, reply, size_t(received));
        }
    }
    if (status != NO_ERROR)
        u_print_hook("ur_writeQB failed: cmd=%s\n", ur_cmd_str(*handle, code));
    return status;
}

}  // namespace

int32_t ur_writeQB(si_handle_t *handle, int32_t length, uint8_t *frame, int32_t want_data, int32_t no_checksum)
{
    return exchange(handle, length, frame, want_data, no_checksum, true);
}

int32_t ur_writeQB_appended(si_handle_t *handle, int32_t length, uint8_t *frame, int32_t want_data,
                            int32_t no_checksum)
{
    return exchange(handle, length, frame, want_data, no_checksum, false);
}

void ur_take_line(si_handle_t handle)
{
    if (handle == SI_HANDLE_CLOSED)
        return;
    sio_take_port(handle);
    // The exchange that holds the line hears it within a slice of its wait and lets it go.
    if (BoardLine *line = line_of(handle))
        std::lock_guard<std::mutex> wait(line->exchange);
}

void ur_line_anew(const sysInfo *si)
{
    if (si != nullptr && si >= si_records && si < si_records + SI_N_SYSTEMS)
        g_lines[si - si_records].owed_until.store(0);
}
