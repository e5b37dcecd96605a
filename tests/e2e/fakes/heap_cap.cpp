// The console linked with a ceiling on its heap, as a process memory limit (`ulimit -v`) sets one:
// past the ceiling malloc, calloc and realloc answer null and operator new throws std::bad_alloc. A
// memory limit of the process itself cannot be used under the address sanitizer (its shadow reserves
// terabytes of address space, and its operator new ends the process instead of throwing), so the
// ceiling is kept here, in the allocation calls the program makes.
//
// The ceiling is set by the session itself, where the test wants memory to run out: once the BASIC
// array `dim full(777, 77)` (its block of kArmCount elements) is made, the heap may hold only
// TINKRA_HEAP_ROOM_KB kilobytes more than it holds then, as if arrays had filled it. With
// TINKRA_HEAP_ROOM_STAYS set, memory the program gives back makes no more room (others take it at once,
// as other programs under one limit would) until that array itself is let go, which lifts the ceiling.
// With TINKRA_HEAP_RESERVE_STAYS set too, the block the read-eval loop holds back for the parser
// (PARSE_RESERVE_BYTES, below the size the C library maps on its own) stays the program's when given
// back, as a freed block of the heap does: its room is the program's next allocations'.
//
// With TINKRA_HEAP_REFUSE_AT=n instead, that array sets no ceiling: of the requests the session's own
// thread makes after it, the n-th (counted from 0) is refused, that one only, wherever in a statement it
// falls; memory running out at one chosen step, the steps before and after it having theirs. With
// TINKRA_HEAP_REFUSE_THROWING set too, only the requests that throw std::bad_alloc when refused
// (operator new: the C++ containers and strings) are counted, and one of them is refused. The array let
// go (`dim full(1)`) ends the count: no request after it is refused, and standard error gets
// "heap_cap: <count> requests\n", how many were counted, so that a test knows the steps between the
// array's making and its end, each of which it may have refused in turn.
//
// With TINKRA_HEAP_REFUSE_OTHERS set instead, that array sets no ceiling for the session's own thread
// and leaves no room at all to every other thread (the library's, the world's), until the array itself
// is let go: the process's memory run out under the threads that work beside the user's statements.
//
// The ceiling is the program's: the sanitizer's runtime, which asks the C library for a new thread's
// attributes (pthread_getattr_np, whose answer takes a few bytes of the heap) before the thread runs
// and takes that call's failure for its own broken state, is kept clear of it. Under a process memory
// limit the same few bytes are still there when nothing the program asks for is.
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "basic/bic.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// The sanitizer's allocation calls when the program carries it (this file itself is built without it:
// it runs before the sanitizer has set up its shadow memory), else the C library's.
extern "C" {
size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
void *__interceptor_malloc(size_t size) __attribute__((weak));
void *__interceptor_calloc(size_t count, size_t size) __attribute__((weak));
void *__interceptor_realloc(void *block, size_t size) __attribute__((weak));
void __interceptor_free(void *block) __attribute__((weak));
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
}

