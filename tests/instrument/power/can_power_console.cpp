// CAN instrument power on the console as a process, on the CAN demos (KQ7000, KQ700P, HvtCan, RdxCan,
// WsHvtCan) with the clock sped up: each family's bridge, firmware and node lines and what reached
// the simulated bridge and nodes, the faults of the bridge and of the nodes, a Ctrl-C during a slow
// power-on, and power-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

// A line printed with the time stamp before it.
bool stamped(const std::string &text, const std::string &line)
{
    static const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ");
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        if (at >= 20 && std::regex_match(text.substr(at - 20, 20), stamp) && (at == 20 || text[at - 21] == '\n'))
            return true;
    }
    return false;
}

size_t bridge_count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A CAN demo with its world's logs kept.
struct CanDemo {
    DemoCopy demo;
    std::string cal;

    // The KQ demos have no gain control: their worlds run faster.
    static double speed(const std::string &name)
    {
        return name.rfind("kq", 0) == 0 ? 20.0 : DemoCopy::kCanGainControlSpeed;
    }

    CanDemo(const std::string &name, const std::string &extra = "")
        : demo("scenarios/" + name + ".toml", speed(name), "log_dir = \"logs\"\n", extra), cal(name + ".cal")
    {
        pl_make_dir(demo.path("scenarios/logs").c_str());
    }
    // Changes a line of the calibration file.
    void cal_replace(const std::string &from, const std::string &to) const
    {
        std::string text = scratch::read_file(demo.path(cal));
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        scratch::write_file(demo.path(cal), text.replace(at, from.size(), to));
    }
    std::string power_on(const std::string &after = "") const
    {
        return demo.run("reset 1 \"" + cal + "\"\nreset inst 1\nprint \"on =\"; si.instrumentOn\n" + after);
    }
    std::string log(const std::string &device) const
    {
        return scratch::read_file(demo.path("scenarios/logs/" + device + ".log"));
    }
};

// The power-on reached its end: "Instrument ON", the instrument marked on, no error.
void expect_reached_the_end(const std::string &out)
{
    EXPECT_TRUE(stamped(out, "Instrument ON\n")) << out;
    EXPECT_TRUE(has(out, "on =1\n")) << out;
    EXPECT_FALSE(has(out, "Wexhaven")) << out;
}

struct FamilyCase {
    const char *name;
    const char *mac_ip;        // the bridge's lines
    const char *listing;       // the node listing
    std::vector<std::pair<const char *, const char *>> sent;   // (device, a line of its log)
};

void PrintTo(const FamilyCase &c, std::ostream *os)
{
    *os << c.name;
}

class CanFamilyPowerOn : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(CanFamilyPowerOn, FindsTheBridgeAndBringsUpItsNodes)
{
    const FamilyCase &c = GetParam();
    CanDemo can(c.name);
    const std::string out = can.power_on();
    EXPECT_TRUE(has(out, std::string("Found CAN bridge\n") + c.mac_ip +
                             "Bridge firmware version: major = 7, minor = 3\nDLL version: major = 0, minor = 0\n"
                             "Instrument CAN node status:\n" + c.listing))
        << out;
    expect_reached_the_end(out);
    const std::string bridge = can.log("CAN");
    EXPECT_EQ(bridge_count(bridge, "CAN_EnumerateBridges"), 1u) << bridge;
    EXPECT_EQ(bridge_count(bridge, "CAN_Connect"), 1u) << bridge;   // already at (127, 1000), no errors
    EXPECT_EQ(bridge_count(bridge, "CAN_SetBridgeConfiguration"), 0u) << bridge;
    for (const auto &[device, line] : c.sent)
        EXPECT_TRUE(has(can.log(device), line)) << device << ": " << line << "\n" << can.log(device);
}

const char kKqListing[] =
    "  Ramper           : Yes  \n  LED              : Yes  \n  Dual Brush Motor : Yes\n  Triple PZT       : Yes\n";

