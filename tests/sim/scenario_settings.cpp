// The [[settings]] of a scenario: what a test could tell a device through sim_device_set, told from
// the file, so a console run as a process meets the same device; a device not listed, or a setting
// it refuses, stops the world from starting with the setting's line.
#include <gtest/gtest.h>

#include <string>

#include "support/sim_world.h"

namespace {

const char kCanWorld[] = "time_scale = 50.0\n[instrument]\nboard = \"CAN\"\n"
                         "[[devices]]\nmodel = \"CAN_LED\"\ncan_node = 61\n";

TEST(ScenarioSettings, ADeviceStartsWithItsSettings)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    SimWorld world(std::string(kCanWorld) + "[[settings]]\ndevice = \"CAN61\"\nname = \"product\"\nvalue = 305419896\n"
                                            "[[settings]]\ndevice = \"CAN\"\nname = \"errors\"\nvalue = 3\n");
    ASSERT_TRUE(world.ok()) << world.error();
    EXPECT_EQ(sim_state_value("CAN61", "product"), 305419896.0);
}

TEST(ScenarioSettings, AnUnknownDeviceOrARefusedSettingStopsTheStart)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    struct Case {
        const char *settings;
        const char *cause;
    } cases[] = {
        {"[[settings]]\ndevice = \"CAN62\"\nname = \"product\"\nvalue = 1\n",
         ": a setting needs the 'device' of a listed device (as a fault does)"},
        {"[[settings]]\ndevice = \"CAN61\"\nname = \"colour\"\nvalue = 1\n",
         ": device CAN61 takes no setting 'colour' of that value"},
        {"[[settings]]\ndevice = \"CAN61\"\nvalue = 1\n", ": a setting needs a 'name' and a 'value'"},
    };
    for (const Case &c : cases) {
        SimWorld world(std::string(kCanWorld) + c.settings);
        EXPECT_FALSE(world.ok()) << c.settings;
        EXPECT_NE(world.error().find(c.cause), std::string::npos) << world.error();
    }
}

}  // namespace
