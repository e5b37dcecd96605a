// Size-limited log files when memory runs out at one request of the log's writing (this program's
// operator new refuses the chosen one, tests/support/fakes/refused_memory.cpp): the log line is
// appended or refused with a status and a message, nothing is thrown at the caller, the log keeps
// what it held, and no temporary file is left beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/hooks.h"
#include "core/log_file.h"
#include "support/fakes/refused_memory.h"
#include "support/scratch.h"

namespace {

std::string lines(int count)
{
    std::string s;
    char buf[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "line %04d\n", i);
        s += buf;
    }
    return s;
}

}  // namespace

TEST(LogToFileWithoutMemory, EachRequestRefusedInTurnLosesNothingAndThrowsNothing)
{
    const struct {
        const char *name;
        int limit, keep;
    } rows[] = {
        {"an append", 0, 0},
        {"a trim through a temporary file", 1000, 600},
    };
    const std::string old = lines(120);   // 1,200 bytes
    const std::string text = "new line\n";
    u_print_fn saved = u_print_hook;
    u_print_hook = refused_memory::keep_said;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        scratch::Dir dir;
        const std::string path = dir / "tinkra.log";
        // What the write gives with memory, and the requests it makes on the way.
        scratch::write_file(path, old);
        refused_memory::refuse_on_this_thread_once(-1);
        ASSERT_EQ(u_log_to_file(path.c_str(), text.c_str(), row.limit, row.keep), 0);
        const long requests = refused_memory::requests_on_this_thread();
        refused_memory::stop_on_this_thread();
        const std::string whole = scratch::read_file(path);
        ASSERT_GT(requests, 0);
        for (long n = 0; n < requests; ++n) {
            SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
            scratch::write_file(path, old);
            refused_memory::forget_said();
            int32_t status = -1;
            bool threw = false;
            refused_memory::refuse_on_this_thread_once(n);
            try {
                status = u_log_to_file(path.c_str(), text.c_str(), row.limit, row.keep);
            } catch (...) {
                threw = true;
            }
            refused_memory::stop_on_this_thread();
            EXPECT_FALSE(threw);
            const std::string now = scratch::read_file(path);
            // Written as with memory, appended untrimmed (said), or not written (said, with a status).
            if (now == whole) {
                EXPECT_EQ(status, 0);
            } else if (now == old + text) {
                EXPECT_EQ(status, 0);
                EXPECT_NE(std::string(refused_memory::said()).find("not trimmed"), std::string::npos) << refused_memory::said();
            } else {
                EXPECT_EQ(now, old);
                EXPECT_NE(status, 0);
                EXPECT_NE(refused_memory::said_length(), 0u);
            }
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                    std::filesystem::directory_iterator{}),
                      1)
                << "a temporary file left";
        }
    }
    u_print_hook = saved;
}