INSTANTIATE_TEST_SUITE_P(
    Demos, CanFamilyPowerOn,
    ::testing::Values(
        FamilyCase{"kq7000", "MAC address: 00 50 C2 8F 10 01\nIP  address: 192.168.10.40\n", kKqListing,
                   // LED dark, then 25 %; the turret's status; the PIFOC offset and sync generator.
                   {{"CAN", "CAN_SDOWrite node=61 index=0x2001"}, {"CAN", "CAN_SDORead node=63 index=0x2001"},
                    {"CAN", "CAN_SDOWrite node=127 index=0x2030"}, {"CAN", "CAN_SDORead node=62 index=0x1002"}}},
        FamilyCase{"kq700p", "MAC address: 00 50 C2 8F 10 02\nIP  address: 192.168.10.42\n", kKqListing,
                   {{"CAN", "CAN_GetNodeState 62"}, {"CAN", "CAN_SDORead node=62 index=0x1002"},
                    {"CAN", "CAN_SDORead node=61 index=0x1018 sub=2"}}},
        FamilyCase{"hvtcan", "MAC address: 00 50 C2 8F 10 03\nIP  address: 192.168.10.43\n",
                   "  Triple PZT          : Yes\n  Large Aperture      : No\n  Primary Wand        : Yes\n"
                   "  Secondary Wand      : No\n  Zoom & Diffuser Disk: Yes\n  RoF & Diffuser Disk : Yes\n"
                   "  Focus & ND Wheel    : Yes\n  Auxiliary Motor     : No\n",
                   // The ND wheel homed, the zoom's backlash, both disks' keypress modes.
                   {{"CAN64", "CAN_SDOWrite node=64 index=0x2020"}, {"CAN64", "CAN_SDOWrite node=64 index=0x2019"},
                    {"CAN68", "CAN_SDOWrite node=68 index=0x2044 sub=8"},
                    {"CAN70", "CAN_SDOWrite node=70 index=0x2044 sub=8"}, {"CAN", "CAN_GetNodeState 72"}}},
        FamilyCase{"rdxcan", "MAC address: 00 50 C2 8F 10 04\nIP  address: 192.168.10.44\n",
                   "  Triple PZT          : Yes\n  Large Aperture      : No\n  Primary Wand        : No\n"
                   "  Secondary Wand      : No\n  Zoom & Diffuser Disk: Yes\n  RoF & Diffuser Disk : No\n"
                   "  Focus & ND Wheel    : Yes\n  Auxiliary Motor     : Yes\n",
                   // The auxiliary motor to view, the bridge's digital outputs.
                   {{"CAN66", "CAN_SDOWrite node=66 index=0x2034"}, {"CAN", "CAN_SDOWrite node=127 index=0x6200"}}},
        FamilyCase{"wshvtcan", "MAC address: 00 50 C2 8F 10 05\nIP  address: 192.168.10.45\n",
                   "  Triple PZT          : No\n  Large Aperture      : No\n  Primary Wand        : No\n"
                   "  Secondary Wand      : No\n  Zoom & Diffuser Disk: Yes\n  RoF & Diffuser Disk : No\n"
                   "  Focus & ND Wheel    : Yes\n  Auxiliary Motor     : No\n",
                   // The wave monitor's laser asked for and its scale set.
                   {{"COM7", "LO?\\r"}, {"COM7", "SS="}}}),
    [](const ::testing::TestParamInfo<FamilyCase> &info) { return std::string(info.param.name); });

// The KQ power-on's turret, zoom and light: the turret's kind, count and position, the zoom's kind
// and count, then the LED at 25 % (level 49151 of 65535, read back from the node), in manual mode.
// Without a PI scanner nothing is said of its triggering; with one (a PI 751 scanner: its tables
// loaded when the nodes come up) the triggering is enabled after the lines.
TEST(CanPowerOn, KqTurretZoomAndLightLines)
{
    const char kLight[] = "read inst llc status\nprint \"pcnt\"; ac_llc_get_pcnt()\n";
    const char kLines[] = "Motorized objective turret\nNum objective turret positions = 6\n"
                          "Current objective turret position = 1\nMotorized zoom changer\n"
                          "Num zoom changer positions = 6\n";
    {
        CanDemo can("kq7000");
        const std::string out = can.power_on(kLight);
        expect_reached_the_end(out);
        EXPECT_TRUE(has(out, kLines)) << out;
        EXPECT_TRUE(has(out, "LLC = 49151  Mode = Manual\npcnt25")) << out;
        EXPECT_FALSE(has(out, "scanner")) << out;
    }
    {
        CanDemo can("kq7000");
        can.cal_replace("Pifoc 1234\n", "Pifoc 1234\nPifocType 1\n");
        const std::string out = can.power_on(kLight);
        expect_reached_the_end(out);
        const size_t tables = out.find("Loaded 751 PI 751 digital scanner DDL tables\n");
        const size_t lines = out.find(kLines);
        const size_t enabling = out.find("Enabling PI digital scanner triggering mode\n");
        EXPECT_TRUE(tables < lines && lines < enabling && enabling != std::string::npos) << out;
        // The bridge's triggering word is written back.
        EXPECT_TRUE(has(can.log("CAN"), "CAN_SDOWrite node=127 index=0x2010 sub=2")) << can.log("CAN");
    }
}

