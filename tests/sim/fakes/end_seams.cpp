// The console linked with two seams for the tests of a session's end, for moments nothing a user types
// can bring about on demand:
// - a statement that never stops: `dim stuck(555, 55)` (its block of kStuckCount elements) never
//   returns and looks at no break, as a statement that never looks up would;
// - two Ctrl-Cs typed just as a file is written out: with TINKRA_CTRL_C_AT_FLUSH naming a file, the
//   first flush of a stream on that file gets two SIGINTs before it writes;
// - a stream written out after its close, which the C library cannot see (nor the sanitizer, which
//   does not look inside it): a try of a stream's lock (the forced end's write-out of the streams it
//   keeps) on a stream that is no longer open says so on standard error and touches nothing.
// Nothing else changes: every other allocation and flush is the C library's (or the sanitizer's).
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// The sanitizer's allocation call when the program carries it (this file itself is built without it:
// it runs before the sanitizer has set up its shadow memory), else the C library's; and the C
// library's own flush.
extern "C" {
void *__interceptor_calloc(size_t count, size_t size) __attribute__((weak));
void *__libc_calloc(size_t count, size_t size);
int _IO_fflush(FILE *stream);
// The C library's own lock try, and the lock of its list of the open streams (each linked by _chain
// from its opening to its close; the list's head is looked up, not linked to: a program's copy of it
// would not follow the library's own changes).
int _IO_ftrylockfile(FILE *stream);
void _IO_list_lock();
void _IO_list_unlock();
}

namespace {

constexpr size_t kStuckCount = 555 * 55;

[[noreturn]] void never_return()
{
    for (;;)
        poll(nullptr, 0, 1000);
}

std::atomic<bool> g_ctrl_c_given{false};

// Whether the stream writes the file TINKRA_CTRL_C_AT_FLUSH names.
bool the_file(FILE *stream)
{
    const char *path = std::getenv("TINKRA_CTRL_C_AT_FLUSH");
    struct stat named {}, written {};
    return path != nullptr && stat(path, &named) == 0 && fstat(fileno(stream), &written) == 0 &&
           named.st_dev == written.st_dev && named.st_ino == written.st_ino;
}

// Whether the stream is one the C library has open.
bool open_now(FILE *stream)
{
    static FILE **const list = static_cast<FILE **>(dlsym(RTLD_DEFAULT, "_IO_list_all"));
    if (list == nullptr)
        return true;   // nothing to tell by
    _IO_list_lock();
    bool found = false;
    for (FILE *f = *list; f != nullptr && !found; f = f->_chain)
        found = f == stream;
    _IO_list_unlock();
    return found;
}

}  // namespace

extern "C" int ftrylockfile(FILE *stream)
{
    if (!open_now(stream)) {
        static const char said[] = "end seams: a stream the console had closed was written out\n";
        (void)!write(STDERR_FILENO, said, sizeof said - 1);
        return 1;   // as if another thread held it: the write-out passes it over
    }
    return _IO_ftrylockfile(stream);
}

extern "C" void *calloc(size_t count, size_t size)
{
    if (count == kStuckCount)
        never_return();
    return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

extern "C" int fflush(FILE *stream)
{
    if (stream != nullptr && !g_ctrl_c_given.load() && the_file(stream) && !g_ctrl_c_given.exchange(true)) {
        std::raise(SIGINT);
        std::raise(SIGINT);
    }
    return _IO_fflush(stream);
}
