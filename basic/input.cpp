// input, enter, enterline and read: lines from a channel and the typed values in them.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/held_write.h"
#include "basic/expr.h"
#include "basic/lexer.h"
#include "basic/run.h"
#include "basic/repl_io.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "core/serial_port.h"
#include "core/text_line.h"
#include "core/util_string.h"
#include "platform/clock.h"

namespace {

// The buffer takes LINE_READ_SIZE - 1 characters and the zero per read.
constexpr int kSerialLineMax = LINE_READ_SIZE;  // a serial line fills the buffer up to its zero

bool typed(const Channel *ch)
{
    return ch == &bic->in && bic->interactive;
}

void flush_console()
{
    HeldFlush(&bic->out, OnStop::Raise);
    HeldFlush(&bic->log, OnStop::Raise);
}

// Writes a text on the output channel and the log file as it is, adding its characters to their
// columns (a UTF-8 character counts once).
void put_console(const char *text)
{
    size_t length = u_text_chars(text, std::strlen(text));
    HeldWrite(&bic->out, &bic->log, OnStop::Raise, [&](Channel *ch, FILE *stream) {
        std::fputs(text, stream);
        ch->column += static_cast<uint32_t>(length > UINT32_MAX - ch->column ? UINT32_MAX - ch->column : length);
        std::fflush(stream);
    });
    CheckChannelWrite(&bic->log);
}

bool break_pending(void *)
{
    return BreakDue();
}

// A line holding a NUL byte is refused, naming where: the line is a text, which would end at the
// NUL and silently lose the rest. The line is used up either way, so the next read starts at the
// line after it.
void refuse_nul(const char *line, size_t length)
{
    const void *nul = std::memchr(line, '\0', length);
    if (nul == nullptr)
        return;
    const auto at = static_cast<const char *>(nul) - line;
    bic->line[0] = '\0';
    RunError(BE_READ, "Invalid input: a NUL byte at character %d of the line.", static_cast<int>(at + 1));
}

// One line of a stream into the line buffer (CR LF read as LF); false at the end of input. A stream
// that keeps the read waiting (a terminal, a FIFO whose writer is silent) is waited on while no
// Ctrl-C is pending; a Ctrl-C ends the statement with the break error.
bool read_stream_line(FILE *stream)
{
    size_t length = 0;
    const u_line_status_t got = u_read_line_lf(stream, bic->line, LINE_READ_SIZE, &length, break_pending, nullptr);
    if (got == U_LINE_STOPPED) {
        bic->line[0] = '\0';
        CheckBreak();
    }
    if (got == U_LINE_READ)
        refuse_nul(bic->line, length);
    return got == U_LINE_READ;
}

// How a serial line's read ended.
enum class SerialEnd {
    kLineEnd,  // at its CR, LF or CR LF (an empty line too)
    kFull,     // the buffer filled: the line may go on
    kQuiet,    // no byte within the port's read time-out (or a failed read)
};

// One line of a serial channel into the line buffer (its CR, LF or CR LF not stored), its characters
// counted in *count. Each byte comes within the port's read time-out or ends the read; a Ctrl-C
// between them ends the statement with the break error, so a line that trickles in byte by byte never
// holds the program. The line's first byte also comes no later than first_by_ms (library time;
// SIO_NO_DEADLINE: the time-out alone). Most devices end their lines with CR LF: the LF straight after
// the CR that ended the line before is skipped, also when it comes only with the next read, so it
// never reads as an empty line; so is the line end straight after a line that filled the buffer.
SerialEnd read_serial_line(Channel *ch, int *count, int64_t first_by_ms)
{
    int n = 0;
    SerialEnd end = SerialEnd::kQuiet;
    while (n < kSerialLineMax) {
        if (BreakDue()) {
            bic->line[0] = '\0';
            CheckBreak();
        }
        char c;
        int32_t got = 0;
        const bool read = n == 0 && first_by_ms != SIO_NO_DEADLINE
                              ? sio_read_data_until(ch->port, &c, 1, &got, first_by_ms, SIO_NO_DEADLINE) == SIO_READ_DONE
                              : sio_read_data(ch->port, &c, 1, &got) == 0;
        if (!read || got != 1)
            break;
        const uint8_t owed = ch->serial_owes;
        const bool line_end = c == '\r' || c == '\n';
        ch->serial_owes = c == '\r' ? SERIAL_OWES_LF : SERIAL_OWES_NOTHING;
        if ((owed == SERIAL_OWES_LF && c == '\n') || (owed == SERIAL_OWES_LINE_END && line_end))
            continue;
        if (line_end) {
            end = SerialEnd::kLineEnd;
            break;
        }
        bic->line[n++] = c;
    }
    if (n == kSerialLineMax) {
        end = SerialEnd::kFull;
        ch->serial_owes = SERIAL_OWES_LINE_END;
    }
    bic->line[n] = '\0';
    *count = n;
    refuse_nul(bic->line, static_cast<size_t>(n));
    return end;
}

// Reads one line of the channel into the line buffer, with the "? " prompt and the log-file echo
// of a typed line. A serial line's first byte comes no later than first_by_ms (read_serial_line).
void read_line(Channel *ch, bool prompt, int64_t first_by_ms = SIO_NO_DEADLINE)
{
    if (prompt && typed(ch))
        put_console("? ");
    bic->lexPos = bic->line;
    if (ch->port != CHANNEL_NO_PORT) {
        bic->line[0] = '\0';
        int n = 0;
        const SerialEnd end = read_serial_line(ch, &n, first_by_ms);
        // An empty line ended by its line end is a line (""); only silence is no line at all.
        if (end == SerialEnd::kQuiet && n == 0)
            RunError(BE_SERIAL, "Ran out of input.");
        if (end == SerialEnd::kFull)
            RunWarning(BW_WARNING, "Input line too long.");
    } else if (ch->stream == nullptr || !read_stream_line(ch->stream)) {
        bic->line[0] = '\0';
        RunError(BE_EOF, "Ran out of input.");
    }
    if (prompt && typed(ch)) {
        // The typed line ended the open line on the screen.
        bic->out.column = 0;
        if (bic->log.stream != nullptr) {
            size_t length = std::strlen(bic->line);
            ReplWriteLog(bic->line);
            if (length == 0 || bic->line[length - 1] != '\n')
                ReplWriteLog("\n");
            bic->log.column = 0;
            CheckChannelWrite(&bic->log);
        }
    }
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// When the wait for a value on a serial channel ends: the port's read time-out after the wait began.
// SIO_NO_DEADLINE for a stream, or a port that waits without a time-out.
int64_t value_deadline(const Channel *ch)
{
    int32_t seconds = 0;
    if (ch->port == CHANNEL_NO_PORT || sio_get_timeout(ch->port, &seconds) != 0 || seconds <= 0)
        return SIO_NO_DEADLINE;
    return pl_clock_ms() + int64_t(seconds) * 1000;
}

// Skips white space, reading new lines while the line buffer is used up. A device's empty (or blank)
// lines are no value: the wait for one on a serial channel counts from its start, so a device that
// sends nothing but line ends ends it at the port's time-out as silence does, instead of holding it
// for as long as they come.
void skip_to_value(Channel *ch)
{
    int64_t deadline = SIO_NO_DEADLINE;
    bool waiting = false;
    for (;;) {
        while (is_blank(*bic->lexPos))
            ++bic->lexPos;
        if (*bic->lexPos != '\0')
            return;
        CheckBreak();  // an endless source of empty lines (a FIFO) is ended by a Ctrl-C
        if (!waiting) {
            deadline = value_deadline(ch);
            waiting = true;
        }
        read_line(ch, true, deadline);
        RestartLexer();
    }
}

bool string_target(uint32_t type)
{
    return type == T_STRING || type == T_STRING_PTR;
}

bool numeric_target(uint32_t type)
{
    switch (type) {
    case T_REAL_VAR: case T_REAL_PTR: case T_INT_VAR: case T_INT_PTR: case T_SHORT_PTR:
    case T_USHORT_PTR: case T_CHAR_PTR: case T_UCHAR_PTR:
        return true;
    default:
        return false;
    }
}

}  // namespace

void RestartLexer()
{
    LexReset();
}

void ReadInputLine(Channel *ch)
{
    read_line(ch, false);
}

Value InputValue(Channel *ch, uint32_t type)
{
    Value value{};
    for (;;) {
        skip_to_value(ch);
        if (typed(ch))
            flush_console();
        const char c = *bic->lexPos;
        if (string_target(type)) {
            if (c == ',') {
                ++bic->lexPos;
                continue;
            }
            ParseValue scanned{};
            const uint8_t interning = bic->internLiterals;
            bic->internLiterals = 0;
            ScanString(c == '"' || c == '\'' ? c : 0, 1, &scanned);
            bic->internLiterals = interning;
            value.type = T_STRING;
            value.v.text = scanned.text;
            return value;
        }
        if (numeric_target(type)) {
            if (c == ',') {
                ++bic->lexPos;
                continue;
            }
            if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
                ParseValue scanned{};
                ScanNumber(&scanned, NumberLimits::Run);
                if (BaseType(type) == T_REAL) {
                    value.type = T_REAL;
                    value.v.real = scanned.number;
                } else {
                    value.type = T_INTEGER;
                    value.v.integer = RealToIntInRange(scanned.number);
                }
                return value;
            }
            ++bic->lexPos;
            RunError(BE_READ, "Invalid input: '%c'.", c);
        }
        RunError(BE_ABORT, "Unknown InputValue type");
    }
}

