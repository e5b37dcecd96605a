// What a library entry point answers when the work inside it throws: its own status when nothing
// does, memory for a failed allocation, and its own fault for any other standard failure, on the
// thread that met it, never an end of the process.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/err.h"
#include "core/no_mem.h"

TEST(StatusOrNoMem, EachFailureIsAnsweredAsAStatus)
{
    const struct Case {
        const char *name;
        std::function<int32_t()> call;
        int32_t want;
    } cases[] = {
        {"its own status", [] { return int32_t(ERR_HW_FAIL); }, ERR_HW_FAIL},
        {"an allocation", []() -> int32_t { throw std::bad_alloc(); }, ERR_NO_MEM},
        {"a container past its size",
         [] {
             std::vector<int> v;
             v.reserve(v.max_size() + 1);
             return int32_t(NO_ERROR);
         },
         ERR_INTERNAL_WX},
        {"a thread that cannot start", []() -> int32_t { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         ERR_INTERNAL_WX},
        {"a string out of range", [] { return int32_t(std::string("ab").at(5)); }, ERR_INTERNAL_WX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t got = -1;
        // On a thread of its own, as the library's threads meet them.
        std::thread([&] { got = u_status_or_no_mem(c.call); }).join();
        EXPECT_EQ(got, c.want);
    }
}
