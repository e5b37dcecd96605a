// Memory advice: transparent huge pages for large frame and matrix blocks.
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

void pl_advise_huge_pages(void *block, size_t bytes)
{
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    if (!block || bytes < 2 * huge)
        return;
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + huge - 1) & ~(huge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(huge - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}
