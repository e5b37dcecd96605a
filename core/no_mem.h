// Allocation failures at a library's entry point: a standard container that cannot grow throws, and
// exceptions do not cross module boundaries, so the entry point answers ERR_NO_MEM instead.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "core/err.h"

// Runs call (which answers a status) and answers ERR_NO_MEM when an allocation inside it failed,
// ERR_INTERNAL_WX when anything else of the standard library failed.
// What call held is released by the unwinding, so it must leave its records whole when it throws
// (build into locals, publish at the end).
template <typename Call>
int32_t u_status_or_no_mem(Call &&call) noexcept
{
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return ERR_NO_MEM;
    } catch (const std::exception &) {
        // Any other failure a standard component reports (a thread that cannot start, a size past
        // what a container holds) is the library's own fault, answered as one: past this noexcept
        // it would end the process, whichever thread met it.
        return ERR_INTERNAL_WX;
    }
}