Value InputLine(Channel *ch, uint32_t type)
{
    if (!string_target(type))
        RunError(BE_FATAL, "String variable required");
    read_line(ch, true);
    if (typed(ch))
        flush_console();
    size_t length = std::strlen(bic->line);
    if (length > 0 && bic->line[length - 1] == '\n')
        bic->line[--length] = '\0';
    bic->lexPos = bic->line + length;  // the line is used up
    Value value{};
    value.type = T_STRING;
    value.v.text = bic->line;
    return value;
}

void ExecInput(uint32_t op, const char *promptOrId, TreeNode *list)
{
    Channel *ch = &bic->in;
    if (op == OP_INPUT_PROMPT) {
        EndLine(&bic->out);
        if (bic->log.stream != nullptr)
            EndLine(&bic->log);
        if (promptOrId != nullptr) {
            char *prompt = StringTempLen(static_cast<int32_t>(std::strlen(promptOrId)));
            ProcessEscapes(promptOrId, prompt);
            put_console(prompt);
        }
        if (list == nullptr) {
            ReadInputLine(ch);
            bic->line[0] = '\0';
            bic->lexPos = bic->line;
            return;
        }
    } else if (op == OP_ENTER || op == OP_ENTERLINE) {
        ch = FileIdChannel(promptOrId, BE_FATAL);
    }

    bic->line[0] = '\0';
    bic->lexPos = bic->line;

    for (TreeNode *node = list; node != nullptr; node = node->count > 1 ? node->args[1].tree : nullptr) {
        TreeNode *target = node->args[0].tree;
        LValue(target);
        const Value cell = *PopValue();
        Value value;
        if (op == OP_READ)
            value = ReadDataItem();
        else if (op == OP_ENTERLINE)
            value = InputLine(ch, cell.type);
        else
            value = InputValue(ch, cell.type);
        StoreValue(target, &cell, &value);
    }
}
