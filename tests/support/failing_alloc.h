// A scoped replacement of the allocation hooks that refuses chosen requests.
#pragma once

#include <cstddef>

namespace testalloc {

// While alive, u_malloc_hook and u_calloc_hook (and u_realloc_hook) count requests
// and return null for request number fail_at (0 = the first) and, with
// fail_all_after, for every later one too. Blocks come from malloc; u_free_hook
// counts frees. The previous hooks are restored at the end of the scope.
class FailingAlloc {
public:
    explicit FailingAlloc(long fail_at = -1, bool fail_all_after = false);
    ~FailingAlloc();
    FailingAlloc(const FailingAlloc &) = delete;
    FailingAlloc &operator=(const FailingAlloc &) = delete;

    long requests() const;  // allocation requests so far
    long frees() const;     // non-null frees so far
    long live() const;      // blocks handed out and not yet freed
};

}  // namespace testalloc
