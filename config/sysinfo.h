// The system-information record (sysInfo), its light-level and wavelength records, the four static records and sip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "config/si_enums.h"
#include "core/window.h"

// Sub-records that hang off the record (config/si_subrec.h, hw/enc_zoom.h, config/cb_bad_info.h
// and the ramp registry of the instrument layer).
struct pifocInfo;
struct canInfo;
struct tfxInfo;
struct dynWaveGenInfo;
struct pidValsInfo;
struct hvtEncZoomInfo;
struct cb_bad_info_t;
struct rampInfo;
struct si_entry_t;

// An operating-system handle (file descriptor on this platform); -1 when closed.
using si_handle_t = int64_t;
constexpr si_handle_t SI_HANDLE_CLOSED = -1;

constexpr int SI_MAX_MAGS = 15;         // magnification entries
constexpr int SI_CAMERA_FILES = 6;      // camera set-up files
constexpr int SI_CAMERA_MODES = 6;      // camera modes of the acquisition manager
constexpr int SI_N_AXES = 8;            // axis letters A, B, P, R, T, X, Y, Z
constexpr int SI_LOADED_RAMPS = 256;    // instrument ramp slots
constexpr float SI_SDC_UNCAL = 3.4028235e38f;  // an sdcCal single value that was never calibrated
extern const char SI_AXIS_LETTERS[SI_N_AXES + 1];  // "ABPRTXYZ"

// Entries of sysInfo.canNodeFound.
enum : int {
    CAN_FOUND_TRIPLE_PZT = 0,
    CAN_FOUND_LARGE_APERTURE = 1,
    CAN_FOUND_PRIMARY_WAND = 2,
    CAN_FOUND_SECONDARY_WAND = 3,
    CAN_FOUND_ZOOM_DIFF_DISK = 4,
    CAN_FOUND_RING_SPOT_DIFF_DISK = 5,
    CAN_FOUND_FOCUS_NDW = 6,
    CAN_FOUND_AUX_MOTOR = 7,
    CAN_FOUND_DUAL_BRUSH_MOTOR = 8,
};

// The default ramp configuration file name; a static text that is never released.
extern char si_default_ramp_config[];

// A wavelength, metres.
struct wavelenInfo {
    double mean;
    double band;
};

// One light-level output channel: average-current limit and forward voltage.
struct llcCurLimit {
    uint16_t limit;
    uint16_t fwdVoltage;
};

// One light-level control record; sysInfo holds two, llcSel picks the current one.
struct llcInfo {
    uint16_t llcMin;
    uint16_t llcMax;
    uint16_t llcTarget;
    int32_t llcMode;          // LLC_*
    int16_t curLightLevel;
    int16_t prevLightLevel;
    uint8_t llcConfig;        // bit 0 always set by the file; bit 2 on an LED light: fixed shutter
    uint32_t freq;            // drive frequency
    llcCurLimit avgCurLimit[2];
    float alignModePct;       // light level in align mode, percent
};

// One SDC calibration entry: the SdcCal statement fills sdcF[2], sdcF[3], sdcF[4], sdcF[5],
// sdcF[0], sdcF[1] and then sdcD[1], sdcD[0]. SI_SDC_UNCAL in a single value = not calibrated.
struct sdcCalInfo {
    uint8_t spare[8];
    double sdcD[2];
    float sdcF[6];
};

// A radius-scale block (EncodedRadiusScale, IntfRadiusScale).
struct radiusScaleInfo {
    uint8_t present;
    uint8_t enabled;
    double scale1;
    double scale2;
    int32_t order;
    double offset;
};

// What the calibration gave for the fields the run time sets from what it finds (a power-on, the
// bring-up without a frame grabber, the motion set-up, the wave monitor's calibration): the writer
// writes the calibration's value back while the field still holds what the run time put there
// (config/si_found.h).
constexpr int SI_FOUND_FIELDS = 9;
struct si_found_t {
    uint32_t set;                   // a bit per field: it holds the value the run time set
    double cal[SI_FOUND_FIELDS];    // the calibration's value (0 while the bit is clear)
    double found[SI_FOUND_FIELDS];  // the value the run time set (0 while the bit is clear)
};

// The record of one instrument system. Texts are owned heap strings (standard allocator),
// null when absent; the BASIC names of the text fields carry a trailing "$" (si.calFile$).
struct sysInfo {
    // Identity and kinds
    char *calFile;            // full path of the calibration file last read
    int32_t calFd;            // an open descriptor; the writer closes it when positive
    char *instrName;
    uint8_t exists;
    int32_t boardType;        // FG_*
    uint8_t boardNum;         // record index 0..3
    uint8_t slotNum;          // system digit
    int8_t boardVers;         // frame-grabber version found at run time
    int8_t cfBoardVers;       // frame-grabber version stated in the file (low 8 bits)
    int8_t unitNo;
    int16_t systemDate;       // year x 100 + week
    int32_t systemSerial;
    uint8_t retrofit;
    int32_t instrBdType;      // IB_*
    uint8_t instrBdSwVers;
    uint8_t expansionBd;
    int32_t systemType;       // SYSTEM_*
    int32_t cameraType;       // CAMERA_*
    int32_t lightType;        // LIGHT_*

