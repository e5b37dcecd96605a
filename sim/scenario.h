// The scenario of the simulated world: every section of a scenario file as one plain record, and
// its reader (TOML), which checks every key, type and range and names the line of the first fault.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/fault_plan.h"

// Surface coordinates: u to the right, v downward, from the centre of the camera frame, in units
// of half the smaller frame side (a 640 x 480 frame spans u -1.333..1.333, v -1..1).
struct ScStep {
    double u = 0, v = 0;       // a point on the step's edge
    double angle_deg = 0;      // direction (from +u toward +v) of the side that is raised
    double height = 0;         // waves
};
struct ScIsland {
    double u = 0, v = 0, radius = 0;
    double height = 0;         // waves, added inside the circle
};
struct ScMask {
    bool circle = true;        // circle (u, v, r) or rectangle (u0, v0, u1, v1)
    double a = 0, b = 0, c = 0, d = 0;
    bool outside = false;      // true: everything outside the shape has no surface
};
struct ScSurface {
    double piston = 0;         // waves of height
    double tilt_u = 0, tilt_v = 0;             // waves per unit of u, v
    double power = 0;                          // waves at radius 1
    double astig = 0, astig_angle_deg = 0;     // waves at radius 1, axis angle
    double coma = 0, coma_angle_deg = 0;       // waves at radius 1, axis angle
    double contrast = 0.8;                     // fringe modulation B / A at best focus, 0..1
    std::vector<ScStep> steps;
    std::vector<ScIsland> islands;
    std::vector<ScMask> masks;
};

struct ScBadPixel {
    int32_t x = 0, y = 0, value = 0;
};
// One camera mode of the frame-grabber library: the size of its frames before scaling, its depth,
// its frame rate and its own scale (X and Y DATA SCALE: a mode of scale 2 gives frames of half
// its size). Every mode sees the whole camera field.
struct ScMode {
    std::string name;
    int32_t width = 640, height = 480, bits = 8;
    double frame_rate = 30.0;
    double scale = 1.0;
};
struct ScCamera {
    int32_t width = 640, height = 480, bits = 8;
    double frame_rate = 30.0;    // frames per second
    double noise = 0.5;          // standard deviation in counts
    double gain = 1.0;           // multiplies the light
    int32_t saturation = -1;     // clip level in counts; -1: full scale
    std::vector<ScBadPixel> bad_pixels;
    double pixel_um = 7.4;       // pixel pitch
    uint64_t seed = 1;           // chooses the noise of the frames
    double shutter_full = 0;     // the MAN SHUTTER value of a whole frame period; 0: the period in us
    // Row timing: each row is exposed at its own line time (the frame start plus the row's line
    // number times the line period), as a rolling readout does; off, every row at the frame start.
    bool row_timing = false;
    // An interlaced camera: the even rows are one field, the odd rows the next, half a frame later.
    bool interlaced = false;
    // What the frame-grabber library lists: acquisition devices, cameras on each, and the modes of
    // every camera (one mode of the camera's own size, depth and rate when the file gives none).
    int32_t devices = 1, cameras = 1;
    std::vector<ScMode> modes;
};

struct ScPzt {
    double gain_nm = 0.05;       // displacement per DAC count above the bottom of the range
    double nonlinearity = 0.0;   // z = gain * c * (1 + nonlinearity * c / 16383)
};

struct ScLight {
    int32_t type = 1;            // light word: 1 HeNe, 2 Diode, 3 White, 4 Special, 5 LED
    double brightness = 1.0;     // at full light, the fringes' mean is this times half full scale
    double level = 1.0;          // light factor until a device sets it (the Dunlin light register starts here)
    double stray = 0.0;          // light reaching the camera whatever the level: added to the light factor
};

struct ScAxis {
    std::string name;            // x, y, z, focus, roll, pitch, rotation, turret
    double min = -50, max = 50;  // mm (degrees for the angular axes)
    double speed = 10;           // mm or degrees per second, until a controller sets its own
    double position = 0;         // at start
    double steps = 0;            // motor steps per mm (or degree); 0: no controller drives the axis
    bool has_home = false;       // a home switch at `home`
    double home = 0;
    bool limits = false;         // limit switches at min and max (else the axis stops there unnoticed)
};
struct ScStage {
    std::vector<ScAxis> axes;
    double best_focus = 0;       // position of the z axis at best focus
    double depth_of_focus = 1;   // contrast falls to 1/e this far from best focus
};

struct ScDevice {
    std::string model;           // model word ("QT300MX", "QT300MX_B"; sim/models/model_table.cpp)
    int32_t com = 0;             // COM number of a serial model, 0 none
    int32_t can_node = 0;        // CAN node id, 0 none
    // The model's own keys as its kind's reader made them (the kind knows the type), or null.
    std::shared_ptr<const void> params;
};

struct ScFault {
    std::string device;          // "COM3", "RTIO0", "ZuVov", "raravevir"
    SimFault fault;
};

