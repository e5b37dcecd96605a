// The console as a process on the KQ7000 demo: before the instrument is switched on nothing is
// connected to the CAN bridge, so a turret move reaches the bridge library and says so; a position
// out of range is refused before any transfer.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/demo_copy.h"
#include "support/scratch.h"

namespace {

const std::string kHeading =
    "Warning: Setting up without a frame grabber.\nReading system calibration file: \"./kq7000.cal\"\n";

TEST(ConsoleCan, MoveturReachesTheBridgeLibraryAndFindsNoBridgeConnected)
{
    DemoCopy demo("scenarios/kq7000.toml", 10.0, "log_dir = \"logs\"\n");
    pl_make_dir(demo.path("scenarios/logs").c_str());
    auto r = demo.run_result("reset 0 \"kq7000.cal\"\nmovetur(2)\nprint si.turretPos\n");
    EXPECT_EQ(r.out, kHeading +
                         "can_sdo_read2 called by can_read_turret_status: err=ERR_CAN_NOT_CONNECTED\n"
                         "Error:\nWexhaven: ERR_CAN_NOT_CONNECTED\n0\n");
    // The call went to the bridge, which logged it.
    const std::string log = scratch::read_file(demo.path("scenarios/logs/CAN.log"));
    EXPECT_NE(log.find("CAN_SDORead node=63 index=0x2001 sub=0 size=1"), std::string::npos) << log;
}

TEST(ConsoleCan, ATurretOutOfRangeIsRefusedBeforeTheBridge)
{
    DemoCopy demo("scenarios/kq7000.toml", 10.0);
    EXPECT_EQ(demo.run("reset 0 \"kq7000.cal\"\nmovetur(7)\n"),
              kHeading + "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n");
}

}  // namespace