TEST(CanPowerOn, ABridgeAtAnotherConfigurationIsSetAndConnectedAgain)
{
    CanDemo can("kq7000");
    can.demo.replace("config_node = 127\nconfig_rate = 1000", "config_node = 3\nconfig_rate = 500");
    const std::string out = can.power_on();
    expect_reached_the_end(out);
    const std::string bridge = can.log("CAN");
    EXPECT_EQ(bridge_count(bridge, "CAN_SetBridgeConfiguration 127 1000"), 1u) << bridge;
    EXPECT_EQ(bridge_count(bridge, "CAN_Connect"), 2u) << bridge;
}

// A fault of the bridge or of a node: what the power-on prints and the status it ends with.
struct FaultCase {
    const char *name;
    const char *demo;
    const char *cal_from, *cal_to;    // a calibration line changed ("" none)
    const char *scen_from, *scen_to;  // a part of the scenario changed ("" none)
    std::string settings;             // added to the scenario
    const char *line;                 // the stamped line of the fault
    const char *status;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class CanPowerFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CanPowerFault, EndsWithItsLineAndStatus)
{
    const FaultCase &c = GetParam();
    CanDemo can(c.demo, c.settings);
    if (c.cal_from[0] != '\0')
        can.cal_replace(c.cal_from, c.cal_to);
    if (c.scen_from[0] != '\0')
        can.demo.replace(c.scen_from, c.scen_to);
    const std::string out = can.power_on();
    EXPECT_TRUE(stamped(out, c.line)) << out;
    EXPECT_TRUE(stamped(out, std::string("can_inst_on: ") + c.status + "\n")) << out;
    EXPECT_TRUE(has(out, std::string("Wexhaven: ") + c.status + "\non =0\n")) << out;
    EXPECT_FALSE(has(out, "Instrument ON")) << out;
}

// A setting a device of the world takes at the start.
std::string setting(const char *device, const char *name, int64_t value)
{
    return std::string("\n[[settings]]\ndevice = \"") + device + "\"\nname = \"" + name +
           "\"\nvalue = " + std::to_string(value) + "\n";
}

// The PZT node's error byte is the top byte of its status register.
std::string pzt_error(uint32_t bit)
{
    return setting("CAN62", "errchk", int64_t(bit) << 24);
}

constexpr int64_t kUnknownProduct = 0x12345678;
const char kRates[] = "config_rate = 1000";

