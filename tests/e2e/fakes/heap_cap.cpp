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
#include <malloc.h>

#include "basic/bic.h"

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <cstdlib>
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
// The room the ceiling left, and the array that set it, when memory given back makes no more room.
std::atomic<size_t> g_room_stays{0};
std::atomic<void *> g_arm_block{nullptr};
// The parse reserve's block while it is held, and the room it left given back, when that room stays
// the program's.
std::atomic<bool> g_reserve_stays{false};
std::atomic<void *> g_reserve_block{nullptr};
std::atomic<size_t> g_reserve_room{0};

// Asked at every call: allocations come before this file's own initialisation.
bool sanitized()
{
    return __interceptor_malloc != nullptr;
}

size_t in_use()
{
    return sanitized() ? __sanitizer_get_current_allocated_bytes() : mallinfo2().uordblks;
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

bool refused(size_t more)
{
    const size_t c = g_cap.load(std::memory_order_relaxed);
    if (c == SIZE_MAX)
        return false;
    const size_t used = in_use();
    return more > c || used > c - more;
}

// After the array that sets the ceiling: the ceiling is what is in use now plus the room.
void arm(void *block)
{
    const char *text = std::getenv("TINKRA_HEAP_ROOM_KB");
    const size_t room = text != nullptr ? static_cast<size_t>(std::strtoull(text, nullptr, 10)) << 10 : 0;
    const char *stays = std::getenv("TINKRA_HEAP_ROOM_STAYS");
    if (stays != nullptr && stays[0] != '\0') {
        g_room_stays.store(room + 1, std::memory_order_relaxed);
        g_arm_block.store(block, std::memory_order_relaxed);
        const char *reserve = std::getenv("TINKRA_HEAP_RESERVE_STAYS");
        g_reserve_stays.store(reserve != nullptr && reserve[0] != '\0', std::memory_order_relaxed);
    }
    g_cap.store(in_use() + room, std::memory_order_relaxed);
}

// A block given back: with the room kept as it was, the ceiling comes down with what is in use,
// and the array that set the ceiling lifts it.
void release(void *block)
{
    real_free(block);
    const size_t stays = g_room_stays.load(std::memory_order_relaxed);
    if (stays == 0 || block == nullptr)
        return;
    void *reserve = block;
    if (g_reserve_stays.load(std::memory_order_relaxed) &&
        g_reserve_block.compare_exchange_strong(reserve, nullptr, std::memory_order_relaxed)) {
        g_reserve_room.fetch_add(PARSE_RESERVE_BYTES, std::memory_order_relaxed);
        return;   // the parse reserve: its room stays the program's
    }
    if (block == g_arm_block.load(std::memory_order_relaxed)) {
        g_room_stays.store(0, std::memory_order_relaxed);
        g_cap.store(SIZE_MAX, std::memory_order_relaxed);
        return;
    }
    const size_t lower = in_use() + (stays - 1) + g_reserve_room.load(std::memory_order_relaxed);
    size_t c = g_cap.load(std::memory_order_relaxed);
    while (lower < c && !g_cap.compare_exchange_weak(c, lower, std::memory_order_relaxed)) {
    }
}

void *allocate(size_t size)
{
    if (refused(size))
        return nullptr;
    void *block = real_malloc(size);
    if (size == PARSE_RESERVE_BYTES && block != nullptr) {
        // Taken again: the room it had left is in use once more.
        g_reserve_block.store(block, std::memory_order_relaxed);
        size_t kept = g_reserve_room.load(std::memory_order_relaxed);
        while (kept >= size && !g_reserve_room.compare_exchange_weak(kept, kept - size, std::memory_order_relaxed)) {
        }
    }
    return block;
}

void *allocate_or_throw(size_t size)
{
    void *p = allocate(size != 0 ? size : 1);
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
        return nullptr;
    if (refused(count * size))
        return nullptr;
    void *block = real_calloc(count, size);
    if (block != nullptr && count == kArmCount && g_cap.load(std::memory_order_relaxed) == SIZE_MAX)
        arm(block);
    return block;
}

void *realloc(void *block, size_t size)
{
    if (refused(size))
        return nullptr;
    return real_realloc(block, size);
}

void free(void *block)
{
    release(block);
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
