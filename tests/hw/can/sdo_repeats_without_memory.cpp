// The held failure line of an SDO polling loop said at its scope's end while memory has run out (this
// program's operator new refuses, tests/support/fakes/refused_memory.cpp): the line is said whole,
// with its count, and nothing is asked of memory. Before, the line was copied to add its count, and a
// refused copy thrown from the scope's destructor ended the process.
#include <gtest/gtest.h>

#include <string>

#include "core/hooks.h"
#include "hw/can/can_sdo.h"
#include "support/fakes/refused_memory.h"

TEST(SdoRepeatsWithoutMemory, TheScopesEndSaysItsCountedLineWithoutAskingForMemory)
{
    const std::string line = "can_sdo_read2 called by probe: err=ERR_CAN_TIMEOUT";
    u_print_fn saved = u_print_hook;
    u_print_hook = refused_memory::keep_said;
    refused_memory::forget_said();
    long asked = -1;
    {
        can_sdo_repeats_t repeats;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(can_sdo_repeats_hold((line + "\n").c_str(), false));
        refused_memory::refuse_on_this_thread_once(0);   // from here on, the first request is refused
    }
    asked = refused_memory::requests_on_this_thread();
    refused_memory::stop_on_this_thread();
    u_print_hook = saved;
    EXPECT_EQ(std::string(refused_memory::said()), line + " (3 times)\n");
    EXPECT_EQ(asked, 0);
}
