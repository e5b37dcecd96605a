// Scenario files: a complete good file builds the world; every kind of bad file is refused with
// its file, line and cause, and nothing is left started.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "core/rtio_devices.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/lonely_fifo.h"
#include "support/sim_world.h"

namespace {

// The values here are read back one by one in GoodFileBuildsTheWorld, so a change to one needs its
// expectation changed too. Several differ from what a world has by default, such as 320x240 at 10
// bits against 640x480 at 8, so a key that was read but not used would show. The file names are
// relative and count from the scenario's own folder, where "cfg", "logs" and "cfg/x.cal" have to
// exist before the start.
const char kGoodScenario[] = R"(# Every section of a scenario.
time_scale = 25.0
wavelength = 0.6328
log_dir = "logs"

[display]
png = "cfg/live.png"

[instrument]
family = "Dunlin"
board = "Dunlin"
config_dir = "cfg"
calibration = "x.cal"

[surface]
piston = 0.1
tilt = [0.5, -0.25]
power = 1.0
astigmatism = [0.2, 30.0]
coma = [0.1, 45.0]
contrast = 0.9
[[surface.steps]]
at = [0.5, 0.0]
angle = 0.0
height = 0.25
[[surface.islands]]
center = [-0.5, 0.5]
radius = 0.1
height = 0.05
[[surface.masks]]
circle = [0.0, 0.0, 0.95]
outside = true

[camera]
width = 320
height = 240
bits = 10
frame_rate = 60.0
noise = 1.5
gain = 1.2
saturation = 1000
bad_pixels = [[1, 2, 1023], [5, 6, 0]]
pixel_size = 9.9
seed = 77
shutter_full = 4095
row_timing = true
interlaced = true
devices = 2
cameras = 3
[[camera.modes]]
name = "full"
[[camera.modes]]
width = 160
height = 120
bits = 8
frame_rate = 120.0
scale = 2.0

[pzt]
gain = 0.04
nonlinearity = 0.01

[light]
type = "HeNe"
brightness = 0.9
level = 0.5

[stage]
best_focus = 1.0
depth_of_focus = 0.2
[[stage.axes]]
name = "z"
min = -5.0
max = 5.0
speed = 2.0
position = 1.0
steps = 3200.0
home = 0.0
limits = true

[dunlin]
board_type = 5
version_low = 3
version_high = 2
zoom_time_ms = 800
stack_fault = "until_cleared"

[[devices]]
model = "QT300MX"
com = 3

[[devices]]
model = "QT300MX_B"
com = 4

[[faults]]
device = "COM3"
kind = "late"
value = 100

[[faults]]
device = "ZuVov"
call = "ReadDevice"
kind = "code"
value = 17
address = 2
from = 3
)";

}  // namespace