    // Wavelengths and magnifications
    wavelenInfo wavelen[4];
    uint8_t waveSel;
    int32_t magCodes[SI_MAX_MAGS];  // kept by the ramp registry; -2 = unset
    double nomMag[SI_MAX_MAGS];
    double sysMag[SI_MAX_MAGS];
    int32_t nMags;
    uint8_t focusLock;
    double scanCal;
    double extScanCal;

    // Light-level control
    llcInfo llc[2];
    uint8_t llcSel;
    int32_t llcOptions;
    uint8_t instrumentOn;
    uint8_t largeAvailable;

    // Scanner and ramps
    int32_t rampMux;          // 0 triple PZT, 1 large aperture
    int32_t pztType;          // QB1_PZT_*
    int32_t pztPwr;           // -1 = not given
    int32_t cameraRes;
    struct pifocInfo *pifocInfo;
    int32_t pifocPolarity;
    char *rampConfig;         // si_default_ramp_config or an owned text
    uint8_t usedRampConfig;
    struct rampInfo *rampInfo;
    int32_t nRamps;
    int32_t nPmiRamps;
    int32_t rampIndex;
    uint8_t loadedRamps[SI_LOADED_RAMPS];
    struct rampInfo *keptRampInfo;  // ramp list kept aside (wave-monitor systems)
    int32_t nKeptRamps;

    // Instrument port and camera
    char *instrDevice;
    si_handle_t instrHandle;
    uint8_t instrLineNoisy;   // the board's line was last found never falling quiet: requests wait for quiet
    int16_t cameraDark;
    int16_t adcClock;
    uint8_t cameraInit;
    char *cameraFiles[SI_CAMERA_FILES];
    double cameraRates[SI_CAMERA_MODES];
    wn_point_t cameraSizes[SI_CAMERA_MODES];
    int32_t modeBytesPerPixel[SI_CAMERA_MODES];
    int32_t modeResolution[SI_CAMERA_MODES];
    int32_t cameraSplit;      // 0 none, 1 split in X, 2 split in Y
    int32_t cameraSplitValue1;
    int32_t cameraSplitValue2;
    Window cameraSplitWindows[2];
    wn_point_t cameraTrans[SI_MAX_MAGS];
    wn_point_t aoiPos;
    wn_point_t dispPos;
    uint8_t grabLive;
    uint8_t maxCameraSel;
    uint8_t viewCameraSel;
    uint8_t grabCameraSel;
    wn_point_t viewSize;
    uint8_t viewUnder;
    wn_point_t grabSize;
    uint8_t grabUnder;
    uint8_t grabSkip;
    wn_point_t monitorSize;
    int32_t displayType;
    double pixPitch;
    uint8_t cameraAlign;      // CAMERA_ALIGN_*
    double cameraPClock;
    int32_t cameraHPeriod;
    int32_t cameraVPeriod;
    uint8_t cameraInterlace;
    double cameraRate;
    uint8_t cameraFrameXfer;
    int32_t cameraPLL;
    uint8_t grabAnySel;
    int32_t shutterSpeed;
    wn_point_t cameraBad[CAMERA_BAD_MAX];  // ends at the first entry whose x is negative
    uint8_t cameraBpix;
    char *cameraBpixFile;
    int32_t nBadInfo;
    struct cb_bad_info_t *badInfo;
    int32_t cameraOptions;
    uint8_t cameraConfig[10]; // [0] interlaceFlag, [9] fieldCtrl

    // Acquisition manager (filled when it starts)
    int32_t numacqdev;
    int32_t numinputdev;
    int32_t numprimodes;
    int32_t numsecmodes;
    uint32_t acqDevIds[3];
    uint32_t inputDevIds[3][3];
    uint32_t curAcqDevId;
    uint32_t curInputDevId;
    uint32_t curModeId;
    uint32_t primaryInputId;
    uint32_t secondaryInputId;
    uint32_t modeIds[2][7];
    int32_t grabBuffers;
    int32_t modeIntPeriod[SI_CAMERA_MODES];
    double curIntPeriod;      // integration period (ms) of the grab mode; 0 = unknown
    uint8_t primaryactive;
    uint8_t acqinit;

    // Motion and position instrument
    char *motionCtrlConfig;
    char *motionCtrlDevice;
    void *motionCtrlInfo;
    float zAxisCal;
    double zAxisBacklash;
    uint8_t zEncoder;
    uint8_t zExternalClosedLoop;
    double xAxisBacklash;
    double yAxisBacklash;
    int32_t posInstrType;
    char *posInstrDevice;
    char *posInstrConfig;
    si_handle_t posInstrHandle;
    void *posInstrBuffer;
    uint8_t posInstrDir;
    double posInstrIndex;
    uint8_t posInstrCheck;
    uint8_t posInstrOk;
    uint8_t posInstrInit;
    uint8_t posInstrFlag;
    int32_t posInstrRaw;
    double posInstrPos;
    double posInstrZero;