namespace {

constexpr size_t kArmCount = 777 * 77;

// No ceiling until the session asks for one.
std::atomic<size_t> g_cap{SIZE_MAX};
// The calling thread is inside a call of the C library's the sanitizer's runtime makes for itself.
thread_local bool t_runtime_call = false;
// The room the ceiling left, and the array that set it, when memory given back makes no more room.
std::atomic<size_t> g_room_stays{0};
std::atomic<void *> g_arm_block{nullptr};
// The session thread's request refused (TINKRA_HEAP_REFUSE_AT; -1: none), and its requests so far; and
// whether every thread but the session's is refused (TINKRA_HEAP_REFUSE_OTHERS), until g_arm_block goes.
// Plain variables read with the compiler's atomic built-ins: an inline member function of std::atomic
// may be the instance of a file built with the sanitizer, which must not run before it is set up.
long g_refuse_at = -1;
long g_session_requests = 0;
bool g_refuse_throwing = false;
bool g_refuse_others = false;
// The calling thread asks through operator new (a refusal throws).
thread_local bool t_throwing = false;

long relaxed(const long &v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }
bool relaxed(const bool &v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }
void set_relaxed(long &v, long to) { __atomic_store_n(&v, to, __ATOMIC_RELAXED); }
void set_relaxed(bool &v, bool to) { __atomic_store_n(&v, to, __ATOMIC_RELAXED); }

// The parse reserve's block while it is held, and the room it left given back, when that room stays
// the program's (TINKRA_HEAP_RESERVE_STAYS); plain variables as above.
bool g_reserve_stays = false;
void *g_reserve_block = nullptr;
size_t g_reserve_room = 0;

// Asked at every call: allocations come before this file's own initialisation.
bool sanitized()
{
    return __interceptor_malloc != nullptr;
}

size_t in_use()
{
    if (sanitized())
        return __sanitizer_get_current_allocated_bytes();
    // The blocks the C library maps on its own count too: a freed one raises its mapping threshold,
    // and the next block of that size comes from the heap.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void *real_malloc(size_t size)
{
    return sanitized() ? __interceptor_malloc(size) : __libc_malloc(size);
}

void *real_calloc(size_t count, size_t size)
{
    return sanitized() ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

void *real_realloc(void *block, size_t size)
{
    return sanitized() ? __interceptor_realloc(block, size) : __libc_realloc(block, size);
}

void real_free(void *block)
{
    if (sanitized())
        __interceptor_free(block);
    else
        __libc_free(block);
}

// The session's thread is the process's first one.
bool on_session_thread()
{
    return syscall(SYS_gettid) == getpid();
}

bool refused(size_t more)
{
    const long at = relaxed(g_refuse_at);
    if (at >= 0 && !t_runtime_call && on_session_thread())
        return (t_throwing || !relaxed(g_refuse_throwing)) &&
               __atomic_fetch_add(&g_session_requests, 1, __ATOMIC_RELAXED) == at;
    if (relaxed(g_refuse_others) && !t_runtime_call)
        return !on_session_thread();
    const size_t c = g_cap.load(std::memory_order_relaxed);
    if (c == SIZE_MAX || t_runtime_call)
        return false;
    const size_t used = in_use();
    return more > c || used > c - more;
}

// After the array that sets the ceiling: the ceiling is what is in use now plus the room.
void arm(void *block)
{
    if (const char *at = std::getenv("TINKRA_HEAP_REFUSE_AT"); at != nullptr && at[0] != '\0') {
        const char *throwing = std::getenv("TINKRA_HEAP_REFUSE_THROWING");
        set_relaxed(g_refuse_throwing, throwing != nullptr && throwing[0] != '\0');
        set_relaxed(g_refuse_at, std::strtol(at, nullptr, 10));
        g_arm_block.store(block, std::memory_order_relaxed);
        return;
    }
    if (const char *others = std::getenv("TINKRA_HEAP_REFUSE_OTHERS"); others != nullptr && others[0] != '\0') {
        g_arm_block.store(block, std::memory_order_relaxed);
        set_relaxed(g_refuse_others, true);
        return;
    }
    const char *text = std::getenv("TINKRA_HEAP_ROOM_KB");
    const size_t room = text != nullptr ? static_cast<size_t>(std::strtoull(text, nullptr, 10)) << 10 : 0;
    const char *stays = std::getenv("TINKRA_HEAP_ROOM_STAYS");
    if (stays != nullptr && stays[0] != '\0') {
        g_room_stays.store(room + 1, std::memory_order_relaxed);
        g_arm_block.store(block, std::memory_order_relaxed);
        const char *reserve = std::getenv("TINKRA_HEAP_RESERVE_STAYS");
        set_relaxed(g_reserve_stays, reserve != nullptr && reserve[0] != '\0');
    }
    g_cap.store(in_use() + room, std::memory_order_relaxed);
}

// A block given back: with the room kept as it was, the ceiling comes down with what is in use,
// and the array that set the ceiling lifts it.
// The count of requests ends with the array that started it: said on standard error, written without
// the C library's streams (this runs inside its allocator).
void end_count()
{
    set_relaxed(g_refuse_at, -1);
    char text[64] = "heap_cap: ";
    size_t n = std::strlen(text);
    char digits[24];
    size_t d = 0;
    unsigned long count = static_cast<unsigned long>(relaxed(g_session_requests));
    do {
        digits[d++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count != 0);
    while (d > 0)
        text[n++] = digits[--d];
    std::memcpy(text + n, " requests\n", 10);
    n += 10;
    [[maybe_unused]] const ssize_t written = write(2, text, n);
}

void release(void *block)
{
    real_free(block);
    if (relaxed(g_refuse_at) >= 0 && block != nullptr && block == g_arm_block.load(std::memory_order_relaxed)) {
        end_count();
        return;
    }
    if (relaxed(g_refuse_others) && block != nullptr && block == g_arm_block.load(std::memory_order_relaxed)) {
        set_relaxed(g_refuse_others, false);
        return;
    }
    const size_t stays = g_room_stays.load(std::memory_order_relaxed);
    if (stays == 0 || block == nullptr)
        return;
    void *reserve = block;
    if (relaxed(g_reserve_stays) &&
        __atomic_compare_exchange_n(&g_reserve_block, &reserve, nullptr, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
        __atomic_fetch_add(&g_reserve_room, PARSE_RESERVE_BYTES, __ATOMIC_RELAXED);
        return;   // the parse reserve: its room stays the program's
    }
    if (block == g_arm_block.load(std::memory_order_relaxed)) {
        g_room_stays.store(0, std::memory_order_relaxed);
        g_cap.store(SIZE_MAX, std::memory_order_relaxed);
        return;
    }
    const size_t lower = in_use() + (stays - 1) + __atomic_load_n(&g_reserve_room, __ATOMIC_RELAXED);
    size_t c = g_cap.load(std::memory_order_relaxed);
    while (lower < c && !g_cap.compare_exchange_weak(c, lower, std::memory_order_relaxed)) {
    }
}

// A refusal as the C library's allocator gives one: null, with errno ENOMEM. The C library's own
// callers rely on it (a thread's start asserts it when its thread-local room is refused).
void *refuse()
{
    errno = ENOMEM;
    return nullptr;
}

void *allocate(size_t size)
{
    if (refused(size))
        return refuse();
    void *block = real_malloc(size);
    if (size == PARSE_RESERVE_BYTES && block != nullptr) {
        // Taken again: the room it had left is in use once more.
        __atomic_store_n(&g_reserve_block, block, __ATOMIC_RELAXED);
        size_t kept = __atomic_load_n(&g_reserve_room, __ATOMIC_RELAXED);
        while (kept >= size && !__atomic_compare_exchange_n(&g_reserve_room, &kept, kept - size, true,
                                                            __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
        }
    }
    return block;
}

void *allocate_or_throw(size_t size)
{
    t_throwing = true;
    void *p = allocate(size != 0 ? size : 1);
    t_throwing = false;
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

extern "C" {

void *malloc(size_t size)
{
    return allocate(size);
}

void *calloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return refuse();
    if (refused(count * size))
        return refuse();
    void *block = real_calloc(count, size);
    if (block != nullptr && count == kArmCount && g_cap.load(std::memory_order_relaxed) == SIZE_MAX &&
        relaxed(g_refuse_at) < 0 && !relaxed(g_refuse_others))
        arm(block);
    return block;
}

void *realloc(void *block, size_t size)
{
    if (refused(size))
        return refuse();
    return real_realloc(block, size);
}

void free(void *block)
{
    release(block);
}

// A thread's attributes, asked by the sanitizer's runtime as each thread starts (and by nobody in
// the program): the C library's own answer, its memory outside the ceiling.
int pthread_getattr_np(pthread_t thread, pthread_attr_t *attr)
{
    using Call = int (*)(pthread_t, pthread_attr_t *);
    const bool outer = !t_runtime_call;
    t_runtime_call = true;
    static const Call real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "pthread_getattr_np"));
    const int result = real != nullptr ? real(thread, attr) : ENOSYS;
    if (outer)
        t_runtime_call = false;
    return result;
}

}  // extern "C"

void *operator new(size_t size) { return allocate_or_throw(size); }
void *operator new[](size_t size) { return allocate_or_throw(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return allocate(size != 0 ? size : 1); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return allocate(size != 0 ? size : 1); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }
