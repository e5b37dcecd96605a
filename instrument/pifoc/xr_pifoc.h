// PIFOC support on the serial instrument boards: the information file with the effective
// time-on, the time-on model, leakage and compensation-gain measurements with their diagnostic
// log, offsets and scan types, the cook and exercise runs, and PIFOC ramps. None of it applies to
// CAN instruments, whose PIFOC the ramp layer drives.
#pragma once

#include <cstdint>
#include <string>

struct sysInfo;

// Scan types: SCAN_NONE, SCAN_BIPOLAR, SCAN_UNIPOLAR of config/si_enums.h.

constexpr double PIFOC_UA_PER_COUNT = 4.4793068e-7;   // leakage counts to micro-amperes
constexpr double PIFOC_LEAKAGE_MIN_UA = -14.0;
constexpr double PIFOC_LEAKAGE_MAX_UA = 0.0;
constexpr double PIFOC_SETTLE_SEC = 0.131;            // after an offset change
constexpr double PIFOC_LEAKAGE_QUIET_SEC = 60.0;      // at the bipolar offset before a leakage reading

// Size limit of the diagnostic log in bytes (0: no log); the time of the first and of the latest
// PIFOC initialisation of the process (seconds since the epoch, 0 before the first).
extern int32_t pifocLogLimit;
extern double pifocStartTime;
extern double pifocInitTime;

// Progress of a cook or exercise run: the seconds it has left.
using xr_pifoc_progress_fn = void (*)(void *context, int32_t seconds_left);

// ---- power-on, scan type, offsets ----
int32_t xr_init_pifoc(sysInfo *si);
// Selects the PZT type (1 PIFOC, 2 triple PZT) and, with the PIFOC in use, the offset given by scanType;
// ERR_PARAM_OUT_OF_RANGE for another type or scan type.
int32_t xr_set_pifoc_scan_type(sysInfo *si, int32_t pztType, int32_t scanType);
int32_t xr_set_pifoc_offset(sysInfo *si, int32_t offset, uint8_t wait);
void xr_wait_pifoc_settle(sysInfo *si);

// ---- time-on model and information file ----
void xr_update_pifoc_time_on(sysInfo *si, int64_t now);
void xr_update_pifoc_mode(sysInfo *si);
// Reads te, t1 and the leakage from the information file (a regular file only). A file that stands
// there but could not be taken (a line too long, words that are no numbers, values out of reason,
// no regular file, the user's stop) is remembered: it holds the only record of the time on.
int32_t xr_load_pifoc_info(sysInfo *si);
// Writes "te t1 leakage" in place of the information file, the old file kept until the new one is
// whole. A file the last load could not take is first moved aside to a free name beside it
// ("<file>.unread", "<file>.unread.2" ...), which is said; when it cannot be moved it is kept, the
// save says so and fails (ERR_CANT_CREATE_FILE).
int32_t xr_save_pifoc_info(sysInfo *si);
double xr_pifoc_log_model(double a, double b, int32_t t);
int32_t xr_calc_pifoc_time_gain(sysInfo *si, double *gain);
void xr_print_pifoc_time_on(sysInfo *si);

// ---- measurements and the diagnostic log ----
bool xr_ramp_uses_pifoc_comp(sysInfo *si);
int32_t xr_update_pifoc_leakage(sysInfo *si, uint8_t log_always);
// Appends text to the log; null opens it (the header) and tells where it is.
int32_t xr_log_pifoc_diagnostic(sysInfo *si, const char *text);
int32_t xr_measure_pifoc_leakage(sysInfo *si);
int32_t xr_get_pifoc_comp_gain(sysInfo *si, double *gain);
int32_t xr_pifoc_comp_deglitch(sysInfo *si);

// ---- cook, exercise, ramps ----
int32_t xr_exercise_pifoc(sysInfo *si, int32_t cycles, xr_pifoc_progress_fn progress, void *context);
int32_t xr_cook_pifoc(sysInfo *si, xr_pifoc_progress_fn progress, void *context);
int32_t xr_pifoc_ramp_start(sysInfo *si, int32_t index);
int32_t xr_pifoc_ramp_stop(sysInfo *si, uint8_t wait);

// ---- internals shared with the tests ----

// The information and log file names of a PIFOC (the configuration's ramps folder, else ./).
std::string xr_pifoc_info_path(int32_t id);
std::string xr_pifoc_log_path(int32_t id);
// Seconds since the epoch of the last offset change, with its fraction (offsetTime keeps whole
// seconds).
double xr_pifoc_offset_time(const sysInfo *si);