// Follows one world from its start to its stop: first what each table of the scenario set up,
// asked through the program's own calls and through sim(), then what the stop undoes and what it
// leaves on disk.
TEST(Scenario, GoodFileBuildsTheWorld)
{
    // Ends the test with the load error when the simulator could not be loaded, since everything
    // below calls through sim().
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    // The time scale belongs to the process, not to the world object, so it is noted before the
    // start and compared again after the stop.
    double scale_before = pl_time_scale();
    SimWorld world;
    // Both folders and the calibration file are made before the start, because a scenario that
    // names a missing one is refused, as the rows for 'config_dir', 'log_dir', 'png' and
    // 'calibration' in the bad files show.
    ASSERT_EQ(pl_make_dir((world.dir() / "cfg").c_str()), 0);
    ASSERT_EQ(pl_make_dir((world.dir() / "logs").c_str()), 0);
    scratch::write_file(world.dir() / "cfg/x.cal", "Dunlin 24 10 1001\n");
    ASSERT_TRUE(world.start(kGoodScenario)) << world.error();

    EXPECT_EQ(pl_time_scale(), 25.0);
    // The scenario says only "cfg"; the simulator gives back the full path, joined to the
    // scenario's folder.
    EXPECT_EQ(std::string(sim().config_dir()), world.dir() / "cfg");
    // A listed serial device is reachable in two ways which must agree: the path sim().port()
    // gives and the environment variable WX_PORT_COM<n>.
    for (int com : {3, 4}) {
        const char *port = sim().port(com);
        ASSERT_NE(port, nullptr) << com;
        std::string variable = "WX_PORT_COM" + std::to_string(com);
        ASSERT_NE(std::getenv(variable.c_str()), nullptr);
        EXPECT_EQ(std::string(std::getenv(variable.c_str())), port);
    }
    EXPECT_EQ(sim().port(5), nullptr);
    EXPECT_EQ(sim_state_value("RTIO0", "trigger_us"), -1.0);
    // The answer comes back in the request's own value field. It is the 5 given as board_type in
    // [dunlin], so the table has reached the board behind the device call.
    rtioRequest read_type{1, 13, 0};
    EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &read_type), 0);
    EXPECT_EQ(read_type.value, 5u);
    rtioRequest read_status{1, 1, 0};
    ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &read_status), 0);
    // Only the bit 0x04 is compared, so the other status bits may take any value.
    EXPECT_EQ(read_status.value & 0x04, 0x04u) << "the scenario's stack fault";

    SimCamera cam{};
    ASSERT_EQ(sim().camera(&cam), SIM_OK);
    EXPECT_EQ(cam.width, 320);
    EXPECT_EQ(cam.bits, 10);
    EXPECT_EQ(cam.devices, 2);
    EXPECT_EQ(cam.cameras, 3);
    EXPECT_EQ(cam.modes, 2);
    EXPECT_EQ(cam.pixel_um, 9.9);
    EXPECT_EQ(cam.shutter_full, 4095.0);
    EXPECT_EQ(cam.row_timing, 1);
    EXPECT_EQ(cam.interlaced, 1);
    SimCameraMode full{}, small{};
    ASSERT_EQ(sim().camera_mode(0, &full), SIM_OK);
    ASSERT_EQ(sim().camera_mode(1, &small), SIM_OK);
    // Modes are numbered from 0, so with two of them the index 2 is the first one past the end.
    // The refused call is handed the struct already filled with mode 1, and the checks of small
    // further down hold only if the refusal leaves it untouched.
    EXPECT_EQ(sim().camera_mode(2, &small), SIM_BAD_ARGUMENT);
    EXPECT_EQ(std::string(full.name), "full");
    EXPECT_EQ(full.width, 320) << "a mode starts from the camera's own settings";
    EXPECT_EQ(full.bits, 10);
    EXPECT_EQ(full.frame_rate, 60.0);
    EXPECT_EQ(std::string(small.name), "160x120 8-bit 120 Hz") << "a mode without a name is named by its settings";
    EXPECT_EQ(small.scale, 2.0);
    EXPECT_EQ(std::string(sim().live_png()), world.dir() / "cfg/live.png");
    int64_t value = 0;
    // The fault is set for ReadDevice at address 2 from the third time on. Each round also asks
    // for address 1 and for AcquireStart, and these must neither fire nor be counted: if all
    // questions counted, the third would be the ReadDevice at address 2 of the first round.
    // Counted rightly, that question gets none, none and then the code in rounds 1, 2 and 3.
    for (int64_t grab = 1; grab <= 3; ++grab) {
        EXPECT_EQ(sim().fault_next("ZuVov", "ReadDevice", 1, &value), SIM_FAULT_NONE);
        EXPECT_EQ(sim().fault_next("ZuVov", "AcquireStart", 2, &value), SIM_FAULT_NONE);
        EXPECT_EQ(sim().fault_next("ZuVov", "ReadDevice", 2, &value), grab == 3 ? SIM_FAULT_CODE : SIM_FAULT_NONE);
    }
    // The value starts at 0, and the last question of the third round is the one that hits, so 17
    // can only have come from the fault.
    EXPECT_EQ(value, 17) << "frame 2 of the third grab";
    ASSERT_EQ(sim().log_add("ZuVov", "AcquireStop()"), SIM_OK);

    // The world object outlives this stop, so its folder, with the logs in it, can still be read
    // below.
    sim().stop();
    EXPECT_EQ(scratch::read_file(world.dir() / "logs/ZuVov.log"), "AcquireStop()\n") << "the logs are kept";
    EXPECT_EQ(scratch::read_file(world.dir() / "logs/COM3.log"), "");
    EXPECT_EQ(std::string(sim().live_png()), "");
    EXPECT_EQ(pl_time_scale(), scale_before);
    EXPECT_EQ(std::getenv("WX_PORT_COM3"), nullptr);
    // The same request was answered with 0 while the world ran; ENODEV now shows that the board
    // went with it.
    EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &read_type), ENODEV);
}

