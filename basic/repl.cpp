// The read-eval loop: reads lines, runs shell escapes, skips comments, parses and runs the rest.
#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/compile_error.h"
#include "basic/grammar.tab.hpp"
#include "basic/held_write.h"
#include "basic/host.h"
#include "basic/lexer.h"
#include "basic/line_entry.h"
#include "basic/repl_io.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/tree.h"
#include "basic/workspace.h"
#include "core/serial_port.h"
#include "core/text_line.h"
#include "core/util_string.h"
#include "core/host_util.h"
#include "platform/end_signal.h"
#include "platform/pipe_signal.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

constexpr int kMaxErrorLines = 11;  // erroneous lines a file may hold before loading stops
constexpr unsigned char kCtrlZ = 26;

enum class ReadResult { Line, End, Failed, Stopped };

bool break_pending(void *)
{
    return GetBreakCount() != 0;
}

// The session is ending (a closed terminal, a kill, its output's reader gone): its own input is
// waited on no longer.
bool session_ending(void *)
{
    return pl_end_signal_pending() != 0;
}

// Where the loop's lines come from: a stream (the session's input, a file), or a program's text
// read whole before (a load), whose lines are as the stream would have given them.
struct LineSource {
    FILE *stream = nullptr;
    const char *text = nullptr;
    size_t size = 0;
    size_t at = 0;
    int32_t stopped_at = 0;   // the text's line where a second Ctrl-C stopped the loop
};

// Reads one line of at most LINE_READ_SIZE - 1 bytes (its line feed included) into the line
// buffer. An interrupted read is taken up again without losing what was read already. A file being
// loaded that keeps the read waiting (a FIFO whose writer is silent) is waited on only while no
// Ctrl-C is pending; the session's own input waits for its line until the session is ending.
ReadResult read_line(LineSource &source, size_t *length)
{
    if (source.stream == nullptr) {
        if (source.at >= source.size)
            return ReadResult::End;
        const char *from = source.text + source.at;
        size_t n = std::min(source.size - source.at, static_cast<size_t>(LINE_READ_SIZE - 1));
        if (const void *lf = std::memchr(from, '\n', n))
            n = static_cast<size_t>(static_cast<const char *>(lf) - from) + 1;
        std::memcpy(bic->line, from, n);
        bic->line[n] = '\0';
        source.at += n;
        *length = n;
        return ReadResult::Line;
    }
    FILE *stream = source.stream;
    clearerr(stream);
    const bool loading = stream != bic->in.stream;
    switch (u_read_line_lf(stream, bic->line, LINE_READ_SIZE, length, loading ? break_pending : session_ending,
                           nullptr)) {
    case U_LINE_READ:
        return ReadResult::Line;
    case U_LINE_END:
        return ReadResult::End;
    case U_LINE_STOPPED:
        return ReadResult::Stopped;
    default:
        return ReadResult::Failed;
    }
}

// Throws away the rest of an over-long line, its line feed included. A Ctrl-C ends it: the rest
// of an endless source (a device) never comes.
void skip_rest_of_line(LineSource &source)
{
    if (source.stream == nullptr) {
        const void *lf = std::memchr(source.text + source.at, '\n', source.size - source.at);
        source.at = lf != nullptr ? static_cast<size_t>(static_cast<const char *>(lf) - source.text) + 1 : source.size;
        return;
    }
    u_skip_line(source.stream, break_pending, nullptr);
}

// The console's own output lost its reader while a message, the prompt or a listing was written to
// it (they are written without the print statement's check): the session ends as at a print.
void end_if_output_gone()
{
    FILE *out = bic->out.stream;
    if (out != nullptr && std::ferror(out) && pl_end_signal_pending() == 0 && pl_stream_reader_gone(out))
        pl_end_session(SIGPIPE);
}

void write_prompt()
{
    ReplEndLine(&bic->out);
    if (bic->out.stream != nullptr) {
        HeldText(&bic->out, (std::string(TINKRA_PROGRAM_NAME) + "> ").c_str(), OnStop::Say);
        end_if_output_gone();
    }
    if (bic->log.stream != nullptr) {
        ReplEndLine(&bic->log);
        ReplWriteLog((std::string(TINKRA_PROGRAM_NAME) + "> ").c_str());
    }
}

