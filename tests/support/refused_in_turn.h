// A step of the program run with one of its requests refused in turn, in a test program whose
// allocation calls are the heap-capped console's (tests/e2e/fakes/heap_cap.cpp, linked into it):
// TINKRA_HEAP_REFUSE_AT=n refuses the n-th request of the test's thread counted from the array that
// arms the count to that array's release, and TINKRA_HEAP_REFUSAL_NOTE tells whether the refusal came.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace refused_in_turn {

// One run of the step with its n-th request refused.
struct Run {
    long n;
    bool met;         // the refusal came within the step
    int32_t status;   // what the step answered
};

// Runs `step` (which answers a status) with its n-th request refused, n = 0, 1, ... until it runs
// untouched (the last run), calling `after(run)` once the count has ended after each run (to look at
// what the step left, and close what it opened). Nothing between the array and its release but the
// step may take memory of the test's thread.
template <typename Step, typename After>
std::vector<Run> each(Step step, After after)
{
    scratch::Dir dir;
    const std::string note = dir / "refused";
    std::vector<Run> runs;
    runs.reserve(64);
    for (long n = 0; n < 100000; ++n) {
        setenv("TINKRA_HEAP_REFUSE_AT", std::to_string(n).c_str(), 1);
        setenv("TINKRA_HEAP_REFUSAL_NOTE", note.c_str(), 1);
        unlink(note.c_str());
        if (runs.size() == runs.capacity())
            runs.reserve(runs.size() * 2);
        // Starts the count. Kept in a volatile: an optimised build would otherwise drop a block made
        // and freed unused, and with it the count.
        void *volatile arm = std::calloc(777 * 77, sizeof(double));
        const int32_t status = step();
        std::free(arm);   // ends it
        runs.push_back(Run{n, access(note.c_str(), F_OK) == 0, status});
        after(runs.back());
        if (!runs.back().met)
            break;
    }
    unsetenv("TINKRA_HEAP_REFUSE_AT");
    unsetenv("TINKRA_HEAP_REFUSAL_NOTE");
    return runs;
}

}  // namespace refused_in_turn