// A setting a device takes at the start, as sim_device_set gives it later ("CAN61", "product",
// 305419896): what a model can be told, told from the scenario.
struct ScSetting {
    std::string device;
    std::string name;
    double value = 0;
    int64_t line = 0;            // its line in the scenario, for the error of a setting refused
};

// The Dunlin board's identity, timing and standing faults.
enum : int32_t { DL_FAULT_NONE = 0, DL_FAULT_UNTIL_CLEARED = 1, DL_FAULT_PERSISTENT = 2 };
struct ScDunlin {
    int32_t board_type = 5;
    int32_t version_low = 1, version_high = 1;
    int64_t zoom_time_ms = 1500;
    int32_t zoom_start = 0;            // 0 or 1
    int32_t coherence_mode = 1;        // 1 or 2
    int32_t surface_filter = 1;        // 1 or 2
    bool controller_supply_fault = false;
    bool instrument_supply_fault = false;
    int32_t stack_fault = DL_FAULT_NONE;
    int32_t ground_fault = DL_FAULT_NONE;
    bool hv_stays_off = false;
    bool zoom_over_current = false;
    bool zoom_never_arrives = false;
};

// A serial instrument board's identity (its EEPROM), software and the answers of its checks and
// readings; -1 where the board takes the scenario's own value (system: the instrument's family,
// light: the light's type; board_type: the board's family).
struct ScBoard {
    int32_t serial = 0;
    int32_t system = -1;
    int32_t camera = 0;
    int32_t light = -1;
    int32_t board_type = -1;
    int32_t date = 0;                  // year x 100 + week
    int32_t sw_version = 13;
    int32_t error = 0;                 // pending board error code, cleared when read
    int32_t power_check = 0;           // supply check code (0: good)
    int32_t pzt_check = 0;             // PZT check code (0: good)
    int32_t diffuser = 0;              // diffuser voltage check (HVT)
    int32_t triple_pzt = 1;            // triple PZT fitted (HVT)
    int32_t triple_status = 0;         // its trip bits
    int32_t triple_power = 1;          // its power switched on
    // Raw supply readings: +12 V, -15 V, +15 V and the high voltage (the nominal voltages by default).
    int32_t adc_p12 = 204, adc_n15 = 15, adc_p15 = 223, adc_p200 = 183;
    int32_t expansion = 0;             // expansion board fitted (VOVE)
    // The PIFOC: its travel over the DAC's 65536 counts, the leakage its compensation ADC reads
    // (counts), and the compensation readings of a scan: the mid-scan reading lies span / gain counts
    // above the leakage (gain 0: the readings stay zero).
    double pifoc_um = 100.0;
    int32_t pifoc_leakage = 0;
    double pifoc_comp_gain = 0.0;
    int32_t pifoc_comp_span = 2000000;
    int32_t radius_slide = 0;          // radius slide position (HVT)
    int64_t move_ms = 500;             // align/view and ring/spot changes, motor moves (world time)
};

// The CAN bridge of a board "CAN" instrument: where it is on the network, its firmware, its
// configuration pair (node number, bit rate) and the errors it reports.
struct ScCan {
    uint8_t mac[6] = {0x00, 0x50, 0xC2, 0x8F, 0x10, 0x01};
    uint8_t ip[4] = {192, 168, 10, 40};
    int32_t fw_major = 7, fw_minor = 3;
    int32_t config_node = 127;
    int32_t config_rate = 1000;
    int32_t last_error = 0;            // reported by CAN_GetLastBridgeError until the bridge is reset
    int32_t errors = 0;                // how many resets it takes to clear it (0: one)
    bool off_network = false;          // the bridge is not found and cannot be reached
};

struct Scenario {
    std::string file;            // the scenario file as named
    std::string folder;          // its folder (absolute)
    // instrument
    int32_t family = 0;          // system type (calibration file's system words)
    int32_t board = 0;           // instrument board type (IB_ values)
    std::string calibration;     // calibration file name, relative to the configuration folder
    std::string config_dir;      // absolute; empty when the scenario names none
    // The console works on a copy of config_dir that the world makes in its own folder at start (and
    // removes with it): what the instrument writes there (an information file, a log) leaves the
    // folder as it was.
    bool config_copy = false;
    double wavelength_um = 0.6328;
    double time_scale = 1.0;
    std::string log_dir;         // absolute; every model's log is written there as it comes
    std::string live_png;        // absolute; the live display's picture ("" : the display's default)
    ScSurface surface;
    ScCamera camera;
    ScPzt pzt;
    ScLight light;
    ScStage stage;
    ScDunlin dunlin;
    ScBoard board_state;
    ScCan can;
    std::vector<ScDevice> devices;
    std::vector<ScFault> faults;
    std::vector<ScSetting> settings;
};


// Reads and checks a scenario file. False with *error "Simulator: <file>:<line>: <cause>" (line 0
// when the cause has no line) when the file cannot be read or anything in it is wrong.
bool sc_read(const char *path, Scenario *scenario, std::string *error);