// A "!" line: at the terminal through the shell (an empty command starts an interactive shell);
// from a file through the library's command runner, reporting a failure.
void shell_escape(const char *rest)
{
    bic->provenance |= PROV_NOT_PROGRAM;
    std::string command(rest);  // a whole line fits: the command is never cut
    u_str_trim(command.data());
    command.resize(std::strlen(command.c_str()));
    // What was written so far comes before the command's own output. A write there that the user's
    // second Ctrl-C or the session's end stopped stops the escape with it: its command never starts.
    const bool written = HeldFlushEvery(OnStop::Say);
    if (pl_end_signal_pending() != 0)
        return;
    if (!written) {
        if (bic->interactive)
            ClearBreakCount();   // the Ctrl-Cs were the escape's, as a command's are
        return;
    }
    if (bic->interactive) {
        int exit_code = 0;
        if (command.empty()) {
            const char *shell = std::getenv("SHELL");
            if (shell == nullptr || shell[0] == '\0')
                shell = "/bin/sh";
            const int not_started = pl_run_program({shell}, true, &exit_code);
            if (not_started != 0)
                CompileError("Cannot run the shell '%s': %s", shell, std::strerror(not_started));
            ReportChildEndedAtBreak(shell);
        } else {
            pl_run_shell(command.c_str(), &exit_code);
            ReportChildEndedAtBreak(command.c_str());
        }
        // The Ctrl-Cs were the command's: the prompt that follows is the only one.
        ClearBreakCount();
        return;
    }
    if (command.empty())
        return;
    const int failed = u_run_command(command.c_str(), 0);
    ReportChildEndedAtBreak(command.c_str());
    if (failed != 0)
        ReplPrintf("\nShell escape '!%s' failed\n", command.c_str());
}

// Blanks out the control bytes of a typed line (tab and form feed stay). Bytes of 128 and above
// stay: a typed line keeps its UTF-8 text, as a program file does.
void blank_control_bytes(size_t length)
{
    for (size_t i = 0; i < length && i < static_cast<size_t>(LINE_TOO_LONG_POS); ++i) {
        auto c = static_cast<unsigned char>(bic->line[i]);
        if (c == '\n')
            break;
        if (c < 32 && c != '\t' && c != '\f')
            bic->line[i] = ' ';
    }
}

// Memory held back while lines are parsed (PARSE_RESERVE_BYTES): a line that cannot be parsed for want
// of memory lets it go, so that the next line (a `clear`, a `print`) still has room to run; a line that
// parses takes it back. Never taken again once the session's end let it go.
void *g_parse_reserve = nullptr;
bool g_reserve_ended = false;

void take_parse_reserve()
{
    if (g_parse_reserve == nullptr && !g_reserve_ended)
        g_parse_reserve = std::malloc(PARSE_RESERVE_BYTES);
}

void let_parse_reserve_go()
{
    std::free(g_parse_reserve);
    g_parse_reserve = nullptr;
}

// A line that stores (or deletes) a program line: its first character past blanks is a digit, or it
// is led by a tab, which numbers it past the last line.
bool program_line(const char *line)
{
    if (IsAutoNumberLine(line))
        return true;
    while (*line == ' ' || *line == '\t')
        ++line;
    return *line >= '0' && *line <= '9';
}

// Parses the line. A parse abandoned by an exception frees the nodes it had made that nothing holds
// yet (the parser's own stack is lost with it), and the exception goes on.
void parse_line()
{
    const ParseNodes open = OpenParseNodes();
    try {
        yyparse();
    } catch (...) {
        FreeParseNodes(open);
        throw;
    }
    KeepParseNodes(open);
}

void parse_and_run()
{
    bic->lineEchoed = 0;
    bic->lexPos = bic->line;
    bic->firstToken = 1;
    bic->internLiterals = 1;
    if (bic->immediateTree != nullptr) {
        TreeNode *old = bic->immediateTree;
        bic->immediateTree = nullptr;
        FreeTree(old);
    }
    // A numbered line of a program's text is stored by its parse.
    const bool stores = bic->programText && program_line(bic->line);
    try {
        parse_line();
        if (bic->immediateTree != nullptr) {
            ExecImmediate();
            bic->line[0] = '\0';
        }
    } catch (const BasicUnwind &) {
        // The error has been reported; the next line starts afresh.
    } catch (const std::bad_alloc &) {
        // The line could not be parsed for want of memory: what it built is released, and the
        // session goes on with the next line, which gets the memory held back for it. A program's
        // line left unstored refuses the load that reads it.
        if (stores && bic->refusedLine == 0) {
            bic->refusedLine = bic->inputLine;
            bic->refusedListing = 0;
        }
        let_parse_reserve_go();
        ReportError(BE_ALLOC, "Out of memory");
        return;
    }
    take_parse_reserve();
}

// The offset added to the line numbers of a loadsub file: past the last line of the workspace.
int32_t loadsub_offset(int32_t index)
{
    if (index <= 0 || WorkspaceLines() == 0)
        return 0;
    int64_t last = LastLineNumber();
    int64_t offset = (last / 1000) * 1000 + 1000;
    return offset > MAX_LINE_NUM ? MAX_LINE_NUM : static_cast<int32_t>(offset);
}

