// Allocation hooks for tests that fail on a chosen request and count blocks.
#include "failing_alloc.h"

#include <cstdlib>

#include "core/hooks.h"

namespace testalloc {
namespace {

// Swaps the four allocation hooks for counting versions while a FailingAlloc exists. The three
// allocating hooks first ask refuse, which numbers the request, and reach the C library only when
// it lets them through. Settings, counts and saved hooks are shared globals, so instances must not
// overlap.
long g_fail_at = -1;
bool g_fail_after = false;
long g_requests = 0;
long g_frees = 0;
long g_live = 0;

void *(*saved_malloc)(size_t);
void *(*saved_realloc)(void *, size_t);
void *(*saved_calloc)(size_t, size_t);
void (*saved_free)(void *);

bool refuse()
{
    long n = g_requests++;
    // With g_fail_at 2, requests 0 and 1 pass and 2 is refused; 3 passes unless g_fail_after is
    // set.
    return g_fail_at >= 0 && (n == g_fail_at || (g_fail_after && n > g_fail_at));
}

void *t_malloc(size_t n)
{
    if (refuse())
        return nullptr;
    // A zero size becomes one byte, so null can only mean failure.
    void *p = std::malloc(n ? n : 1);
    g_live += p != nullptr;
    return p;
}

void *t_calloc(size_t n, size_t s)
{
    if (refuse())
        return nullptr;
    void *p = std::calloc(n ? n : 1, s ? s : 1);
    g_live += p != nullptr;
    return p;
}

void *t_realloc(void *b, size_t n)
{
    if (refuse())
        return nullptr;
    void *p = std::realloc(b, n ? n : 1);
    // Resizing a live block adds 1 - 1 = 0, and a null b adds 1; on failure b stays allocated and
    // counted.
    g_live += (p != nullptr) - (b != nullptr && p != nullptr);
    return p;
}

void t_free(void *p)
{
    if (!p)
        return;
    g_frees++;
    g_live--;
    std::free(p);
}

}  // namespace

FailingAlloc::FailingAlloc(long fail_at, bool fail_all_after)
{
    g_fail_at = fail_at;
    g_fail_after = fail_all_after;
    g_requests = g_frees = g_live = 0;
    saved_malloc = u_malloc_hook;
    saved_realloc = u_realloc_hook;
    saved_calloc = u_calloc_hook;
    saved_free = u_free_hook;
    u_malloc_hook = t_malloc;
    u_realloc_hook = t_realloc;
    u_calloc_hook = t_calloc;
    u_free_hook = t_free;
}

FailingAlloc::~FailingAlloc()
{
    u_malloc_hook = saved_malloc;
    u_realloc_hook = saved_realloc;
    u_calloc_hook = saved_calloc;
    u_free_hook = saved_free;
}

long FailingAlloc::requests() const { return g_requests; }
long FailingAlloc::frees() const { return g_frees; }
long FailingAlloc::live() const { return g_live; }

}  // namespace testalloc
