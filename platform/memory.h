// Memory advice to the operating system for large blocks.
#pragma once

#include <cstddef>

// Asks for huge pages over the 2 MiB-aligned part of [block, block + bytes); blocks
// below a few MiB and systems without transparent huge pages are left alone. Only advice:
// nothing is allocated, moved or reported.
void pl_advise_huge_pages(void *block, size_t bytes);