// What a nested loop (a file loaded by a command of the outer line) must give back to the outer
// line when it ends: the outer line is still being parsed.
struct OuterLineState {
    char line[LINE_BUF_SIZE];
    ptrdiff_t lexOffset;
    uint8_t lineEchoed;
    uint8_t internLiterals;
    uint8_t firstToken;
    TreeNode *immediateTree;
    uint32_t errorFlag;
    int32_t lineOffset;
    int32_t fileIndex;
    int32_t inputLine;
    uint8_t programText;
    uint8_t errorsUnsaid;
};

void save_outer(OuterLineState *s)
{
    std::memcpy(s->line, bic->line, sizeof s->line);
    s->lexOffset = bic->lexPos != nullptr ? bic->lexPos - bic->line : -1;
    s->lineEchoed = bic->lineEchoed;
    s->internLiterals = bic->internLiterals;
    s->firstToken = bic->firstToken;
    s->immediateTree = bic->immediateTree;
    s->errorFlag = bic->errorFlag;
    s->lineOffset = bic->lineOffset;
    s->fileIndex = bic->fileIndex;
    s->inputLine = bic->inputLine;
    s->programText = bic->programText;
    s->errorsUnsaid = bic->errorsUnsaid;
    bic->immediateTree = nullptr;
}

void restore_outer(const OuterLineState *s)
{
    if (bic->immediateTree != nullptr) {
        TreeNode *left = bic->immediateTree;
        bic->immediateTree = nullptr;
        FreeTree(left);
    }
    std::memcpy(bic->line, s->line, sizeof s->line);
    bic->lexPos = s->lexOffset >= 0 ? bic->line + s->lexOffset : nullptr;
    bic->lineEchoed = s->lineEchoed;
    bic->internLiterals = s->internLiterals;
    bic->firstToken = s->firstToken;
    bic->immediateTree = s->immediateTree;
    bic->errorFlag = s->errorFlag;
    bic->lineOffset = s->lineOffset;
    bic->fileIndex = s->fileIndex;
    bic->inputLine = s->inputLine;
    bic->programText = s->programText;
    bic->errorsUnsaid = s->errorsUnsaid;
}

