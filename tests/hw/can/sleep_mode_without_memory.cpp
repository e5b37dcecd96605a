// Sleep mode started while memory has run out (this program's operator new refuses on purpose,
// tests/support/fakes/refused_memory.cpp): a timer or event of its own that cannot be had fails the
// start, named as memory, and no thread watches; the power-on that asked for it then fails as its
// other steps do. Before, the start said an error number and the power-on went on as if sleep mode ran.
#include <gtest/gtest.h>

#include <string>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/sleep_mode.h"
#include "support/fakes/refused_memory.h"

TEST(SleepModeWithoutMemory, AnObjectRefusedFailsTheStartNamingMemory)
{
    sysInfo si{};
    si.instrBdType = IB_CAN;
    si.systemType = SYSTEM_HVT_CAN;
    si.sleepTimeout = 60;
    ASSERT_EQ(sleep_mode_is_enabled(&si), 1);
    const u_print_fn saved = u_print_hook;
    u_print_hook = refused_memory::keep_said;
    refused_memory::forget_said();
    refused_memory::refuse_on_this_thread_once(0);   // the timer, its first object
    const int32_t status = sleep_mode_start(&si);
    refused_memory::stop_on_this_thread();
    u_print_hook = saved;
    EXPECT_EQ(status, ERR_NO_MEM);
    EXPECT_EQ(std::string(refused_memory::said()), "Error creating Sleep Mode Timer (Out of memory)\n");
    EXPECT_FALSE(sleep_mode_is_running());
    // With memory again, it starts.
    EXPECT_EQ(sleep_mode_start(&si), NO_ERROR);
    EXPECT_TRUE(sleep_mode_is_running());
    EXPECT_TRUE(sleep_mode_stop());
}
