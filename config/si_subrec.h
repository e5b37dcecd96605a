// Heap sub-records of the system record: PIFOC, CAN bridge, TFX, wave generator, PID pairs, entry list.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"
#include "config/tfx_material.h"
#include "core/matrix.h"

// PIFOC scanner; created on the first Pifoc, PztId or PifocType statement and never released.
struct pifocInfo {
    int32_t id;
    int32_t pifocType;        // on a CAN board: 1 PI 751 digital scanner, 2 the second kind
    uint8_t scanType;         // SCAN_*
    int32_t currentOffset;
    int32_t bipolarOffset;
    int32_t unipolarOffset;
    int64_t offsetTime;       // when the offset was last set (BASIC shows the low 32 bits)
    int32_t mode;
    double beta;
    double alpha;
    int32_t te;
    int32_t t1;
    int32_t leakage;
    uint8_t cooked;
    uint8_t noTimeModel;
};
constexpr double PIFOC_DEFAULT_ALPHA = 0.928655;
constexpr double PIFOC_DEFAULT_BETA = 0.0144;

// CAN bridge; created by the first MacAddress statement, released by the reset (a power-off forgets
// only what the power-on found).
struct canInfo {
    uint8_t ip[4];            // first byte 255 = not found
    uint8_t mac[6];           // first byte 255 = no address
    uint8_t fwMajor;
    uint8_t fwMinor;
    int32_t zoomPositions[6]; // -2 = unknown
    int32_t nodeValue1;       // -2
    int32_t nodeValue2;       // -1
    int32_t productId;        // -1; brush-motor node product code
    uint32_t ledProductId;    // 0; LED node product code, read at power-on
    // Keypress-mode bytes read at power-on: ring/spot & diffuser disk, zoom & diffuser disk, focus &
    // ND wheel (CAN_KEYPRESS_*).
    uint8_t keypressMode[3];
};
enum : int32_t { CAN_KEYPRESS_RS_DD = 0, CAN_KEYPRESS_ZOOM_DD = 1, CAN_KEYPRESS_FOCUS_NDW = 2 };

// TFX per-magnification run-time state.
struct tfxMagState {
    double value[2];          // HUGE_VAL when reset
    int32_t count;
    int64_t time[2];
    uint8_t flag;
};

// TFX per-channel run-time state.
struct tfxChannelState {
    char name[21];
    double value[4];          // HUGE_VAL when reset
    uint8_t flag[2];
};

constexpr int TFX_N_CHANNELS = 10;
constexpr int TFX_N_COEFS = 10;

// TFX instrument; created by the first TFX statement, released by the reset (a power-off releases
// only its run-time part).
struct tfxInfo {
    char *materialsFile;
    tfx_mag_head_t *materials;
    mt_matrix_t map;          // 16-bit channel map
    mt_matrix_t mask;         // 8-bit camera mask
    double limits[2];         // HUGE_VAL
    double dmiScale;
    double imageRot;
    double sys[4];
    double zeroPtPos[2];
    double disper[SI_MAX_MAGS][TFX_N_COEFS];  // HUGE_VAL ends a row
    double avgK0[SI_MAX_MAGS][TFX_N_COEFS];
    float dmiCenter[SI_MAX_MAGS][2];
    float tiltCenter[SI_MAX_MAGS][2];
    int64_t zeroGagePer;      // seconds
    int64_t temperaturePer;   // seconds
    double temperatureLimit;
    int32_t magIndex[SI_MAX_MAGS];  // position of each calibrated magnification in the allowed list
    // Run-time state (tfx_info_defaults)
    uint8_t maskReady;
    tfxMagState mag[SI_MAX_MAGS];
    int32_t nChannels;
    tfxChannelState channel[TFX_N_CHANNELS];
    double extra[6];          // HUGE_VAL
    char *logFile;
    int32_t logLimit;
    int32_t logKeep;
};

// Dynamic wave generator; created by DynWaveGen, survives a reset.
struct dynWaveGenInfo {
    int32_t n;
    int32_t m;
    int32_t k;
    int32_t spare;
    void *buffers[4];         // standard allocator
};

// One PID parameter set of a motion axis.
struct pidSetInfo {
    int32_t propGain;
    int32_t derGain;
    int32_t velFfGain;
    int32_t intGain;
    uint8_t intMode;
    int32_t accelFfGain;
    float n1;
    float n2;
    float d1;
    float d2;
};

// The PID pair of one axis: Fast, then Slow.
struct pidValsInfo {
    pidSetInfo fast;
    pidSetInfo slow;
};

// The motion layer's built-in PID set {700, 0, 15050, 0, 0, 0, 0, 0, 0, 0}.
extern const pidSetInfo PID_DEFAULT_SET;
bool pid_set_equal(const pidSetInfo *a, const pidSetInfo *b);

// One entry of the optional entry list; both texts are owned (standard allocator).
struct si_entry_t {
    char *name;
    char *value;
};
extern uint16_t si_entry_count;  // entries of the list, library-wide

// ---- Creation and release (allocation hooks; ERR_NO_MEM on failure) ----

int32_t si_alloc_pifoc_info(sysInfo *si);  // zero-filled; 0 when it exists
int32_t si_alloc_can_info(sysInfo *si);    // with the defaults above; 0 when it exists
void si_free_can_info(sysInfo *si);
// The CAN power-off's release: what the power-on found of the bridge and its nodes is forgotten,
// the calibration's address is kept (the record is written back and powered on again with it).
void si_forget_can_bridge(sysInfo *si);
int32_t si_alloc_dyn_wave_gen(sysInfo *si);  // n, m, k, spare = -1
void si_free_dyn_wave_gen(sysInfo *si);      // buffers, then the record
// Creates the axis's PID pair with both sets at PID_DEFAULT_SET; 0 when it exists.
int32_t si_alloc_pid_vals(sysInfo *si, int axis);
void si_free_pid_vals(sysInfo *si);          // all eight pairs
int32_t si_free_entry_list(si_entry_t **list);
int32_t tfx_info_alloc(sysInfo *si);
void tfx_info_defaults(tfxInfo *tfx);
void tfx_info_free(sysInfo *si);
// The power-off's release: the materials table, the camera mask and channel map and the run-time
// state go; what the calibration gave stays, so that the record can be written back as the file
// was and the next power-on finds it.
void tfx_info_release_run_time(sysInfo *si);