int run_loop(LineSource &source, int32_t index, int prompt)
{
    FILE *stream = source.stream;
    const bool terminal = stream != nullptr && pl_is_terminal(stream);
    const int32_t offset = loadsub_offset(index);
    int32_t lines_read = 0;
    int errors = 0;
    bool stopped_running = false;   // a Ctrl-C came while a program's text was fed
    bool past_errors = false;       // a program's text past too many errors: stored, not run, not reported

    for (;;) {
        // `quit`, or the end a signal or the loss of the session's output asked for.
        if (bic->quitRequested || pl_end_signal_pending() != 0)
            return errors;
        const uint32_t saved_provenance = bic->provenance;

        // The origin and offset of this loop, set again for every line (a nested load changes them).
        bic->lineOffset = offset;
        bic->fileIndex = index;
        bic->inputLine = lines_read;
        bic->programText = stream == nullptr ? 1 : 0;
        bic->errorsUnsaid = past_errors ? 1 : 0;

        size_t length = 0;
        for (;;) {
            if (pl_end_signal_pending() != 0)
                return errors;
            if (prompt) {
                write_prompt();
                bic->fileIndex = ORIGIN_TYPED;
                bic->inputLine = 0;
                lines_read = 0;
            }
            bic->errorFlag = 0;
            bic->line[LINE_TOO_LONG_POS] = '\0';
            // A Ctrl-C at the prompt: the terminal drops the line typed so far, and the console
            // gives a new prompt on a new line, as a shell does. A break that wakes the prompt is
            // first asked whether it is the session's end (whose break no clear takes away).
            if (terminal && prompt && !pl_wait_input_or_break(stream)) {
                if (pl_end_signal_pending() != 0)
                    return errors;
                ClearBreakCount();
                ReplPrintf("\n");
                continue;
            }
            ReadResult result = read_line(source, &length);
            if (result == ReadResult::Failed)
                return errors;
            if (result == ReadResult::Stopped && pl_end_signal_pending() != 0)
                return errors;   // the session is ending
            if (result == ReadResult::Stopped) {
                ReportPendingBreak();   // a file being loaded stops at a Ctrl-C
                return errors + 1;
            }
            if (result == ReadResult::Line && static_cast<unsigned char>(bic->line[0]) != kCtrlZ)
                break;
            if (!terminal)
                return errors;
            // A terminal that has hung up (closed, SIGHUP ignored) gives nothing but the end of input,
            // read after read: the session ends as at the end of input on a pipe.
            if (pl_terminal_hung_up(stream))
                return errors;
            ReplPrintf("\n");  // end of input never ends a session at the terminal
        }

        // More than LINE_TOO_LONG_POS characters before the line feed (judged by the length read,
        // so that a zero byte in the line cannot hide it).
        const bool too_long = length > static_cast<size_t>(LINE_TOO_LONG_POS) && bic->line[LINE_TOO_LONG_POS] != '\n';
        if (bic->line[length - 1] != '\n') {
            bic->line[length++] = '\n';
            bic->line[length] = '\0';
        }
        if (index >= 0)
            bic->inputLine = ++lines_read;
        // The line as read, its line feed included; the session's own `quit` is echoed once the
        // instrument is off when the log waits on a reader.
        ReplEchoLine(bic->line, length, stream == bic->in.stream && bic->loopDepth == 1 && LineIsQuit(bic->line));
        // A file being loaded stops at a Ctrl-C; the session's own input only drops it. A program's text
        // read whole is still stored whole at one Ctrl-C: only what it runs at once (its unnumbered
        // lines, shell escapes) stops, so that no program is left with its later lines missing. The
        // second Ctrl-C stops everything at once, the load too, at the line the loop says.
        if (stream == nullptr && GetBreakCount() == 1) {
            ReportPendingBreak();
            stopped_running = true;
            ++errors;
        } else if (stream != bic->in.stream && ReportPendingBreak()) {
            source.stopped_at = stream == nullptr ? lines_read : 0;
            return errors + 1;
        }
        ClearBreakCount();
        if ((stopped_running || past_errors) && !program_line(bic->line))
            continue;

        if (too_long) {
            ReplPrintf("\nInput line too long!\n");
            skip_rest_of_line(source);
            continue;
        }
        if (bic->line[0] == '!') {
            try {
                shell_escape(bic->line + 1);
            } catch (const std::bad_alloc &) {
                // The command could not be started (or its end said) for want of memory.
                ReportError(BE_ALLOC, "Out of memory");
            }
        } else if (bic->line[0] == '#') {
            bic->provenance |= PROV_NOT_PROGRAM;
        } else {
            if (terminal)
                blank_control_bytes(length);
            parse_and_run();
        }

        // The echo, the prompt and messages went to the log file and printer outside any
        // statement: a write that failed there is reported now.
        ReportFailedWrites();
        end_if_output_gone();
        // A program's line that could not be stored: the load refuses the whole text, and nothing
        // after that line is read or run.
        if (stream == nullptr && bic->refusedLine != 0)
            return errors + 1;
        if (bic->errorFlag && !past_errors) {
            ++errors;
            if (!terminal && errors >= kMaxErrorLines) {
                ReplPrintf("\nToo many errors!\n");
                if (stream != nullptr)
                    return errors;
                // A program's text is stored whole all the same, as at a Ctrl-C: its later lines that do
                // not parse are kept to stop the run, unreported, and the lines it would run at once are
                // not run, so that no run finds the program with its later lines missing.
                CompileError("'%s', its line %d: no more errors are reported; the lines after it are stored, "
                             "not run.",
                             OriginFileName(index), lines_read);
                past_errors = true;
            }
        }
        if (terminal && bic->provenance <= PROV_NOT_PROGRAM)
            bic->provenance = saved_provenance;
    }
}

}  // namespace

void ReleaseParseReserve()
{
    g_reserve_ended = true;
    let_parse_reserve_go();
}

namespace {

int run_nested(LineSource &source, int32_t index, int prompt)
{
    take_parse_reserve();
    // The outer line (the command that loads this stream, if any) survives the nested loop.
    auto *outer = static_cast<OuterLineState *>(std::malloc(sizeof(OuterLineState)));
    if (outer == nullptr) {
        if (source.stream == nullptr)
            throw std::bad_alloc();   // a program's text: its load is refused whole, for want of memory
        CompileError("Out of memory");
        return 1;
    }
    save_outer(outer);
    ++bic->loopDepth;
    // Put back however the loop ends.
    struct PutBack {
        OuterLineState *outer;
        ~PutBack()
        {
            --bic->loopDepth;
            restore_outer(outer);
            std::free(outer);
        }
    } put_back{outer};
    return run_loop(source, index, prompt);
}

}  // namespace

int ReadEvalLoop(FILE *stream, int32_t index, int prompt)
{
    LineSource source;
    source.stream = stream;
    return run_nested(source, index, prompt);
}

int ReadEvalText(const char *text, size_t size, int32_t index, int32_t *stopped_at)
{
    LineSource source;
    source.text = text;
    source.size = size;
    const int errors = run_nested(source, index, 0);
    if (stopped_at != nullptr)
        *stopped_at = source.stopped_at;
    return errors;
}