// The [instrument] table is the one a scenario cannot do without, so this is the smallest file
// that starts. The expectations pin the defaults that other scenarios rely on when they leave a
// table out.
TEST(Scenario, AnInstrumentAloneIsAWorldOfDefaults)
{
    SimWorld world("[instrument]\n");
    ASSERT_TRUE(world.ok()) << world.error();
    EXPECT_EQ(std::string(sim().config_dir()), "");
    EXPECT_EQ(sim().light_level(), 1.0);
    SimCamera cam{};
    ASSERT_EQ(sim().camera(&cam), SIM_OK);
    // The product of three counts is 1 only when each of them is 1. The single mode is there
    // although no [[camera.modes]] was given.
    EXPECT_EQ(cam.devices * cam.cameras * cam.modes, 1) << "one device, camera and mode";
    // This is the frame time, about 33333.3 microseconds at 30 Hz; a scenario's own shutter_full,
    // such as 4095 above, takes its place.
    EXPECT_EQ(cam.shutter_full, 1e6 / 30.0) << "the shutter counts microseconds of a 30 Hz frame";
    EXPECT_EQ(cam.row_timing, 0) << "every row at the frame start unless asked";
    EXPECT_EQ(cam.interlaced, 0);
    SimCameraMode mode{};
    ASSERT_EQ(sim().camera_mode(0, &mode), SIM_OK);
    EXPECT_EQ(std::string(mode.name), "640x480 8-bit 30 Hz");
    EXPECT_EQ(std::string(sim().live_png()), "");
    rtioRequest r{1, 13, 0};
    EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), ENODEV) << "no Dunlin board without one named";
}

// The line counts from 1, and is 0 when the cause belongs to no line, as with a missing table. A
// wrong value is usually reported at its key and a missing one at its table's header: a "code"
// fault with value = 0 on its fourth line gives 4, the same kind of fault without a value gives 1.
struct BadCase {
    std::string text;
    int line;
    std::string cause;   // the whole cause; "~" + text: the cause starts with the text
};

