// The ramp configuration file read when memory runs out at one request of the reading (this program's
// operator new refuses the chosen one, tests/support/fakes/refused_memory.cpp): the read answers, or
// throws std::bad_alloc for its caller to answer ERR_NO_MEM, and leaves neither the file open nor the
// specs it had read so far. Before, a line's text that could not be had left both behind.
#include <gtest/gtest.h>


#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_config.h"
#include "support/fakes/refused_memory.h"
#include "support/scratch.h"

namespace {

// The blocks the library holds through its hooks, kept without memory of the program's own (a set
// would ask this program's refusing operator new).
void *g_blocks[64];
size_t g_held = 0;

void forget(void *block)
{
    for (size_t i = 0; i < g_held; ++i)
        if (g_blocks[i] == block) {
            g_blocks[i] = g_blocks[--g_held];
            return;
        }
}

void *counting_realloc(void *block, size_t size)
{
    // The old block is forgotten by its address, kept as a number: once realloc has moved it, it is
    // no pointer to use.
    const uintptr_t old = reinterpret_cast<uintptr_t>(block);
    void *grown = std::realloc(block, size);
    if (grown != nullptr) {
        forget(reinterpret_cast<void *>(old));
        if (g_held < 64)
            g_blocks[g_held++] = grown;
    }
    return grown;
}

void counting_free(void *block)
{
    forget(block);
    std::free(block);
}

}  // namespace

TEST(RampConfigWithoutMemory, EachRequestRefusedInTurnLeavesNothingBehind)
{
    scratch::Dir dir;
    const std::string path = dir / "rampcfg.txt";
    std::string text = "# Quanstel Ramp Configuration File\n";
    for (int i = 0; i < 12; ++i)
        text += "PMI p" + std::to_string(i) + "c25.p* 0 30 0 0 0.25 0 0 0\n";
    text += "PMI\n";   // a line refused, with its report
    scratch::write_file(path, text);
    auto *saved_realloc = u_realloc_hook;
    auto *saved_free = u_free_hook;
    u_realloc_hook = counting_realloc;
    u_free_hook = counting_free;
    scratch::CapturePrint print;
    const int descriptors = refused_memory::open_descriptors();
    int refusals = 0;
    for (long at = 0;; ++at) {
        SCOPED_TRACE("request " + std::to_string(at) + " refused");
        rr_ramp_spec_t *specs = nullptr;
        int32_t count = 0;
        int32_t status = ERR_NO_MEM;
        refused_memory::refuse_on_this_thread_once(at);
        try {
            status = rr_read_ramp_config(path.c_str(), &specs, &count);
        } catch (const std::bad_alloc &) {
        }
        const long asked = refused_memory::requests_on_this_thread();
        refused_memory::stop_on_this_thread();
        if (status == 0) {
            EXPECT_EQ(count, 12);
            u_free_hook(specs);
        }
        EXPECT_EQ(g_held, 0u) << "the specs read so far were left";
        EXPECT_EQ(refused_memory::open_descriptors(), descriptors) << "the file was left open";
        if (asked <= at)
            break;   // the read had all its memory
        ++refusals;
    }
    u_realloc_hook = saved_realloc;
    u_free_hook = saved_free;
    EXPECT_GE(refusals, 12);
}
