// The console linked with a seam for the tests of a session's end, for a moment nothing a user types
// can bring about on demand: a statement that never stops. `dim stuck(555, 55)` (its block of
// kStuckCount elements) never returns and looks at no break, as a statement that never looks up would.
// Nothing else changes: every other allocation is the C library's (or the sanitizer's).
#include <poll.h>

#include <cstddef>

// The sanitizer's allocation call when the program carries it (this file itself is built without it:
// it runs before the sanitizer has set up its shadow memory), else the C library's.
extern "C" {
void *__interceptor_calloc(size_t count, size_t size) __attribute__((weak));
void *__libc_calloc(size_t count, size_t size);
}

namespace {

constexpr size_t kStuckCount = 555 * 55;

[[noreturn]] void never_return()
{
    for (;;)
        poll(nullptr, 0, 1000);
}

}  // namespace

extern "C" void *calloc(size_t count, size_t size)
{
    if (count == kStuckCount)
        never_return();
    return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}