// Each row is a whole scenario with one fault. Most rows leave out [instrument] and still get
// their own cause, because that lack is named only when nothing else is wrong: "colour = 1"
// reports the unknown key, while a good [surface] table alone reports the missing instrument.
TEST(Scenario, BadFilesNameFileLineAndCause)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    // The folder's path is part of some expected causes, since a relative name in a scenario is
    // reported as joined to the folder of the scenario file.
    scratch::Dir dir;
    // One mode more than the console's system record holds.
    std::string seven_modes = "[camera]\nmodes = [";
    for (int i = 1; i <= 7; ++i)
        seven_modes += std::string(i > 1 ? ", " : "") + "{name = \"m" + std::to_string(i) + "\"}";
    seven_modes += "]\n";
    // At 300 characters it is well past the 80 that are quoted, so the expected causes hold its
    // first 80 and then "...".
    const std::string long_word(300, 'Z');
    // Some limits follow from the defaults. With no 'bits' given a pixel has 8, so 'saturation'
    // ends at 255 and 300 is refused, though the good scenario may have 1000 at 10 bits; with no
    // 'width' given a frame is 640 wide, so a bad pixel at column 700 lies outside. A change of
    // the camera's defaults therefore changes these rows as well.
    const BadCase cases[] = {
        {"colour = 1\n", 1, "unknown key 'colour'"},
        {"[camera]\nwidht = 640\n", 2, "unknown key 'widht' in [camera]"},
        {"[camera]\nbits = \"eight\"\n", 2, "'bits' must be a whole number"},
        {"[camera]\nwidth = 640.5\n", 2, "'width' must be a whole number"},
        {"[camera]\n\nbits = 20\n", 3, "'bits' must be between 8 and 16"},
        {"[camera]\nsaturation = 300\n", 2, "'saturation' must be between 1 and 255"},
        {"[camera]\nbad_pixels = [[700, 2, 10]]\n", 2, "a bad pixel lies outside the frame or above full scale"},
        {"time_scale = 0\n", 1, "'time_scale' must be between 0.01 and 1e+06"},
        {"time_scale = 0.005\n", 1, "'time_scale' must be between 0.01 and 1e+06"},
        {"wavelength = \"red\"\n", 1, "'wavelength' must be a number"},
        {"camera = 5\n", 1, "'camera' must be a table"},
        {"[instrument]\nfamily = \"Zebra\"\n", 2, "'family' names no instrument family: 'Zebra'"},
        {"[instrument]\nboard = \"Abacus\"\n", 2, "'board' names no instrument board: 'Abacus'"},
        {"[surface]\ntilt = [1.0]\n", 2, "'tilt' must be a list of 2 numbers"},
        {"[surface]\ncontrast = 1.5\n", 2, "'contrast' must be between 0 and 1"},
        {"[[surface.masks]]\ncircle = [0, 0, 1]\nrect = [0, 0, 1, 1]\n", 1, "a mask needs either 'circle' or 'rect'"},
        {"[[surface.masks]]\nrect = [0, 0, -1, 1]\n", 2, "'rect' needs u0 < u1 and v0 < v1"},
        {"[pzt]\nnonlinearity = 0.9\n", 2, "'nonlinearity' must be between -0.5 and 0.5"},
        {"[light]\ntype = \"Candle\"\n", 2, "'type' names no light source: 'Candle'"},
        {"[[stage.axes]]\nname = \"x\"\nmin = 0.0\nmax = 1.0\nposition = 2.0\n", 1,
         "axis 'x': 'position' lies outside its limits"},
        {"[[stage.axes]]\nname = \"w\"\n", 1, "~an axis needs a 'name'"},
        {"[[stage.axes]]\nname = \"x\"\nmin = 0.0\nmax = 1.0\nhome = 2.0\n", 5, "axis 'x': 'home' lies outside its limits"},
        {"[[stage.axes]]\nname = \"x\"\nsteps = 0\n", 3, "'steps' must be between 0.001 and 1e+09"},
        {"[[stage.axes]]\nname = \"x\"\nlimits = 1\n", 3, "'limits' must be true or false"},
        {"[dunlin]\nstack_fault = \"sometimes\"\n", 2,
         "'stack_fault' must be \"none\", \"until_cleared\" or \"persistent\""},
        {"[dunlin]\nzoom_never_arrives = 1\n", 2, "'zoom_never_arrives' must be true or false"},
        {"[camera]\nrow_timing = \"yes\"\n", 2, "'row_timing' must be true or false"},
        {"[[devices]]\nmodel = \"XYZ\"\ncom = 3\n", 2, "unknown device model 'XYZ'"},
        {"[[devices]]\nmodel = \"QT300MX\"\n", 1, "device QT300MX needs a 'com' number"},
        {"[[devices]]\nmodel = \"QT300MX\"\ncom = 300\n", 3, "'com' must be between 1 and 256"},
        {"[[devices]]\nmodel = \"CAN_AMP\"\ncan_node = 20\n", 1, "device CAN_AMP needs the 'axis' of the stage it holds"},
        {"[[stage.axes]]\nname = \"x\"\n[[devices]]\nmodel = \"CAN_AMP\"\ncan_node = 20\naxis = \"z\"\n", 3,
         "device CAN_AMP holds stage axis 'z', which the stage does not have"},
        {"[[devices]]\nmodel = \"QT300MX\"\ncom = 2\n[[devices]]\nmodel = \"QT300MX_B\"\ncom = 2\n", 6,
         "COM2 is taken twice"},
        {"[[faults]]\ndevice = \"COM9\"\nkind = \"drop\"\n", 1, "~a fault needs the 'device' of a listed device"},
        {"[instrument]\nboard = \"Dunlin\"\n[[faults]]\ndevice = \"RTIO0\"\nkind = \"explode\"\n", 3,
         "~a fault needs a 'kind'"},
        {"[camera\n", 1, "~"},
        {"[instrument]\nconfig_dir = \"nowhere\"\n", 2, "'config_dir': no folder " + dir / "nowhere"},
        {"[[camera.modes]]\nname = \"a\"\n[[camera.modes]]\nname = \"a\"\n", 3, "mode 'a' is given twice"},
        {seven_modes, 2, "a camera has at most 6 modes"},
        {"[[camera.modes]]\nscale = 0.5\n", 2, "'scale' must be between 1 and 64"},
        {"[camera]\ncameras = 10\n", 2, "'cameras' must be between 1 and 9"},
        {"log_dir = \"nowhere\"\n", 1, "'log_dir': no folder " + dir / "nowhere"},
        {"[display]\npng = \"nowhere/live.png\"\n", 2, "'png': no folder for " + dir / "nowhere/live.png"},
        {"[[faults]]\ndevice = \"ZuVov\"\ncall = 3\nkind = \"code\"\n", 3, "'call' must be a text"},
        {"[instrument]\ncalibration = \"none.cal\"\n", 2, "'calibration': no file " + dir / "none.cal"},
        // A late answer beyond a minute, or a code fault that returns success, cannot be meant.
        {"[[faults]]\ndevice = \"ZuVov\"\nkind = \"late\"\nvalue = 1000000000000000\n", 4,
         "a 'late' fault needs a 'value' between 0 and 60000 ms"},
        {"[[faults]]\ndevice = \"ZuVov\"\nkind = \"late\"\nvalue = -5\n", 4,
         "a 'late' fault needs a 'value' between 0 and 60000 ms"},
        {"[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"code\"\n", 1,
         "a 'code' fault needs a 'value' other than 0"},
        {"[[faults]]\ndevice = \"ZuVov\"\nkind = \"code\"\nvalue = 0\n", 4, "a 'code' fault needs a 'value' other than 0"},
        // A device that never falls quiet sends something, at a pace a line could carry.
        {"[[faults]]\ndevice = \"ZuVov\"\nkind = \"flood\"\nvalue = 0\n", 4,
         "a 'flood' fault's 'value' is the junk bytes sent every 5 ms: 1 to 65536"},
        {"[[faults]]\ndevice = \"ZuVov\"\nkind = \"trickle\"\n", 1,
         "a 'trickle' fault's 'value' is the milliseconds between its junk bytes: 1 to 60000"},
        // A world needs its instrument, even one without a board.
        {"", 0, "a scenario needs an [instrument] table"},
        {"[surface]\npower = 1.0\n", 0, "a scenario needs an [instrument] table"},
        // An offending value is quoted up to 80 characters.
        {"[instrument]\nfamily = \"" + long_word + "\"\n", 2,
         "'family' names no instrument family: '" + long_word.substr(0, 80) + "...'"},
        {"[[devices]]\nmodel = \"" + long_word + "\"\n", 2,
         "unknown device model '" + long_word.substr(0, 80) + "...'"},
        {"[instrument]\n" + long_word + " = 1\n", 2,
         "unknown key '" + long_word.substr(0, 80) + "...' in [instrument]"},
        {"[board]\nadc_p12 = 256\n", 2, "'adc_p12' must be between 0 and 255"},
        {"[board]\nsoftware = 13\n", 2, "unknown key 'software' in [board]"},
        // The PIFOC's leakage is a reading the compensation ADC can give (never one of its out-of-range codes).
        {"[board]\npifoc_leakage = 8388607\n", 2, "'pifoc_leakage' must be between -8e+06 and 8e+06"},
        {"[board]\npifoc_comp_gain = -1.0\n", 2, "'pifoc_comp_gain' must be between 0 and 100"},
        {"[[devices]]\nmodel = \"QB2\"\ncom = 3\n[[faults]]\ndevice = \"COM3\"\nkind = \"length\"\nvalue = 256\n", 7,
         "a 'length' fault's 'value' is the LEN byte sent: 0 to 255"},
        {"[[devices]]\nmodel = \"TRU\"\ncom = 3\n[[faults]]\ndevice = \"COM3\"\nkind = \"report\"\nvalue = 512\n", 7,
         "a 'report' fault's 'value' is the report code sent first (1 to 255; 256 x n + code sends n of them)"},
        {"[[devices]]\nmodel = \"TFX\"\ncom = 3\n[[faults]]\ndevice = \"COM3\"\nkind = \"gap\"\nvalue = -5\n", 7,
         "a 'gap' fault's 'value' is the milliseconds between the answer's bytes: 0 to 60000"},
    };
    // The checks are EXPECTs, so one failing row does not hide those after it, and each prints the
    // scenario's text to tell which row it was.
    for (const BadCase &c : cases) {
        std::string path = dir / "bad.toml";
        // Every row overwrites the same file, so the path in the expected message is the same for
        // all.
        scratch::write_file(path, c.text);
        EXPECT_EQ(sim().start(path.c_str()), -1) << c.text;
        // All refusals have the form "Simulator: <path>:<line>: <cause>", and only the cause may
        // be compared in part.
        std::string expected = "Simulator: " + path + ":" + std::to_string(c.line) + ": ";
        std::string got = sim().error();
        // The length compared leaves out the mark itself, hence the minus 1. A row with "~" alone,
        // the unclosed "[camera", therefore checks the file and the line and leaves the parser's
        // wording open.
        if (c.cause[0] == '~')
            EXPECT_EQ(got.substr(0, expected.size() + c.cause.size() - 1), expected + c.cause.substr(1)) << c.text;
        else
            EXPECT_EQ(got, expected + c.cause) << c.text;
    }
}

