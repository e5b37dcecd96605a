// Reading lines of a text stream: LF and CR LF line ends alike, a file's lines within its format's longest.
#include "core/text_line.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "platform/input_ready.h"

namespace {

// Characters a line reader takes between two questions of the user's stop.
constexpr uint64_t kAskEvery = 64 * 1024;

bool abort_asked(void *)
{
    return u_abort_requested() != 0;
}

// The next character; a read interrupted by a signal is taken up again.
int next_char(FILE *f)
{
    for (;;) {
        int c = std::getc(f);
        if (c != EOF || !std::ferror(f) || errno != EINTR)
            return c;
        std::clearerr(f);
    }
}

// Waits until the stream can give a character (or its end), asking stop between slices; false when
// stop answered true. Without stop it never waits.
bool await_char(FILE *f, bool (*stop)(void *arg), void *arg)
{
    if (stop == nullptr)
        return true;
    while (!pl_stream_ready(f, U_LINE_WAIT_SLICE_MS)) {
        if (stop(arg))
            return false;
    }
    return true;
}

// After a CR: a LF that follows makes the pair one LF; anything else is left for the next read.
int fold_cr(FILE *f)
{
    int after = next_char(f);
    if (after == '\n')
        return '\n';
    if (after != EOF)
        std::ungetc(after, f);
    return '\r';
}

// At the start of a file: drops a UTF-8 byte-order mark; what only begins like one goes to the
// line (its bytes counted). False when the user's stop came while waiting.
bool skip_byte_order_mark(u_line_reader_t *r, size_t *count)
{
    static const unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
    for (size_t i = 0; i < sizeof kMark; ++i) {
        if (!await_char(r->f, abort_asked, nullptr))
            return false;
        const int c = next_char(r->f);
        if (c == kMark[i])
            continue;
        if (c != EOF)
            std::ungetc(c, r->f);
        r->text.append(reinterpret_cast<const char *>(kMark), i);
        *count += i;
        return true;
    }
    return true;
}

}  // namespace

std::string u_open_refusal(int err, int64_t max_bytes)
{
    if (err == EINVAL)
        return "it is no regular file (a FIFO or a device is never read)";
    if (err == EFBIG) {
        char text[96];
        std::snprintf(text, sizeof text, "it is larger than %lld bytes", static_cast<long long>(max_bytes));
        return text;
    }
    return std::strerror(err);
}

bool u_say_open_refusal(const char *path, int err, int64_t max_bytes)
{
    if (err != EINVAL && err != EFBIG)
        return false;
    u_print_hook("Not reading \"%s\": %s\n", path != nullptr ? path : "", u_open_refusal(err, max_bytes).c_str());
    return true;
}

int32_t u_open_status(int err, int32_t cannot_open)
{
    return err == ENOMEM ? ERR_NO_MEM : cannot_open;
}

void u_line_begin(u_line_reader_t *r, FILE *f, size_t longest)
{
    r->f = f;
    r->longest = longest > 0 ? longest : 1;
    r->number = 0;
    r->text.clear();
    r->text.reserve(r->longest);   // the most a line can hold: the text never grows past it
    r->ended = false;
    r->unasked = kAskEvery;        // the first line asks
    r->at_start = true;
}

u_line_next_t u_line_next(u_line_reader_t *r)
{
    r->text.clear();
    r->ended = false;
    if (r->unasked >= kAskEvery) {
        r->unasked = 0;
        if (u_abort_requested() != 0)
            return U_NEXT_STOPPED;
    }
    size_t count = 0;   // characters of the line, its line feed counted
    if (r->at_start) {
        r->at_start = false;
        if (r->number == 0 && !skip_byte_order_mark(r, &count))
            return U_NEXT_STOPPED;
    }
    for (;;) {
        if (!await_char(r->f, abort_asked, nullptr))
            return U_NEXT_STOPPED;
        int c = next_char(r->f);
        if (c == EOF) {
            if (std::ferror(r->f))
                return U_NEXT_FAILED;
            if (count == 0)
                return U_NEXT_END;
            ++r->number;
            return U_NEXT_LINE;
        }
        if (c == '\r') {
            if (!await_char(r->f, abort_asked, nullptr))
                return U_NEXT_STOPPED;
            c = fold_cr(r->f);
        }
        ++count;
        ++r->unasked;
        if (count > r->longest) {
            ++r->number;
            r->text.clear();
            return U_NEXT_TOO_LONG;
        }
        if (c == '\n') {
            ++r->number;
            r->ended = true;
            return U_NEXT_LINE;
        }
        r->text.push_back(static_cast<char>(c));
    }
}

bool u_read_line(FILE *f, char *buf, size_t size, bool *too_long)
{
    if (too_long)
        *too_long = false;
    if (std::fgets(buf, size > INT_MAX ? INT_MAX : int(size), f) == nullptr)
        return false;
    size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') {
        buf[--n] = '\0';
    } else if (!std::feof(f)) {
        if (too_long)
            *too_long = true;
        u_skip_line(f, abort_asked, nullptr);
    }
    if (n > 0 && buf[n - 1] == '\r')
        buf[--n] = '\0';
    return true;
}

u_line_status_t u_read_line_lf(FILE *f, char *buf, size_t size, size_t *length, bool (*stop)(void *arg), void *arg)
{
    size_t n = 0;
    while (n + 1 < size) {
        if (!await_char(f, stop, arg)) {
            buf[0] = '\0';
            *length = 0;
            return U_LINE_STOPPED;
        }
        int c = next_char(f);
        if (c == EOF) {
            if (std::ferror(f) && n == 0) {
                buf[0] = '\0';
                *length = 0;
                return U_LINE_FAILED;
            }
            break;
        }
        if (c == '\r') {
            if (!await_char(f, stop, arg)) {
                buf[0] = '\0';
                *length = 0;
                return U_LINE_STOPPED;
            }
            c = fold_cr(f);
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buf[n] = '\0';
    *length = n;
    return n == 0 ? U_LINE_END : U_LINE_READ;
}

void u_skip_line(FILE *f, bool (*stop)(void *arg), void *arg)
{
    for (;;) {
        // Asked before each character, and while a silent writer (a FIFO, a device) keeps the rest
        // of the line back, so that a stop never waits for a line end that does not come.
        if (stop != nullptr && (stop(arg) || !await_char(f, stop, arg)))
            return;
        int c = next_char(f);
        if (c == '\n' || c == EOF)
            return;
    }
}

void u_drop_cr_before_lf(std::string &text)
{
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
}
