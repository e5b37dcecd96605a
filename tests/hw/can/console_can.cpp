// The console as a process on the KQ7000 demo: before the instrument is switched on nothing is
// connected to the CAN bridge, so a turret move reaches the bridge library and says so; a position
// out of range is refused before any transfer. On the HvtCan demo, the three PZT gains of a ramp.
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

namespace {

// `write inst ramp g1 g2 g3` on a CAN instrument with a triple PZT node sets the three gains of the
// selected ramp's table on that node, PZT 1 to 3 in order, and the table plays them when the ramp is
// started next, though the entry's gain was written by hand before (ri.rampGain); a KQ instrument
// has no such node and the statement is refused.
TEST(ConsoleCan, WriteInstRampSetsTheThreePztGainsOfTheSelectedTable)
{
    DemoCopy demo("scenarios/hvtcan.toml", DemoCopy::kCanGainControlSpeed, "log_dir = \"logs\"\n");
    pl_make_dir(demo.path("scenarios/logs").c_str());
    const std::string out = demo.run("reset 1 \"hvtcan.cal\"\nreset inst 1\nselect ramp 1\nload inst ramp pmi 5\n"
                                     "print \"slot\"; ri.slot\nri.rampGain = 1000\nprint \"gains\"\n"
                                     "write inst ramp 100 200 300\nprint \"done\"\nrr_ramp_start(ri.slot)\n"
                                     "rr_ramp_wait(5)\nprint \"started\"\n");
    EXPECT_NE(out.find("slot0\ngains\ndone\nstarted\n"), std::string::npos) << out;
    const std::string log = scratch::read_file(demo.path("scenarios/logs/CAN62.log"));
    const std::string gains = "CAN_SDOWrite node=62 index=0x2003 sub=6 size=2\n"
                              "CAN_SDOWrite node=62 index=0x2003 sub=7 size=2\n"
                              "CAN_SDOWrite node=62 index=0x2003 sub=8 size=2\n";
    const size_t last = log.rfind(gains);
    ASSERT_NE(last, std::string::npos) << log;
    EXPECT_NE(log.find("CAN_SDOWrite node=62 index=0x2000 sub=0", last), std::string::npos)
        << "the ramp was started after the last gains\n" << log;
    // The load's default gain and the statement's: the start wrote none over them.
    size_t written = 0;
    for (size_t at = log.find(gains); at != std::string::npos; at = log.find(gains, at + 1))
        ++written;
    EXPECT_EQ(written, 2u) << log;

    DemoCopy kq("scenarios/kq7000.toml", 10.0);
    const std::string refused = kq.run("reset 1 \"kq7000.cal\"\nreset inst 1\nselect ramp 1\n"
                                       "write inst ramp 100 200 300\n");
    EXPECT_NE(refused.find("Error:\nWexhaven: ERR_WRONG_INSTR_BOARD\n"), std::string::npos) << refused;
}

}  // namespace