// Nothing was read, so the line is 0, and the cause ends in the system's own text for the error.
TEST(Scenario, MissingFileIsRefused)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    scratch::Dir dir;
    std::string path = dir / "absent.toml";
    EXPECT_EQ(sim().start(path.c_str()), -1);
    EXPECT_EQ(std::string(sim().error()),
              "Simulator: " + path + ":0: cannot read the scenario: No such file or directory");
}

// A scenario that is a FIFO (or anything but a plain file) is refused before it is opened: opening
// a FIFO with nobody writing would wait for ever.
TEST(Scenario, AFifoIsRefusedWithoutWaiting)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    scratch::Dir dir;
    std::string path = dir / "scenario.toml";
    ASSERT_TRUE(lonely_fifo::make(path));
    {
        // The watchdog lives in a block of its own, so it covers this one start and is gone before
        // the checks that follow.
        lonely_fifo::Watchdog watchdog;
        EXPECT_EQ(sim().start(path.c_str()), -1);
    }
    EXPECT_EQ(std::string(sim().error()), "Simulator: " + path + ":0: cannot read the scenario: not a file");
    // A folder is refused with the same cause as the FIFO: it exists, but it is no plain file.
    EXPECT_EQ(sim().start(dir.path().c_str()), -1);
    EXPECT_EQ(std::string(sim().error()), "Simulator: " + dir.path() + ":0: cannot read the scenario: not a file");
}

