// Default host hooks and the printing helpers that write through them.
#include "core/hooks.h"

#include <cstdarg>
#include <cstdlib>

#include "core/err.h"

namespace {

int no_abort(void *) { return 0; }
int no_key() { return 0; }
void no_yield() {}

// Each thread has its own mark, starting false, so a thread that marks itself leaves the answer of
// the others unchanged.
thread_local bool abort_ignored = false;

int vprint_flush(FILE *stream, const char *format, va_list args)
{
    int n = std::vfprintf(stream, format, args);
    // Flushed at every message, so the text leaves the stream's buffer even without a newline. The
    // result is the count from vfprintf; that of the flush is not reported.
    std::fflush(stream);
    return n;
}

}  // namespace

u_print_fn u_print_hook = print_stderr;
u_print_fn u_stdout_hook = print_stdout;
u_abort_fn u_abort_hook = no_abort;
u_key_fn u_key_hook = no_key;
u_yield_fn u_yield_hook = no_yield;

// The four belong together: a block from one allocator must not reach the realloc or free of
// another.
void *(*u_malloc_hook)(size_t) = std::malloc;
void *(*u_realloc_hook)(void *, size_t) = std::realloc;
void *(*u_calloc_hook)(size_t, size_t) = std::calloc;
void (*u_free_hook)(void *) = std::free;

int u_abort_requested()
{
    // On a marked thread the hook is not even called.
    return abort_ignored ? 0 : u_abort_hook(nullptr);
}

bool u_abort_ignore_on_this_thread(bool ignore)
{
    const bool before = abort_ignored;
    abort_ignored = ignore;
    return before;
}

int32_t u_abort_after(int32_t status)
{
    // An earlier failure wins over a stop request, so its code is not lost.
    if (status != NO_ERROR)
        return status;
    return u_abort_requested() != 0 ? ERR_WEXHAVEN_ABORTED : NO_ERROR;
}

int print_stderr(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vprint_flush(stderr, format, args);
    va_end(args);
    return n;
}

int print_stdout(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vprint_flush(stdout, format, args);
    va_end(args);
    return n;
}

int fprint_flush(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vprint_flush(stream, format, args);
    va_end(args);
    return n;
}

FILE *print_hook_stream()
{
    // Compared by address: a host function that merely calls print_stdout gives null.
    if (u_print_hook == print_stdout)
        return stdout;
    if (u_print_hook == print_stderr)
        return stderr;
    return nullptr;
}
