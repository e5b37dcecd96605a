// The library's lines said on a thread of the library's own while the process's memory has run out
// (this program's operator new refuses every thread but the test's, tests/support/fakes/refused_memory.cpp):
// the console's print hook writes each one whole, on the output and the log file, and the thread goes on.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "console/startup/host_glue.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "support/bic_fixture.h"
#include "support/fakes/refused_memory.h"

namespace {

// A thread started while memory was there, that says its lines once memory has run out.
class Speaker {
public:
    explicit Speaker(void (*say)()) : say_(say), thread_([this] { run(); }) {}
    ~Speaker()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Lets the thread speak and waits until it has.
    void speak_and_wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        go_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return done_; });
    }

private:
    void run()
    {
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return go_; });
        }
        say_();
        std::lock_guard<std::mutex> hold(lock_);
        done_ = true;
        changed_.notify_all();
    }

    void (*say_)();
    std::mutex lock_;
    std::condition_variable changed_;
    bool go_ = false;
    bool done_ = false;
    std::thread thread_;
};

// Refuses the other threads' memory for the length of a scope.
struct Refused {
    Refused() { refused_memory::refuse_other_threads(true); }
    ~Refused() { refused_memory::refuse_other_threads(false); }
};

const std::string kLong = std::string(3000, 'x');

// Lines of n bytes, their line end the last, about the room the hook formats a line in at once (1,024
// bytes with the string's end): the longest line it takes whole, the first it formats again, and one more.
std::string line_of(size_t n)
{
    return std::string(n - 1, 'y') + "\n";
}
const std::string kRoomLess1 = line_of(1023);
const std::string kRoom = line_of(1024);
const std::string kRoomPlus1 = line_of(1025);

struct Row {
    const char *name;
    void (*say)();
    std::string expected;   // what the output and the log hold afterwards (a time stamp stands for "<stamp>")
};

// The time stamp of a stamped line replaced by "<stamp>".
std::string unstamped(std::string text)
{
    if (text.size() >= 20 && text[4] == '-' && text[13] == ':')
        text.replace(0, 19, "<stamp>");
    return text;
}

}  // namespace

using LibraryLinesWithoutMemory = BicFixture;

TEST_F(LibraryLinesWithoutMemory, AreWrittenWholeFromAnotherThread)
{
    const Row rows[] = {
        {"the gain control's failure",
         [] { BasicPrintHook("%s: Error allocating %s: %s\n", "can_agc_thread_func", "histogram", "ERR_NO_MEM"); },
         "can_agc_thread_func: Error allocating histogram: ERR_NO_MEM\n"},
        {"a time-stamped line, as the gain control says it",
         [] { u_log_stamped("%s: Error allocating frame buffer: %s\n", "can_agc_thread_func", "ERR_NO_MEM"); },
         "<stamp> can_agc_thread_func: Error allocating frame buffer: ERR_NO_MEM\n"},
        {"a line longer than the hook formats at once",
         [] { BasicPrintHook("begin %s end %d\n", kLong.c_str(), 42); }, "begin " + kLong + " end 42\n"},
        {"a line of 1,023 bytes", [] { BasicPrintHook("%s", kRoomLess1.c_str()); }, kRoomLess1},
        {"a line of 1,024 bytes", [] { BasicPrintHook("%s", kRoom.c_str()); }, kRoom},
        {"a line of 1,025 bytes", [] { BasicPrintHook("%s", kRoomPlus1.c_str()); }, kRoomPlus1},
    };
    u_print_fn saved = u_print_hook;
    u_print_hook = BasicPrintHook;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::fclose(bic->out.stream);
        bic->out.stream = std::tmpfile();
        bic->log.stream = std::tmpfile();
        Speaker speaker(row.say);
        {
            Refused refused;
            speaker.speak_and_wait();
        }
        EXPECT_EQ(unstamped(output()), row.expected);
        EXPECT_EQ(unstamped(scratch::stream_text(bic->log.stream)), row.expected);
        std::fclose(bic->log.stream);
        bic->log.stream = nullptr;
    }
    u_print_hook = saved;
}