// A link to a device that never ends is no file either; a scenario is read whole before it is
// parsed, so one larger than the bound (a sparse file of gigabytes) is refused before it is read.
TEST(Scenario, ADeviceOrAHugeFileIsRefusedUnread)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    scratch::Dir dir;
    const std::string zero = dir / "zero.toml";
    // The name given to the simulator is the link's, so the refusal shows that the kind of the
    // target is what counts. Read to its end, /dev/zero would never finish.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    EXPECT_EQ(sim().start(zero.c_str()), -1);
    EXPECT_EQ(std::string(sim().error()), "Simulator: " + zero + ":0: cannot read the scenario: not a file");
    const std::string huge = dir / "huge.toml";
    scratch::write_file(huge, "");
    // Lengthening an empty file this way leaves a hole that takes next to no disk space. The 4 is
    // made an off_t before the shift, as 4 << 30 does not fit a 32-bit int. The result is
    // 4294967296 bytes, 256 times the bound of 16777216.
    ASSERT_EQ(truncate(huge.c_str(), off_t(4) << 30), 0);
    EXPECT_EQ(sim().start(huge.c_str()), -1);
    EXPECT_EQ(std::string(sim().error()),
              "Simulator: " + huge + ":0: cannot read the scenario: larger than 16777216 bytes");
}

// A refused start is not without effect: the world that was running before it is stopped, and
// nothing takes its place.
TEST(Scenario, ABadFileStartsNothingAndStopsTheWorldBefore)
{
    SimWorld world("[instrument]\nboard = \"Dunlin\"\n[[devices]]\nmodel = \"QT300MX\"\ncom = 7\n");
    ASSERT_TRUE(world.ok()) << world.error();
    // Makes sure that the variable was there, so that its absence further down shows a removal.
    ASSERT_NE(std::getenv("WX_PORT_COM7"), nullptr);

    // The same devices, but a fault in the last line: nothing of it may stand, nor of the old world.
    std::string path = world.dir() / "bad.toml";
    // Board and port are those of the running world, so anything left by either the old world or
    // the refused one would show in the same places. The file lies in the running world's folder,
    // which stays when that world is stopped.
    scratch::write_file(path, "[instrument]\nboard = \"Dunlin\"\n[[devices]]\nmodel = \"QT300MX\"\ncom = 7\n"
                              "[[faults]]\ndevice = \"COM7\"\nkind = \"sulk\"\n");
    EXPECT_EQ(sim().start(path.c_str()), -1);
    EXPECT_EQ(std::getenv("WX_PORT_COM7"), nullptr);
    EXPECT_EQ(sim().port(7), nullptr);
    // The refused scenario names the board too, so ENODEV means that neither world's board is
    // left.
    rtioRequest r{1, 13, 0};
    EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), ENODEV);
    // With no world running, the simulated clock reads 0.
    EXPECT_EQ(sim().world_us(), 0);
}
