// The operator new of a test program whose memory can run out on purpose (refused_memory.h): the
// blocks come from malloc, so the sanitizer still sees every one (this file itself is built without
// it, as it runs before the sanitizer's own set-up).
#include "refused_memory.h"

#include "support/said_kept.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_refusing{false};
std::atomic<long> g_refused{0};
thread_local bool t_exempt = false;
// The calling thread's own count (t_counting) and the request of it refused (-1: none).
thread_local bool t_counting = false;
thread_local long t_requests = 0;
thread_local long t_refuse_at = -1;

void *allocate(std::size_t size)
{
    if (t_counting && t_requests++ == t_refuse_at)
        return nullptr;
    if (g_refusing.load(std::memory_order_acquire) && !t_exempt) {
        g_refused.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return std::malloc(size != 0 ? size : 1);
}

void *allocate_or_throw(std::size_t size)
{
    void *block = allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

}  // namespace

namespace refused_memory {

void refuse_other_threads(bool refuse)
{
    t_exempt = refuse;
    g_refusing.store(refuse, std::memory_order_release);
}

long refused_to_other_threads()
{
    return g_refused.load(std::memory_order_relaxed);
}

void refuse_on_this_thread_once(long at)
{
    t_requests = 0;
    t_refuse_at = at;
    t_counting = true;
}

long requests_on_this_thread()
{
    return t_requests;
}

void stop_on_this_thread()
{
    t_counting = false;
    t_refuse_at = -1;
}

int keep_said(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = said_kept::vkeep(format, args);
    va_end(args);
    return n;
}

const char *said()
{
    return said_kept::text();
}

size_t said_length()
{
    return said_kept::length();
}

int open_descriptors()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

void forget_said()
{
    said_kept::forget();
}

}  // namespace refused_memory

void *operator new(std::size_t size) { return allocate_or_throw(size); }
void *operator new[](std::size_t size) { return allocate_or_throw(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
