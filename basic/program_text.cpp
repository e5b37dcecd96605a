// Reading a program file whole, before the workspace changes.
#include "basic/program_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/compile_error.h"
#include "basic/repl_io.h"
#include "basic/run.h"
#include "core/text_line.h"
#include "platform/end_signal.h"
#include "platform/file_open.h"
#include "platform/input_ready.h"

namespace {

constexpr unsigned char kCtrlZ = 26;

bool stop_reading(void *)
{
    return GetBreakCount() != 0 || pl_end_signal_pending() != 0;
}

// A refused read: the session's end says nothing more; a Ctrl-C is said, then where the read stopped.
void say_stopped(const char *name, int32_t number)
{
    if (pl_end_signal_pending() != 0)
        return;
    ReportPendingBreak();
    CompileError("Cannot load '%s': stopped at its line %d; the workspace is left as it was.", name, number);
}

enum class Padding { Yes, No, Stopped };

// Whether the NUL byte at `from` in the line (of `length` bytes) begins what only pads the file's end:
// the rest of the line and of the file are NUL bytes. Read to the end of the file to tell (asking the
// user's stop as it goes); only a regular file has such an end.
Padding pads_the_end(FILE *file, const char *from, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (from[i] != '\0')
            return Padding::No;
    }
    if (pl_regular_within(file) != 0)
        return Padding::No;
    for (uint64_t read = 0;; ++read) {
        if (read % (uint64_t(1) << 16) == 0 && stop_reading(nullptr))
            return Padding::Stopped;
        const int c = std::getc(file);
        if (c == EOF)
            return std::ferror(file) ? Padding::No : Padding::Yes;
        if (c != '\0')
            return Padding::No;
    }
}

}  // namespace

int64_t ProgramFileSize(FILE *file)
{
    if (pl_regular_within(file) != 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    std::rewind(file);
    return size;
}

bool ReadProgramText(FILE *file, const char *name, int64_t size_opened, std::string &text)
{
    // A FIFO that no writer has opened yet reads as an empty file at once: it would load an empty
    // program in place of the workspace's, which is not what its writer-to-be holds.
    if (pl_fifo_awaits_writer(file)) {
        CompileError("Cannot load '%s': no program has opened it to write yet; the workspace is left as it was.",
                     name);
        return false;
    }
    // A regular file's size is known: the text takes its block once (a FIFO or device grows it, and
    // so does a file larger than a program is likely to be, whose first line may refuse it), and a read
    // that ends before it has met a file cut short meanwhile.
    constexpr int64_t kReserveAtMost = int64_t(256) << 20;
    if (size_opened > 0)
        text.reserve(static_cast<size_t>(std::min(size_opened, kReserveAtMost)));
    std::clearerr(file);
    char line[LINE_READ_SIZE];
    for (int32_t number = 1;; ++number) {
        size_t length = 0;
        u_line_status_t read = u_read_line_lf(file, line, sizeof line, &length, stop_reading, nullptr);
        const int read_error = errno;
        // A read that fails part-way through a line gives what it read: that line is the one not read.
        if (read == U_LINE_READ && line[length - 1] != '\n' && std::ferror(file))
            read = U_LINE_FAILED;
        // A regular file never keeps a read waiting: the Ctrl-C is asked at every line too.
        if (read == U_LINE_STOPPED || stop_reading(nullptr)) {
            say_stopped(name, number);
            return false;
        }
        if (read == U_LINE_END) {
            const int64_t reached = size_opened > 0 ? std::ftell(file) : -1;
            if (reached >= 0 && reached < size_opened) {
                CompileError("Cannot load '%s': it ended at byte %lld of the %lld it had when opened (it was cut short "
                             "while it was read); the workspace is left as it was.",
                             name, static_cast<long long>(reached), static_cast<long long>(size_opened));
                return false;
            }
            return true;
        }
        if (read == U_LINE_FAILED) {
            CompileError("Cannot load '%s': its line %d cannot be read (%s); the workspace is left as it was.", name,
                         number, std::strerror(read_error));
            return false;
        }
        if (static_cast<unsigned char>(line[0]) == kCtrlZ)
            return true;
        if (const void *nul = std::memchr(line, '\0', length)) {
            const size_t at = static_cast<size_t>(static_cast<const char *>(nul) - line);
            const Padding padding = pads_the_end(file, line + at, length - at);
            if (padding == Padding::Stopped) {
                say_stopped(name, number);
                return false;
            }
            if (padding == Padding::Yes) {
                text.append(line, at);   // a last line before the padding, without its line feed
                return true;
            }
        }
        if (length > static_cast<size_t>(LINE_TOO_LONG_POS) && line[LINE_TOO_LONG_POS] != '\n') {
            ReplPrintf("\nInput line too long!\n");
            CompileError("Cannot load '%s': its line %d is longer than %d characters; the workspace is left as it was.",
                         name, number, LINE_TOO_LONG_POS);
            return false;
        }
        if (const void *nul = std::memchr(line, '\0', length)) {
            CompileError("Cannot load '%s': its line %d holds a NUL byte at character %d; the workspace is left as "
                         "it was.",
                         name, number, static_cast<int>(static_cast<const char *>(nul) - line + 1));
            return false;
        }
        text.append(line, length);
    }
}