INSTANTIATE_TEST_SUITE_P(
    Table, CanPowerFault,
    ::testing::Values(
        FaultCase{"BridgeNotOnTheNetwork", "kq7000", "MacAddress 00 50 C2 8F 10 01", "MacAddress 00 11 22 33 44 55", "",
                  "", "", "CAN bridge with MAC address 00 11 22 33 44 55 not found on network\n",
                  "ERR_CAN_MACADDRESS_ERROR"},
        FaultCase{"NoBridgeAtAll", "kq7000", "", "", kRates, "config_rate = 1000\noff_network = true", "",
                  "find_bridge: CAN_EnumerateBridges found no CAN bridges\n", "ERR_CAN_FINDING_BRIDGE"},
        FaultCase{"TenBridgeErrors", "kq7000", "", "", kRates, "config_rate = 1000\nlast_error = 7\nerrors = 10", "",
                  "can_inst_on: Unable to reset bridge with no errors after 10 tries: CAN_GetLastBridgeError = 7\n",
                  "ERR_CAN_BRIDGE_ERROR"},
        FaultCase{"LedProductUnknown", "kq7000", "", "", "", "", setting("CAN61", "product", kUnknownProduct),
                  "can_kq6000_kq7000_on: Invalid productID = 305419896 for CAN_NODE_ID_LED\n",
                  "ERR_CAN_INVALID_PRODUCTID"},
        FaultCase{"KqPLedProductUnknown", "kq700p", "", "", "", "", setting("CAN61", "product", kUnknownProduct),
                  "can_kq600P_or_kq700p_on: Invalid productID = 305419896 for CAN_NODE_ID_LED\n",
                  "ERR_CAN_INVALID_PRODUCTID"},
        FaultCase{"BrushMotorProductUnknown", "kq7000", "", "", "", "", setting("CAN63", "product", kUnknownProduct),
                  "can_kq6000_kq7000_on: Invalid productID = 305419896 for CAN_NODE_ID_BRUSHMOTOR\n",
                  "ERR_CAN_INVALID_PRODUCTID"},
        FaultCase{"LedNeverOperational", "kq7000", "", "", "", "", setting("CAN61", "operational", 0),
                  "wait_for_node_operational: Timeout waiting for node CAN_NODE_ID_LED operational: "
                  "CAN_GetNodeState status = 1\n",
                  "ERR_CAN_LED_ERROR"},
        FaultCase{"RdxCanWithoutItsAuxiliaryMotor", "rdxcan", "", "", "model = \"CAN_DMD\"\ncan_node = 66",
                  "model = \"CAN_WAND\"\ncan_node = 72", "", "Missing the CAN Auxiliary Motor node\n",
                  "ERR_CAN_NODE_MISSING"},
        FaultCase{"KqPWithoutItsTriplePzt", "kq700p", "", "", "model = \"CAN_PZT\"\ncan_node = 62",
                  "model = \"CAN_WAND\"\ncan_node = 72", "", "Missing the CAN Triple PZT node\n",
                  "ERR_CAN_NODE_MISSING"},
        FaultCase{"HvtCanWithoutItsFocusNdWheel", "hvtcan", "", "", "model = \"CAN_DMD\"\ncan_node = 64",
                  "model = \"CAN_WAND\"\ncan_node = 73", "", "Missing the CAN Focus & ND Wheel node\n",
                  "ERR_CAN_NODE_MISSING"},
        FaultCase{"External12VFault", "kq7000", "", "", "", "", setting("CAN127", "bridge_status", 0),
                  "Bridge Status: External 12V power fault\n", "ERR_INST_POWER"},
        FaultCase{"Minus12VTrip", "kq7000", "", "", "", "", setting("CAN127", "bridge_status", 8 | 4),
                  "Bridge Status: -12V power trip\n", "ERR_INST_POWER"},
        FaultCase{"Plus12VTrip", "kq7000", "", "", "", "", setting("CAN127", "bridge_status", 8 | 2),
                  "Bridge Status: +12V power trip\n", "ERR_INST_POWER"},
        FaultCase{"PztChannelA", "kq700p", "", "", "", "", pzt_error(1),
                  "Triple PZT node: Large aperture channel A fault\n", "ERR_INST_POWER"},
        FaultCase{"PztChannelB", "kq700p", "", "", "", "", pzt_error(2 | 16),
                  "Triple PZT node: Large aperture channel B fault\n", "ERR_INST_POWER"},
        FaultCase{"PztChannelC", "kq700p", "", "", "", "", pzt_error(4),
                  "Triple PZT node: Large aperture channel C fault\n", "ERR_INST_POWER"},
        FaultCase{"PztUnderVoltage", "hvtcan", "", "", "", "", pzt_error(16),
                  "Triple PZT node: High voltage supply under-voltage fault\n", "ERR_INST_POWER"},
        FaultCase{"PztOverVoltage", "hvtcan", "", "", "", "", pzt_error(32 | 64),
                  "Triple PZT node: High voltage supply over-voltage fault\n", "ERR_INST_POWER"},
        FaultCase{"PztVsyncLost", "rdxcan", "", "", "", "", pzt_error(64),
                  "Triple PZT node: VSync lost\n", "ERR_INST_POWER"}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

// The KQ family's system words: each powers on with the KQ bring-up and powers off to the KQ safe
// state, the PIFOC offset set to 0 and the LED dark with its set-up cleared.
TEST(CanPowerOff, EveryKqSystemPowersOnAndOffAsTheKqFamily)
{
    for (const char *word : {"KQ7000", "KQ6000", "BorelXRICO", "BorelXRGPICO"}) {
        SCOPED_TRACE(word);
        CanDemo can("kq7000");
        can.cal_replace("KQ7000 24 12 3025", std::string(word) + " 24 12 3025");
        const std::string out = can.power_on("print \"off\"\nreset inst 0\n");
        expect_reached_the_end(out);
        EXPECT_TRUE(stamped(out, "Instrument OFF\n")) << out;
        const std::string bridge = can.log("CAN");
        // What the power-off sent: all after the power-on's last step, the scanner triggering.
        const size_t on = bridge.find("CAN_RegisterEvents on");
        ASSERT_NE(on, std::string::npos) << bridge;
        const std::string after = bridge.substr(on);
        const size_t pifoc = after.find("CAN_SDOWrite node=127 index=0x2009 sub=1");
        const size_t led = after.find("CAN_SDOWrite node=61 index=0x2001");
        const size_t setup = after.find("CAN_SDOWrite node=61 index=0x2000");
        EXPECT_NE(pifoc, std::string::npos) << after;
        EXPECT_NE(led, std::string::npos) << after;
        EXPECT_NE(setup, std::string::npos) << after;
        EXPECT_TRUE(pifoc < led && led < setup) << after;
    }
}

// A brush-motor node of product code 0x267215D7 with a type-1 (encoded) zoom has no list of zoom
// positions to read: the power-on takes its fixed table and reads the zoom's position. Without a
// zoom nothing of the zoom is read.
TEST(CanPowerOn, ABrushMotorOfTheSecondKindPowersOnWithAndWithoutAZoom)
{
    const std::string product = setting("CAN63", "product", 0x267215D7);
    {
        CanDemo can("kq7000", product);
        can.cal_replace("Zoom 2\n", "Zoom 1\n");
        const std::string out = can.power_on();
        expect_reached_the_end(out);
        EXPECT_TRUE(has(out, "Encoded zoom changer\nNum zoom changer positions = 6\n")) << out;
        const std::string bridge = can.log("CAN");
        EXPECT_FALSE(has(bridge, "CAN_SDORead node=63 index=0x2015")) << bridge;
        EXPECT_TRUE(has(bridge, "CAN_SDORead node=63 index=0x2012")) << bridge;
    }
    {
        CanDemo can("kq7000", product);
        can.cal_replace("Zoom 2\n", "");
        const std::string out = can.power_on();
        expect_reached_the_end(out);
        EXPECT_FALSE(has(out, "zoom changer")) << out;
        const std::string bridge = can.log("CAN");
        EXPECT_FALSE(has(bridge, "CAN_SDORead node=63 index=0x2012")) << bridge;
        EXPECT_FALSE(has(bridge, "CAN_SDORead node=63 index=0x2015")) << bridge;
    }
}

// With live video on, the power-on's own automatic light mode waits for the power-on to end: the
// gain control's thread reads and turns the ND wheel (node 64, level object 0x2028) only after the
// power-on's last step on the bus, the bridge's triggering word.
TEST(CanPowerOn, WithLiveVideoTheGainControlStartsOnlyOnceThePowerOnHasFinished)
{
    CanDemo can("hvtcan");
    const std::string out = can.demo.run("reset 1 \"hvtcan.cal\"\nfg_grab_live(1)\nreset inst 1\n"
                                         "print \"on =\"; si.instrumentOn\nwait 2\n");
    expect_reached_the_end(out);
    const std::string bridge = can.log("CAN");
    const size_t registered = bridge.find("CAN_RegisterEvents on");
    ASSERT_NE(registered, std::string::npos) << bridge;
    const size_t last_step = bridge.find("CAN_SDOWrite node=127 index=0x2010 sub=2", registered);
    ASSERT_NE(last_step, std::string::npos) << bridge;
    EXPECT_EQ(bridge.find("node=64 index=0x2028"), bridge.find("node=64 index=0x2028", last_step)) << bridge;
    EXPECT_NE(bridge.find("CAN_SDORead node=64 index=0x2028", last_step), std::string::npos) << bridge;
}

// A fault of the bridge library's call (address: an SDO's object index, -1 any), once.
std::string bridge_fault(const char *call, const char *kind, int64_t value, int64_t address = -1)
{
    return std::string("\n[[faults]]\ndevice = \"CAN\"\ncall = \"") + call + "\"\nkind = \"" + kind +
           "\"\nvalue = " + std::to_string(value) + "\naddress = " + std::to_string(address) + "\ntimes = 1\n";
}

// A power-on that fails at any step leaves nothing running or listening: no event callbacks nor
// PDOs registered with the bridge (so no later PDO reaches the program), no gain control, no sleep
// watch; the same power-on typed again, the fault gone, reaches its end.
struct FailedOnCase {
    const char *name;
    const char *demo;
    const char *cal_from, *cal_to;
    std::string fault;
    const char *line;       // what the failure prints
    const char *status;
};

void PrintTo(const FailedOnCase &c, std::ostream *os)
{
    *os << c.name;
}

class CanFailedPowerOn : public ::testing::TestWithParam<FailedOnCase> {};

TEST_P(CanFailedPowerOn, LeavesNothingRunningAndTheNextPowerOnSucceeds)
{
    const FailedOnCase &c = GetParam();
    CanDemo can(c.demo, c.fault);
    if (c.cal_from[0] != '\0')
        can.cal_replace(c.cal_from, c.cal_to);
    const std::string out = can.power_on("print \"again\"\nreset inst 1\nprint \"on =\"; si.instrumentOn\n");
    const size_t again = out.find("again\n");
    ASSERT_NE(again, std::string::npos) << out;
    const std::string first = out.substr(0, again), second = out.substr(again);
    EXPECT_TRUE(has(first, c.line)) << first;
    EXPECT_TRUE(has(first, std::string("Wexhaven: ") + c.status + "\non =0\n")) << first;
    EXPECT_FALSE(has(first, "Instrument ON")) << first;
    expect_reached_the_end(second);
    EXPECT_FALSE(has(out, "can_agc_thread_func")) << out;
    // On the bridge: whatever the failed power-on registered is let go before the next one starts.
    const std::string bridge = can.log("CAN");
    const size_t on_again = bridge.rfind("CAN_EnumerateBridges");
    ASSERT_NE(on_again, std::string::npos) << bridge;
    const std::string failed = bridge.substr(0, on_again);
    const size_t registered = failed.rfind("CAN_RegisterEvents on");
    if (registered != std::string::npos) {
        const size_t off = failed.find("CAN_RegisterEvents off", registered);
        EXPECT_NE(off, std::string::npos) << failed;
        EXPECT_NE(failed.find("CAN_UnregisterPDOs", off), std::string::npos) << failed;
    }
    EXPECT_EQ(bridge_count(bridge, "CAN_RegisterEvents on"), 1u + (registered != std::string::npos ? 1u : 0u)) << bridge;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanFailedPowerOn,
    ::testing::Values(
        FailedOnCase{"AtConnect", "hvtcan", "", "", bridge_fault("CAN_Connect", "code", -3),
                     "can_inst_on: CAN_Connect canErr = -3\n", "ERR_CAN_FINDING_BRIDGE"},
        FailedOnCase{"AtTheFirmwareRead", "hvtcan", "", "", bridge_fault("CAN_GetFirmwareVersion", "code", -3),
                     "can_inst_on: CAN_GetFirmwareVersion canErr = -3\n", "ERR_CAN_BRIDGE_ERROR"},
        FailedOnCase{"AtTheScannerCheck", "kq7000", "Pifoc 1234\n", "Pifoc 1234\nPifocType 2\n",
                     bridge_fault("CAN_SDORead", "nak", 0x06020000, 0x2041),
                     "Scanner verification failed. Verify connections and configuration.\n",
                     "ERR_CAN_DIGITAL_SCANNER_MISSING"},
        FailedOnCase{"AfterTheEventsAreRegistered", "hvtcan", "", "",
                     bridge_fault("CAN_SDOWrite", "nak", 0x06020000, 0x2010), "can_inst_on: ERR_",
                     "ERR_CAN_SDO_RAMP_ERROR"}),
    [](const ::testing::TestParamInfo<FailedOnCase> &info) { return std::string(info.param.name); });

// A power-on that fails at a later step undoes what it set up, in the order the power-off takes and
// with the power-off's steps: on KQ7000 a ramp configuration holding a 5,000-character line (after the
// LED's set-up and level), on the HVT-CAN families a refused write of the bridge's configuration word
// (after the events' registering). The nodes are put in their safe state (the PIFOC offset and the LED
// dark, the diffuser disks off), the configuration word cleared, the events let go and the bridge
// disconnected; `quit` then sends nothing more. Before, the bridge's log ended with the power-on's own
// steps: no LED off, no disks off, no disconnect, at the failure or at `quit`.
struct UndoneCase {
    const char *name;
    const char *demo;
    std::string fault;
    bool long_ramp_line;      // the ramp configuration gets a line of 5,000 characters
    const char *status;
    const char *failed_after;   // the power-on's last step before the failure, in the bridge's log
    std::vector<const char *> undone;   // the power-off's steps after it, in this order
};

void PrintTo(const UndoneCase &c, std::ostream *os)
{
    *os << c.name;
}

class CanFailedPowerOnUndone : public ::testing::TestWithParam<UndoneCase> {};

TEST_P(CanFailedPowerOnUndone, InThePowerOffsOrder)
{
    const UndoneCase &c = GetParam();
    CanDemo can(c.demo, c.fault);
    if (c.long_ramp_line) {
        const std::string config = can.demo.path("ramps/canrampcfg.txt");
        scratch::write_file(config, scratch::read_file(config) + "# " + std::string(5000, 'x') + "\n");
    }
    const std::string out = can.power_on("print \"quit\"\n");
    EXPECT_TRUE(has(out, std::string("Wexhaven: ") + c.status + "\non =0\nquit\n")) << out;
    const std::string bridge = can.log("CAN");
    size_t at = bridge.rfind(c.failed_after);
    ASSERT_NE(at, std::string::npos) << bridge;
    for (const char *step : c.undone) {
        const size_t found = bridge.find(step, at);
        EXPECT_NE(found, std::string::npos) << "no " << step << " after " << bridge.substr(at);
        if (found == std::string::npos)
            return;
        at = found + 1;
    }
    // The bridge let go is the last the failed power-on sent, and `quit` sends nothing more.
    EXPECT_EQ(bridge.substr(at - 1), "CAN_Disconnect\n") << bridge.substr(at - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanFailedPowerOnUndone,
    ::testing::Values(
        UndoneCase{"Kq7000RampConfigurationLineTooLong", "kq7000", "", true, "ERR_CORRUPT_RAMP_CFG_FILE",
                   "CAN_SDOWrite node=61 index=0x2004",
                   {"CAN_SDOWrite node=127 index=0x2009", "CAN_SDOWrite node=61 index=0x2001",
                    "CAN_SDOWrite node=61 index=0x2000", "CAN_SDOWrite node=127 index=0x2010 sub=2", "CAN_Disconnect"}},
        UndoneCase{"HvtCanConfigurationWordRefused", "hvtcan", bridge_fault("CAN_SDOWrite", "nak", 0x06020000, 0x2010),
                   false, "ERR_CAN_SDO_RAMP_ERROR", "CAN_RegisterEvents on",
                   {"CAN_SDOWrite node=70 index=0x2000", "CAN_SDOWrite node=68 index=0x2000",
                    "CAN_SDOWrite node=127 index=0x2010 sub=2", "CAN_RegisterEvents off", "CAN_Disconnect"}},
        UndoneCase{"WsHvtCanConfigurationWordRefused", "wshvtcan",
                   bridge_fault("CAN_SDOWrite", "nak", 0x06020000, 0x2010), false, "ERR_CAN_SDO_RAMP_ERROR",
                   "CAN_RegisterEvents on",
                   {"CAN_SDOWrite node=70 index=0x2000", "CAN_SDOWrite node=127 index=0x2010 sub=2",
                    "CAN_RegisterEvents off", "CAN_Disconnect"}},
        UndoneCase{"RdxCanConfigurationWordRefused", "rdxcan",
                   bridge_fault("CAN_SDOWrite", "nak", 0x06020000, 0x2010), false, "ERR_CAN_SDO_RAMP_ERROR",
                   "CAN_RegisterEvents on",
                   {"CAN_SDOWrite node=70 index=0x2000", "CAN_SDOWrite node=127 index=0x2010 sub=2",
                    "CAN_RegisterEvents off", "CAN_Disconnect"}}),
    [](const ::testing::TestParamInfo<UndoneCase> &info) { return std::string(info.param.name); });

// The encoded zoom's calibration file with a blank line left at its end (as an editor leaves it): the
// HVT-CAN power-on reads its pairs and reaches its end.
TEST(CanPowerOn, AZoomCalibrationEndingWithABlankLinePowersOn)
{
    CanDemo can("hvtcan");
    const std::string zoom = can.demo.path("ZoomCal.txt");
    const std::string pairs = scratch::read_file(zoom);
    ASSERT_FALSE(pairs.empty());
    scratch::write_file(zoom, pairs + "\n");
    const std::string out = can.power_on();
    expect_reached_the_end(out);
    EXPECT_FALSE(has(out, "Expected two numbers")) << out;
}

// A second power-on that fails before it has entered the bridge in the device table again (the
// bridge does not connect, as at a Ctrl-C there): the power-off after it says nothing of a row it
// had no need to remove, only the power-on's own failure.
TEST(CanPowerOn, ASecondPowerOnThatFailsEarlySaysOnlyItsFailure)
{
    CanDemo can("hvtcan", bridge_fault("CAN_Connect", "code", -3) + "from = 2\n");
    const std::string out = can.power_on("print \"again\"\nreset inst 1\nprint \"on =\"; si.instrumentOn\n");
    const size_t again = out.find("again\n");
    ASSERT_NE(again, std::string::npos) << out;
    expect_reached_the_end(out.substr(0, again));
    const std::string second = out.substr(again);
    EXPECT_TRUE(has(second, "can_inst_on: CAN_Connect canErr = -3\n")) << second;
    EXPECT_TRUE(has(second, "Wexhaven: ERR_CAN_FINDING_BRIDGE\non =0\n")) << second;
    EXPECT_TRUE(stamped(second, "Instrument OFF\n")) << "the first power-on's nodes are switched off: " << second;
    EXPECT_FALSE(has(out, "dev_remove_device")) << out;
}

// With live video on, a power-on that fails and then one that succeeds: the failed one has let go of
// its hold on the gain control, so the automatic light mode typed afterwards regulates.
TEST(CanPowerOn, AfterAFailedPowerOnWithLiveVideoTheAutomaticLightRegulates)
{
    CanDemo can("hvtcan", bridge_fault("CAN_SDOWrite", "nak", 0x06020000, 0x2010));
    const std::string out = can.demo.run("reset 1 \"hvtcan.cal\"\nfg_grab_live(1)\nreset inst 1\nprint \"again\"\n"
                                         "reset inst 1\nprint \"on =\"; si.instrumentOn\nwrite inst llc man\n"
                                         "write inst llc auto\nwait 2\nread inst llc status\n");
    const size_t again = out.find("again\n");
    ASSERT_NE(again, std::string::npos) << out;
    EXPECT_TRUE(has(out.substr(0, again), "Wexhaven: ERR_CAN_SDO_RAMP_ERROR\n")) << out;
    expect_reached_the_end(out.substr(again));
    EXPECT_TRUE(has(out, "Mode = Auto\n")) << out;
    // The thread turned the wheel (node 64's level, object 0x2028) after the last power-on's end.
    const std::string bridge = can.log("CAN");
    const size_t registered = bridge.rfind("CAN_RegisterEvents on");
    ASSERT_NE(registered, std::string::npos) << bridge;
    const size_t last_on = bridge.find("CAN_SDOWrite node=127 index=0x2010 sub=2", registered);
    ASSERT_NE(last_on, std::string::npos) << bridge;
    EXPECT_NE(bridge.find("CAN_SDORead node=64 index=0x2028", last_on), std::string::npos) << bridge;
}

// A Ctrl-C during a power-on whose every bridge call answers 3 s late, once the nodes are listed: the
// power-on ends at the call under way through its failure path, never reaching "Instrument ON"; the
// record says off and an acquisition is refused.
TEST(CanPowerOn, ACtrlCDuringASlowPowerOnEndsItAndLeavesTheInstrumentOff)
{
    CanDemo can("wshvtcan", "\n[[faults]]\ndevice = \"CAN\"\nkind = \"late\"\nvalue = 3000\ntimes = 0\n");
    console_harness::PtySession s({}, can.demo.options());
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.expect("Tinkra> ", 30000)) << s.output();
    s.send("reset 1 \"wshvtcan.cal\"\nreset inst 1\n");
    ASSERT_TRUE(s.expect("Instrument CAN node status:\n", 60000)) << s.output();
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("can_inst_on: ERR_WEXHAVEN_ABORTED\n", 30000)) << s.output();
    ASSERT_TRUE(s.expect("Wexhaven: ERR_WEXHAVEN_ABORTED\n", 30000)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", 30000)) << s.output();
    s.send("print \"on =\"; si.instrumentOn\n");
    ASSERT_TRUE(s.expect("on =0\n", 30000)) << s.output();
    s.send("window default\nacquire 0 0\n");
    EXPECT_TRUE(s.expect("Instrument is off (reset inst 1)\n", 30000)) << s.output();
    s.send("quit\n");
    EXPECT_NE(s.wait_exit(30000), -1) << s.output();
    EXPECT_FALSE(has(s.output(), "Instrument ON")) << s.output();
}

TEST(CanPowerOn, AWandNeverOperationalIsLeftOut)
{
    CanDemo can("hvtcan", setting("CAN72", "operational", 0));
    const std::string out = can.power_on();
    EXPECT_TRUE(stamped(out, "wait_for_node_operational: Timeout waiting for node CAN_NODE_ID_WAND operational: "
                             "CAN_GetNodeState status = 1\n"))
        << out;
    expect_reached_the_end(out);
    EXPECT_EQ(bridge_count(can.log("CAN"), "CAN_GetNodeState 72"), 10u);
}

TEST(CanPowerOn, IgnoreFocusNdwSkipsTheHoming)
{
    CanDemo can("hvtcan");
    can.cal_replace("IgnoreLAPS\n", "IgnoreLAPS\nIgnoreFocusNDW\n");
    const std::string out = can.power_on();
    expect_reached_the_end(out);
    EXPECT_FALSE(has(can.log("CAN64"), "CAN_SDOWrite node=64 index=0x2020")) << can.log("CAN64");
    // The encoded zoom on the same node is still brought up.
    EXPECT_TRUE(has(can.log("CAN64"), "CAN_SDOWrite node=64 index=0x2019")) << can.log("CAN64");
}

TEST(CanPowerOn, MoveturMovesTheKq7000Turret)
{
    CanDemo can("kq7000");
    const std::string out = can.power_on("movetur(3)\nprint \"turret =\"; si.turretPos\n");
    EXPECT_TRUE(has(out, "turret =3\n")) << out;
    EXPECT_TRUE(has(can.log("CAN"), "CAN_SDOWrite node=63")) << can.log("CAN");
}

// The power-off forgets what the power-on found of the bridge and keeps the address the calibration
// gave: the next power-on finds the bridge again without the file read again.
TEST(CanPowerOff, SaysSoAndPowersOnAgainWithTheCalibrationsAddress)
{
    CanDemo can("kq7000");
    const std::string out = can.power_on("reset inst 0\nprint \"on =\"; si.instrumentOn\nreset inst 1\n"
                                         "print \"again =\"; si.instrumentOn\nreset inst 0\n");
    EXPECT_TRUE(stamped(out, "Instrument OFF\n")) << out;
    EXPECT_TRUE(has(out, "Instrument OFF\non =0\n")) << out;
    EXPECT_TRUE(has(out, "Instrument ON\nagain =1\n")) << out;
    EXPECT_FALSE(has(out, "ERR_")) << out;
    const std::string bridge = can.log("CAN");
    EXPECT_EQ(bridge_count(bridge, "CAN_Disconnect"), 2u) << bridge;
    // The LED was left dark and its set-up cleared.
    EXPECT_TRUE(has(bridge, "CAN_SDOWrite node=61 index=0x2000")) << bridge;
}

}  // namespace
