// The acquisition manager: loading the library, bringing the acquisition system up for system
// record 0 (calibration, cross-process lock, enumeration, mode choice, primary camera open),
// closing it, and the library's error codes as library status codes.
#pragma once

#include <cstdint>

#include "instrument/camera/acq_api.h"

struct sysInfo;
struct PlEvent;
struct sb_cal_file_t;

// Reads the calibration file (name or null for the default) into record 0, takes the lock
// "ROVURUZOZ" (500 ms wait), opens the library and enumerates; 0 or a status. Every failure after
// the calibration read closes the library again and lets the lock go.
int32_t acq_mgrinit(uint8_t slot, const char *cal_file, uint8_t flag);
// The same with the calibration file read already (sb_loadCal).
int32_t acq_mgrinit_from(uint8_t slot, const sb_cal_file_t *cal);
// Loads "ZuVov.dll", binds its entry points, initialises it with the INI name and binds the
// live-display module. 0, ERR_ACQ_MISSING_DLL, ERR_ACQ_INVALID_DLL, ERR_ACQ_INIT_DEV, ERR_UNKNOWN.
int32_t acq_mgropen(const char *ini_name);
// Frees the library's resources and unloads it; with a record also lets the lock go and clears
// acqinit. Never fails; null record accepted.
void acq_mgrclose(sysInfo *si);
// GetLastAcqError as a status: 0 when the library reports none, else "Acq Error: <text>" (stamped)
// and the mapped status.
int32_t acq_last_error();
// The status of a refused library call: acq_last_error, or ERR_INVALID_PARAM when that gives 0.
int32_t acq_lib_status();

// Steps of acq_mgrinit, each 0 or a status.
int32_t acq_getdevices(sysInfo *si);
int32_t acq_getinputdev(sysInfo *si);
int32_t acq_getinputmodes(sysInfo *si);
// The view, grab and any-mode selections for the camera type (step after enumeration).
void acq_choose_modes(sysInfo *si);

// ---- module state, shared by the acquisition-manager layer ----

struct acq_state_t {
    void *lib;                 // null: not loaded
    acq_api_t api;             // valid while lib is set
    int lock_fd;               // the cross-process lock; -1: not held
    PlEvent *copy_event;       // one frame-buffer copy at a time; null until the library is opened
    int32_t onboard;           // "ONBOARD PROC" of the device; 0: none
    int32_t rate_code;         // last camera-rate code sent to a serial board; -1: unknown
};

acq_state_t &acq_state();
// The bound entry points, or null when the library is not loaded.
const acq_api_t *acq_api();