    // Serial accessories, turret and zoom
    int32_t tempSensorType;   // TEMP_SENSOR_*
    char *tempSensorDevice;
    si_handle_t tempSensorHandle;
    int32_t llcInstrType;     // 0 none, 1 QT300MX, 2 QT300MX_B, 3 DUNLIN
    char *llcInstrDevice;
    si_handle_t llcInstrHandle;
    void *diagInfo;           // the console's di record
    uint8_t haftAvail;
    int32_t turretConfig;
    int32_t turretPositions;
    uint8_t turretPos;
    int32_t zoomType;         // 0 none, 1 encoded, 2 motorized
    int32_t nZoomPositions;
    uint8_t invertData;
    struct tfxInfo *tfxInfo;
    uint8_t touchScreen;

    // SDC calibration, curvature and CAN node flags
    sdcCalInfo sdcCal[SI_MAX_MAGS];
    float radCrvFocCal;
    float radCrvPwrCal;
    uint8_t noIntensAvg;
    // The CAN nodes expected at power-on (seven bytes, in this order).
    uint8_t pztEnable;
    uint8_t lapsEnable;
    uint8_t wandEnable;
    uint8_t zoomEnable;
    uint8_t ringSpot;
    uint8_t dualBrushMotor;
    uint8_t focusNdwEnable;
    uint8_t canNodeFound[9];  // which CAN accessory nodes answered at power-on
    uint8_t focusNdwFound;
    float lastZoomDiskRate;
    struct canInfo *canInfo;
    char *pendentMenu;
    struct si_entry_t *entryList;
    char *axisComp[SI_N_AXES];            // A, B, P, R, T, X, Y, Z
    struct pidValsInfo *pidVals[SI_N_AXES];

    // Wave monitor, wavelength meter and generator
    char *wmDevice;
    si_handle_t wmHandle;
    float wmSysGain;
    int32_t wmState;
    int32_t wmStatus[4];      // status words 1, 2, 6 and 7 of the last calibration read
    uint32_t wmFlags;
    uint8_t wmFlagsHigh;
    uint8_t wmCalibrated;
    double wmCalTime;
    float wmAdcGain[4];
    uint16_t wmAdcOffset[4];
    double wmPhaseOffset[3];
    double wmMaxTuneRange;
    double wmMinTuneRate;
    double wmMaxTuneRate;
    double wmMonOPD;
    double wmTuneRangeLow;
    double wmTuneRangeHigh;
    double wmTuneRateLow;
    double wmTuneRateHigh;
    int32_t wmMaxBuckets;
    int32_t wmMaxMemory;      // bytes
    uint8_t tfxsiInvertData;
    int32_t awmType;
    char *awmDll;
    struct dynWaveGenInfo *dynWaveGen;

    // Tail
    uint16_t sleepTimeout;    // seconds
    float diffDiskRate;       // -1 = not given
    float diffDiskFraction;
    float acqValue;
    struct hvtEncZoomInfo *hvtEncZoom;
    radiusScaleInfo encRadiusScale;
    radiusScaleInfo intfRadiusScale;

    // The calibration's values of the fields the run time overrides.
    si_found_t found;
};
static_assert(std::is_standard_layout_v<sysInfo> && std::is_trivially_copyable_v<sysInfo>);

constexpr int SI_N_SYSTEMS = 4;
extern sysInfo si_records[SI_N_SYSTEMS];  // one per system slot 0..3
extern sysInfo *sip;                      // the current record

// Start-up state of a record: all zero bytes, the five device handles closed (-1).
void si_clear(sysInfo *si);

// Resets a record to the calibration defaults, releasing what it owns (texts, canInfo,
// tfxInfo, PID pairs, bad-pixel records, entry list, encoded zoom). Keeps the file name,
// the handles, the PIFOC and generator sub-records, the ramp registry and the motion
// record. Allocates nothing, cannot fail.
void sb_setCalDefaults(sysInfo *si);

// What the reset keeps although a calibration file gives it: the PIFOC and generator sub-records,
// the wave monitor's port name and system gain, the light-level channels' current limits and
// forward voltages, and the camera split's second value. A file read clears them after the reset
// (a statement given as text does not), so that one file's never show under the next.
void sb_clear_kept_calibration(sysInfo *si);

// Releases everything the record owns, the sub-records a reset keeps included (PIFOC,
// generator, file name, wave-monitor port name), and returns it to the start-up state.
// The ramp registry, the motion record and open handles are not the configuration's: the
// caller closes and frees them first.
void si_free_record(sysInfo *si);

// Replaces an owned text field by a copy of text (null: releases it). ERR_NO_MEM when the
// copy cannot be made (the field then keeps its old text).
int32_t si_set_text(char **field, const char *text);
// Releases an owned text field and sets it to null.
void si_free_text(char **field);
