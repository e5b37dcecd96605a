// Motion set-up: the controller record created behind the system record, its axes loaded from the
// configuration file, the backend chosen and connected, the controller's configuration checked,
// the axes found by their letters and homed where they need it; and the disconnect.
#pragma once

#include <cstdint>

struct sysInfo;
struct motionCtrlInfo;

// The console's "reset motion": sets up the controller of the system's calibration (MotionCtrl
// configuration file and controller word). On failure no record is left and nothing stays open.
int32_t mc_setup(sysInfo *si, uint8_t option);
// Clears the record (releasing what a previous set-up left in it), loads the axes, connects and
// brings the controller to a known state.
int32_t mc_init(sysInfo *si, const char *config_path, const char *word, uint8_t initialise, uint8_t option);
// Chooses the backend by the word, opens the connection it names and registers it with the device
// poller as a motion controller.
int32_t mc_connect(sysInfo *si, const char *word, uint8_t initialise, uint8_t option);
// The same for the controller behind the motion wrapper library, which opens the configuration.
int32_t mc_connect_wrapper(sysInfo *si, const char *config_path, const char *word, uint8_t initialise, uint8_t option);
// Removes the controller from the device poller (when its connect registered it), closes the
// connection and, when that succeeded, resets the function table. The result of the close (a
// removal failure when the close succeeded).
int32_t mc_disconnect(sysInfo *si, motionCtrlInfo *mci);
// Reads the configuration file into the record's axes: ERR_MC_CONFIG when the file is wrong.
int32_t mc_load_config(motionCtrlInfo *mci, const char *config_path);
// The first existing axis with the letter, or MC_AXIS_NOT_FOUND.
uint16_t mc_find_axis(const motionCtrlInfo *mci, char label);
// Releases what a record owns (its stacks and correction tables), leaving it empty.
void mc_release_record(motionCtrlInfo *mci);
