// Run-time errors, notes and warnings: recording, handing to on error, and the reports.
#include "basic/run_error.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <cstring>
#include <new>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/held_write.h"
#include "basic/line_entry.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "core/util_string.h"

namespace {

// Inside an error report (or the recording before it): a printer or log file whose write the user
// stopped there is said on the output, never raised again.
int g_reporting = 0;

struct Reporting {
    Reporting() { ++g_reporting; }
    ~Reporting() { --g_reporting; }
    Reporting(const Reporting &) = delete;
    Reporting &operator=(const Reporting &) = delete;
};

// A printer or log file whose reader stopped reading is closed at the user's stop: in a statement the
// statement ends with the fatal break's error naming it; in a report the output says it.
OnStop on_stop()
{
    return g_reporting == 0 ? OnStop::Raise : OnStop::Say;
}

// Writes text on a stream channel without touching its column, flushed.
void put(Channel *ch, const char *text)
{
    HeldText(ch, text, OnStop::Say);   // notes and warnings are said wherever they come from
}

void put_all(const char *text)
{
    put(&bic->out, text);
    put(&bic->printer, text);
    put(&bic->log, text);
}

// The listing of the failing line on the output stream, the printer and the log file.
void list_failing_line()
{
    if (bic->lineTable == nullptr)
        return;
    const LineEntry *e = FindLine(bic->stmtLine);
    if (e == nullptr || e == bic->lineEnd || e->lineNumber != bic->stmtLine)
        return;
    for (Channel *ch : {&bic->out, &bic->printer, &bic->log}) {
        HeldWrite(ch, nullptr, OnStop::Say, [e](Channel *, FILE *stream) {
            PrintLine(stream, e);
            std::fflush(stream);
        });
    }
}

// The report of an error: in_statement names the failing line of a program run.
void report(int32_t number, const char *message, bool in_statement)
{
    EndLine(&bic->out);
    EndLine(&bic->printer);
    EndLine(&bic->log);
    if (number == BE_ABORT)
        RunWarning(BW_PLAIN, "Basic interpreter error");
    else if (number != BE_USER)
        RunWarning(BW_PLAIN, "Error");
    if (number != BE_USER) {
        if (in_statement && !bic->immediate && bic->stmtLine != 0) {
            RunWarning(BW_PLAIN, " executing line %d\n", bic->stmtLine);
            list_failing_line();
        } else {
            RunWarning(BW_PLAIN, ":\n");
        }
    }
    put_all(message);  // text, never a format
    if (number != BE_USER)
        RunWarning(BW_PLAIN, "\n");
}

}  // namespace

void EndLine(Channel *ch)
{
    if (ch->column > 0) {
        ch->column = 0;
        HeldText(ch, "\n", 1, on_stop());
    }
}

void RunError(int32_t number, const char *format, ...)
{
    char message[ERRM_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Reporting reporting;

    if (!bic->immediate) {
        char previous[ERRM_SIZE + 32];
        previous[0] = '\0';
        if (bic->errm[0] != '\0')
            std::snprintf(previous, sizeof previous, "Error, line %d: %s", bic->errln, bic->errm);
        std::memcpy(bic->errm, message, sizeof message);
        bic->errn = number;
        bic->errln = bic->stmtLine;
        if (bic->errHandler != nullptr && number != BE_FATAL && number != BE_ABORT) {
            SetRecoveryDepth(bic->recoveryDepth + 1);
            if (bic->recoveryDepth == 1) {
                if (number == BE_BREAK)
                    NoteBreakTakenByHandler();
                throw BasicUnwind{1};
            }
            EndLine(&bic->out);
            EndLine(&bic->printer);
            EndLine(&bic->log);
            RunWarning(BW_PLAIN, "Error during error recovery!\n");
            RunWarning(BW_PLAIN, "Previous: %s\n", previous);
            RunWarning(BW_PLAIN, "New     : ");
        }
    }
    report(number, message, true);
    throw BasicUnwind{0};
}

void ReportError(int32_t number, const char *format, ...)
{
    char message[ERRM_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Reporting reporting;
    report(number, message, false);
}

void RunWarning(int32_t level, const char *format, ...)
{
    // Formatted on the stack: the report of an error must not need the memory whose want it may be
    // reporting. Only a text longer than the buffer takes the heap, and without it is cut.
    char small[ERRM_SIZE];
    va_list args;
    va_start(args, format);
    std::string large;
    const char *text = u_vformat_within(small, sizeof small, &large, format, args).text;
    va_end(args);
    const char *prefix = level == BW_NOTE ? "Note: " : level == BW_WARNING ? "Warning: " : "";
    for (Channel *ch : {&bic->out, &bic->printer, &bic->log}) {
        put(ch, prefix);
        put(ch, text);
        if (level != BW_PLAIN)
            put(ch, "\n");
    }
}
