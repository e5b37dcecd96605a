// Closed-loop Z on a CAN instrument, on the console as a process (demo/scenarios/cclz.toml, clock
// sped up): `reset motion` turns Z's amplifier loop on, clearing a fault a reset can clear first;
// a move of Z settles; a fault that does not clear stops the set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

using Lines = std::vector<std::string>;

// The CAN demo with the closed-loop Z stage, its world's logs kept, with an amplifier setting.
struct CclDemo {
    DemoCopy demo;

    explicit CclDemo(const std::string &extra = "")
        : demo("scenarios/cclz.toml", DemoCopy::kTessilSpeed, "log_dir = \"logs\"\n", extra)
    {
        pl_make_dir(demo.path("scenarios/logs").c_str());
    }
    std::string run(const std::string &after) const
    {
        return demo.run("reset 1 \"cclz.cal\"\nreset inst 1\nreset motion\n" + after);
    }
    // The writes the amplifier of Z took, in order.
    Lines amp_writes() const
    {
        Lines out;
        const std::string text = scratch::read_file(demo.path("scenarios/logs/CAN20.log"));
        size_t from = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from)) {
            const std::string line = text.substr(from, end - from);
            if (line.rfind("0x", 0) == 0)
                out.push_back(line);
        }
        return out;
    }
};

std::string amp_fault(int value)
{
    return "[[settings]]\ndevice = \"CAN20\"\nname = \"fault\"\nvalue = " + std::to_string(value) + "\n";
}

TEST(ConsoleClosedLoop, ResetMotionTurnsZLoopOnAndAMoveSettles)
{
    CclDemo demo;
    const std::string out = demo.run("movez(0.1)\nprint \"z =\"; getzpos\n");
    EXPECT_TRUE(has(out, "Instrument ON\n")) << out;
    EXPECT_TRUE(has(out, "Motion Controller Firmware version")) << out;
    EXPECT_TRUE(has(out, "z =0.1\n")) << out;
    EXPECT_FALSE(has(out, "Wexhaven")) << out;
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_EQ(demo.amp_writes(), Lines({"0x21D6 := 2"}));
}

TEST(ConsoleClosedLoop, AClearableFaultIsResetBeforeTheLoopIsTurnedOn)
{
    CclDemo demo(amp_fault(1));
    const std::string out = demo.run("movez(0.1)\nprint \"z =\"; getzpos\n");
    EXPECT_TRUE(has(out, "z =0.1\n")) << out;
    EXPECT_FALSE(has(out, "Wexhaven")) << out;
    EXPECT_EQ(demo.amp_writes(), Lines({"0x6040 := 15", "0x6040 := 143", "0x6063 := 0", "0x21D6 := 2"}));
}

TEST(ConsoleClosedLoop, AFaultThatDoesNotClearStopsTheSetUp)
{
    CclDemo demo(amp_fault(2));
    const std::string out = demo.run("movez(0.1)\n");
    EXPECT_TRUE(has(out, "Wexhaven: ERR_MC_CAN_CLOSED_LOOP_AMP_INIT\n")) << out;
    EXPECT_TRUE(has(out, "Motion controller not initialized\n")) << out;
    EXPECT_EQ(demo.amp_writes(), Lines({"0x6040 := 15", "0x6040 := 143", "0x6063 := 0"}));
}

TEST(ConsoleClosedLoop, AFaultDuringAMoveStopsIt)
{
    CclDemo demo("[[settings]]\ndevice = \"CAN20\"\nname = \"fault_on_move\"\nvalue = 2\n");
    const std::string out = demo.run("movez(0.1)\n");
    EXPECT_FALSE(has(out, "ERR_MC_CAN_CLOSED_LOOP_AMP_INIT")) << out;
    EXPECT_TRUE(has(out, "Wexhaven: ERR_MC_CAN_AMPLIFIER_FAULT\n")) << out;
    EXPECT_EQ(demo.amp_writes(), Lines({"0x21D6 := 2"}));
}

}  // namespace
