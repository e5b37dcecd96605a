// The C entry points of the simulated world (libTinkraSim.so): starting and stopping it, faults,
// the models' logs and the world's state, for the console, the substitutes and the tests.
#pragma once

#include <cstdint>

// The entry points are the only names the library shows; the rest of it stays inside.
#define SIM_EXPORT __attribute__((visibility("default")))

extern "C" {

// Results of the entry points that return a status.
enum : int32_t {
    SIM_OK = 0,
    SIM_NO_WORLD = -1,        // no world is running
    SIM_NO_DEVICE = -2,       // no device of that name in the world
    SIM_BAD_ARGUMENT = -3,    // a setting, state name, fault word or value the device does not take
};

// Fault kinds as sim_fault_next reports them (the words of sim_fault).
enum : int32_t {
    SIM_FAULT_NONE = 0,
    SIM_FAULT_DROP = 1,
    SIM_FAULT_LATE = 2,
    SIM_FAULT_GARBLE = 3,
    SIM_FAULT_ECHO = 4,
    SIM_FAULT_NAK = 5,
    SIM_FAULT_HANGUP = 6,
    SIM_FAULT_NO_LINE_END = 7,
    SIM_FAULT_REGISTER = 8,
    SIM_FAULT_CODE = 9,
    SIM_FAULT_CHECKSUM = 10,
    SIM_FAULT_LENGTH = 11,
    SIM_FAULT_REPORT = 12,
    SIM_FAULT_GAP = 13,
    SIM_FAULT_FLOOD = 14,
    SIM_FAULT_TRICKLE = 15,
    SIM_FAULT_FLOOD_AFTER = 16,
    SIM_FAULT_TRICKLE_AFTER = 17,
};

// The camera of the scenario as the frame-grabber substitute offers it: the field every frame
// covers, and what the library lists (acquisition devices, cameras on each, modes of each camera).
typedef struct SimCamera {
    int32_t width, height, bits;
    int32_t devices, cameras, modes;
    double frame_rate;       // frames per second of the camera's own clock
    double pixel_um;         // pixel pitch
    double shutter_full;     // the MAN SHUTTER value of an exposure of one whole frame period
    double noise;            // standard deviation in counts
    int32_t row_timing;      // 1: each row is exposed at its own line time
    int32_t interlaced;      // 1: two fields, the odd rows half a frame after the even ones
} SimCamera;

// One camera mode: its frames' size before scaling, depth, rate, its own scale and its name.
typedef struct SimCameraMode {
    char name[64];
    int32_t width, height, bits;
    int32_t reserved;
    double frame_rate;
    double scale;
} SimCameraMode;

// Builds the world of the scenario file: checks the whole file, sets the program's time scale,
// gives each serial model a pseudo-terminal and sets WX_PORT_COMn to it, registers the register
// devices (the Dunlin board as device 0). 0, or -1 with nothing started and the reason in
// sim_error(); a world that is running is stopped first.
SIM_EXPORT int32_t sim_start(const char *scenario_path);
// Stops every model, unregisters the devices, restores the environment and the time scale.
SIM_EXPORT void sim_stop(void);
// Writes every model's log (into the scenario's log folder) and removes the world's own folder (with
// its copy of the configuration folder), leaving the models running, and has the live display (when
// loaded) begin no picture more and remove the part of the one it is writing: for a process ended by
// a signal, on its way out, before the world could be stopped.
SIM_EXPORT void sim_remove_folder(void);
// "Simulator: <file>:<line>: <cause>" of the last failed start (empty when none).
SIM_EXPORT const char *sim_error(void);
// The configuration folder the scenario names (absolute), or "" (also without a world).
SIM_EXPORT const char *sim_config_dir(void);
// The device path of the serial model on COMn, or null.
SIM_EXPORT const char *sim_port(int32_t com);

// ---- time ----
// The time scale of the program's clock as the world sees it.
SIM_EXPORT double sim_time_scale(void);
// World time in microseconds since the world started (the program's scaled clock).
SIM_EXPORT int64_t sim_world_us(void);
// The number of the camera frame the frame clock is in (0 at the start), -1 without a world.
SIM_EXPORT int64_t sim_frame_number(void);

// The camera, and mode index (0 to modes - 1) of every camera: SIM_OK, SIM_NO_WORLD, or
// SIM_BAD_ARGUMENT for a mode the camera does not have.
SIM_EXPORT int32_t sim_camera(SimCamera *camera);
SIM_EXPORT int32_t sim_camera_mode(int32_t index, SimCameraMode *mode);
// The picture file the scenario names for the live display (absolute), or "" (also without a world).
SIM_EXPORT const char *sim_live_png(void);

// ---- faults and logs ----
// Arms a fault on a device ("COM3", "RTIO0"): kind "drop", "late", "garble", "echo", "nak",
// "hangup", "noeol", "register", "code", for the serial boards' frames "checksum", "length",
// "report" or "gap", and for a serial device that never falls quiet "flood" or "trickle" (no answer
// to the command hit) or "floodafter" or "trickleafter" (its answer, then the junk); it hits
// the from-th matching call (from 1) and the times - 1 after it (times 0: every call from then on).
// value: delay in ms for "late", the error code for "code" and "register" (0: EIO), the LEN byte for
// "length", the report code for "report" (256 x n + code: n reports), the ms between bytes for "gap",
// the junk bytes sent every 5 ms for "flood", the ms between junk bytes for "trickle" (and the same
// for their "after" kinds); address: the
// register of a register fault (-1 any register).
SIM_EXPORT int32_t sim_fault(const char *device, const char *kind, int64_t from, int64_t times, int64_t value, int64_t address);
SIM_EXPORT int32_t sim_fault_clear(const char *device);
// As sim_fault, for the calls of one entry point of a substitute ("ZuVov", "raravevir"): call names
// the entry point ("ReadDevice"), null or "" any; for the frame reads of "ZuVov" the address is the
// frame number, so a fault on frame k from the g-th call hits frame k of the g-th grab.
SIM_EXPORT int32_t sim_fault_call(const char *device, const char *call, const char *kind, int64_t from, int64_t times,
                                  int64_t value, int64_t address);
// For the substitutes: counts one call of the entry point (at the address, -1 none) against the
// device's fault plan and gives the kind of the fault that hits it (SIM_FAULT_NONE when none) with
// its value; a negative status without a world or device.
SIM_EXPORT int32_t sim_fault_next(const char *device, const char *call, int64_t address, int64_t *value);
// Adds an entry to a device's log (the substitutes log their calls so).
SIM_EXPORT int32_t sim_log_add(const char *device, const char *text);
// What the device received, one entry per line (bytes other than printable ones as \r, \n, \xNN):
// the newest entries since the last clear, as many as the log keeps in memory (its last megabyte;
// with a log folder the device's file holds them all). Copies at most size - 1 bytes and a
// terminating zero; returns the whole length, or a negative status.
SIM_EXPORT int32_t sim_log(const char *device, char *text, int32_t size);
SIM_EXPORT int32_t sim_log_clear(const char *device);

// ---- state ----
// Sets a setting of a device model (see each model's list); SIM_BAD_ARGUMENT for an unknown one.
SIM_EXPORT int32_t sim_device_set(const char *device, const char *setting, double value);
// Reads a state value of a device model.
SIM_EXPORT int32_t sim_state(const char *device, const char *name, double *value);
// The PZT displacement in nm now (0 without a PZT model), and the light factor 0..1 now.
SIM_EXPORT double sim_pzt_nm(void);
SIM_EXPORT double sim_light_level(void);
// The PZT displacement in nm at a world time, as the board's present settings give it (0 without
// a PZT model).
SIM_EXPORT double sim_pzt_nm_at(int64_t world_us);
// Real microseconds spent delivering camera frames (rendering them and waiting until they are due),
// summed over the process: the frame-grabber substitute adds each frame read's; benchmarks take it off
// the program's own time.
SIM_EXPORT void sim_add_frame_time(int64_t real_us);
SIM_EXPORT int64_t sim_frame_time_us(void);
// World time of the trigger point of the ramp last started (the first point with bit 15 set), -1
// when none has played or there is no world.
SIM_EXPORT int64_t sim_trigger_us(void);
// Heights in waves of a window of camera pixels, row by row; NaN where masked. SIM_BAD_ARGUMENT
// when the window does not lie inside the camera frame.
SIM_EXPORT int32_t sim_surface_heights(int32_t x, int32_t y, int32_t width, int32_t height, double *heights);
// Renders a frame of the whole camera field at the world's present light and focus for the PZT
// displacement z_nm: width x height pixels, `bits` 8 to 16 (one byte per pixel for 8, else one
// 16-bit word), noise chosen by seed. SIM_BAD_ARGUMENT for a size or depth it does not take.
SIM_EXPORT int32_t sim_render_frame(void *frame, int32_t width, int32_t height, int32_t bits, double z_nm, uint64_t seed);
// A camera frame as the frame grabber delivers it: the window (x, y, w, h) of a grid_w x grid_h
// frame covering the whole camera field (the window inside the grid), row after row at `bits` (8:
// one byte per pixel, else a native 16-bit word), exposed for exposure_us of world time from
// exposure_start_us: the PZT displacement at the middle of the exposure, the light now times
// light_scale (the camera's gain and exposure against a whole frame period), the noise of frame
// number frame_number of the frame clock. Frames of one grid reuse its prepared field, so a frame
// costs a few operations per pixel. SIM_BAD_ARGUMENT for a window or depth it does not take.
SIM_EXPORT int32_t sim_render_window(void *frame, int32_t grid_w, int32_t grid_h, int32_t x, int32_t y, int32_t w,
                                     int32_t h, int32_t bits, int64_t exposure_start_us, int64_t exposure_us,
                                     double light_scale, uint64_t frame_number);

// ---- the controller behind the motion wrapper library (device "Brenhollow") ----
// One call of a library entry point as libBrenhollow.so hands it to the world: what goes in and
// what comes out (see sim/models/bhw_model.h for what each entry point does with them).
typedef struct SimBhwCall {
    int64_t handle;          // the connection; OpenComm_BHW gives it out here
    int32_t axis;            // an axis 0..5, or a DMI channel 1..2
    int32_t flag;            // an on/off, a move mode, the open's flag
    double value;            // a step count, rate, acceleration, preset
    const char *path;        // OpenComm_BHW: the configuration file
    double out;              // a numeric answer (positions, rates, DMI counts)
    uint32_t word;           // a word answer (status, error, state, node id, home type, flags, label)
    uint32_t count;          // the capture buffer: in its capacity, out the counts given
    double *values;          // the capture buffer's counts, `count` of them
    char text[512];          // a text answer (the configuration file's path)
} SimBhwCall;

// A CAN message for the library to pass on: kind 1 a PDO (cob_id, value, data[0..7]), 2 an
// emergency (v1, v2, v3, error_register, data[0..4], flag).
typedef struct SimBhwCan {
    int32_t kind;
    uint32_t cob_id, value;
    uint32_t v1, v2, v3;
    uint8_t error_register;
    uint8_t flag;
    uint8_t data[8];
} SimBhwCan;

// Carries out an entry point of the library on the world's controller: its number (0 done), or a
// negative status (no world, an entry point the world does not know).
SIM_EXPORT int32_t sim_bhw_call(const char *entry, SimBhwCall *call);
// The oldest CAN message a test asked the library to pass on: 1 with it filled, 0 none (also
// without a world).
SIM_EXPORT int32_t sim_bhw_take_can(SimBhwCan *message);
// ---- the PMAC board, for the PMAC communication substitute ----
// The board "PMAC<device>" of the world: SIM_NO_WORLD, SIM_NO_DEVICE or SIM_OK. Opening it starts its
// communication; closing ends it.
SIM_EXPORT int32_t sim_pmac_open(uint32_t device);
SIM_EXPORT int32_t sim_pmac_close(uint32_t device);
// Reads a variable ('I', 'M', 'P', 'Q' and its number) into *value, or `fallback` when the board has
// never set it; writes one (the board program follows the writes it watches).
SIM_EXPORT int32_t sim_pmac_get(uint32_t device, char letter, uint32_t number, double fallback, double *value);
SIM_EXPORT int32_t sim_pmac_set(uint32_t device, char letter, uint32_t number, double value);
// Sends a text command; the reply (zero-terminated, at most size - 1 bytes) into reply. Returns the
// reply's length or a negative status.
SIM_EXPORT int32_t sim_pmac_command(uint32_t device, const char *command, char *reply, int32_t size);
// Whether the board has an unsolicited character waiting (1, 0, or a negative status); the next one
// (0 to 255), -1 when none or a negative status; a character to send unasked (the fault plan's).
SIM_EXPORT int32_t sim_pmac_ready(uint32_t device);
SIM_EXPORT int32_t sim_pmac_next_char(uint32_t device);
SIM_EXPORT int32_t sim_pmac_push_char(uint32_t device, int32_t character);
// The program's event (a PlEvent) the board signals when it sends a character unasked; null: none.
SIM_EXPORT int32_t sim_pmac_arm(uint32_t device, void *event);
// ---- CAN bus (board "CAN"): the bridge and its nodes, for the CAN bridge substitute ----
// Every call answers as the bridge library does: 1 on success, -1 CAN error, -2 not connected (no
// bridge, bridge off the network, or not connected), -3 time-out, and -1 without a world. Faults
// armed on "CAN" for the entry point's name hit these calls (address: the object index of an SDO).
typedef struct SimCanPdo {
    uint32_t cob_id;
    uint8_t data[8];
    uint32_t length;
} SimCanPdo;
typedef struct SimCanEmcy {
    uint32_t node;
    uint32_t code;          // the emergency error code
    uint32_t data[3];
    uint32_t flag;
} SimCanEmcy;
typedef struct SimCanSdo {
    int32_t result;         // 1: transfer done
    uint32_t abort_code;
} SimCanSdo;
// The bridges on the network: entries of 10 bytes (IP address, MAC address); the count, 0 when
// there is none.
SIM_EXPORT int32_t sim_can_enumerate(uint8_t *entries, int32_t capacity);
SIM_EXPORT int32_t sim_can_connect(uint32_t ip);
SIM_EXPORT int32_t sim_can_disconnect(void);
SIM_EXPORT int32_t sim_can_firmware(uint8_t *major, uint8_t *minor);
SIM_EXPORT int32_t sim_can_get_config(uint8_t *node, uint32_t *rate);
SIM_EXPORT int32_t sim_can_set_config(uint8_t node, uint32_t rate);
SIM_EXPORT int32_t sim_can_last_error(int32_t *error);
SIM_EXPORT int32_t sim_can_reset(void);
// State per node number 0 to 127 (0 absent, 1 found but not operational, 2 operational).
SIM_EXPORT int32_t sim_can_nodes(uint8_t *states);
// An SDO transfer of size bytes; call names the entry point for the fault plans.
SIM_EXPORT int32_t sim_can_sdo(const char *call, int32_t node, int32_t index, int32_t sub, uint8_t *data, int32_t size,
                               int32_t write, SimCanSdo *result);
// What the nodes have sent since the last take (the bus brought up to date first): at most capacity
// PDOs, their count; *overrun 1 when PDOs were lost (a pushed overrun).
SIM_EXPORT int32_t sim_can_take_pdos(SimCanPdo *pdos, int32_t capacity, int32_t *overrun);
SIM_EXPORT int32_t sim_can_take_emcy(SimCanEmcy *emcy, int32_t capacity);
// Logs a call of the substitute in the bridge's log (device "CAN").
SIM_EXPORT int32_t sim_can_log(const char *text);

}  // extern "C"
