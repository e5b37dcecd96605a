// The positions of a road's memory requests that a test refuses one at a time, on the console whose
// n-th request is refused (tests/e2e/fakes/heap_cap.cpp, TINKRA_HEAP_REFUSE_AT): all of them when
// TINKRA_SWEEP_ALL is set (tools/workspace_sweep.sh), else about `sampled` of them, every stride-th from
// an offset that turns with the day (TINKRA_SWEEP_OFFSET sets it), so that the suite keeps its time and
// the days cover every position. Each position runs a console of its own, a few at a time.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace refused_positions {

struct Sample {
    std::vector<long> positions;
    long stride = 1;
    long offset = 0;
};

// The positions of a road of `count` requests (0 to count - 1) to run.
inline Sample choose(long count, long sampled)
{
    Sample s;
    const char *all = std::getenv("TINKRA_SWEEP_ALL");
    if ((all == nullptr || all[0] == '\0') && sampled > 0 && count > sampled) {
        s.stride = (count + sampled - 1) / sampled;
        const char *offset = std::getenv("TINKRA_SWEEP_OFFSET");
        if (offset != nullptr && offset[0] != '\0') {
            s.offset = std::strtol(offset, nullptr, 10);
        } else {
            const auto days = std::chrono::duration_cast<std::chrono::hours>(
                                  std::chrono::system_clock::now().time_since_epoch()).count() / 24;
            s.offset = static_cast<long>(days);
        }
        s.offset = ((s.offset % s.stride) + s.stride) % s.stride;
    }
    for (long n = s.offset; n < count; n += s.stride)
        s.positions.push_back(n);
    return s;
}

// What names a failing position's sample: the environment that runs it again.
inline std::string repeat_with(const Sample &s)
{
    return s.stride == 1 ? "every position" : "TINKRA_SWEEP_OFFSET=" + std::to_string(s.offset);
}

// The count of requests the console said it saw ("heap_cap: <count> requests"); -1 when it did not.
inline long said_count(const std::string &err)
{
    const std::string mark = "heap_cap: ";
    const size_t at = err.rfind(mark);
    if (at == std::string::npos)
        return -1;
    return std::strtol(err.c_str() + at + mark.size(), nullptr, 10);
}

// Runs `one` for every position, `parallel` at a time; the results in the positions' order. A console
// that ends before it has read its input must not end the test: a closed pipe is ignored meanwhile (each
// console run sets and puts back its own ignoring, which would race).
template <typename One>
auto run_each(const std::vector<long> &positions, One one, size_t parallel = 4)
{
    struct IgnoreClosedPipes {
        struct sigaction old {};
        IgnoreClosedPipes()
        {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &ignore, &old);
        }
        ~IgnoreClosedPipes() { sigaction(SIGPIPE, &old, nullptr); }
    } ignoring;
    using Result = decltype(one(0L));
    std::vector<Result> results;
    for (size_t from = 0; from < positions.size(); from += parallel) {
        std::vector<std::future<Result>> running;
        for (size_t i = from; i < positions.size() && i < from + parallel; ++i)
            running.push_back(std::async(std::launch::async, one, positions[i]));
        for (auto &r : running)
            results.push_back(r.get());
    }
    return results;
}

}  // namespace refused_positions
