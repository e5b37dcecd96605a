// Enumerations of the system record: system types, boards, cameras, lights, frame grabbers and kin, with their word tables.
#pragma once

#include <cstdint>

// System types (systemType). 36 is the reader's "special" type, which has no constant.
enum : int32_t {
    SYSTEM_UNKNOWN = 0,
    SYSTEM_ARDEN = 1,
    SYSTEM_BOREL = 2,
    SYSTEM_BOREL_NT = 3,
    SYSTEM_HVT = 4,
    SYSTEM_BOREL_XR = 5,
    SYSTEM_BOREL_GP = 6,
    SYSTEM_BOREL_VOVE = 7,
    SYSTEM_ARDEN_HVT = 8,
    SYSTEM_YEL = 9,
    SYSTEM_BOREL_VS = 10,
    SYSTEM_BOREL_XR_ICO = 11,
    SYSTEM_BOREL_GP_ICO = 12,
    SYSTEM_BOREL_VOVE_ICO = 13,
    SYSTEM_DUNLIN = 14,
    SYSTEM_TRU = 15,
    SYSTEM_TFX = 16,
    SYSTEM_MICRO_FALLOWIN = 17,
    SYSTEM_RDX_HVT = 18,
    SYSTEM_TFXSI = 19,
    SYSTEM_BOREL_DELTA = 20,
    SYSTEM_OBU = 21,
    SYSTEM_CRESTA_6000 = 22,
    SYSTEM_HVT_CAN = 23,
    SYSTEM_ARDEN_FP = 24,
    SYSTEM_ARDEN_PH = 25,
    SYSTEM_RDX_CAN = 26,
    SYSTEM_WSHVT = 27,
    SYSTEM_CRESTA_600S = 28,
    SYSTEM_CRESTA_600P = 29,
    SYSTEM_TFXSI_CAN = 30,
    SYSTEM_CRESTA_7000 = 31,
    SYSTEM_WSHVT_CAN = 32,
    SYSTEM_TRU_CAN = 33,
    SYSTEM_CRESTA_700S = 34,
    SYSTEM_CRESTA_700P = 35,
};
constexpr int32_t SYSTEM_SPECIAL_TYPE = 36;  // accepted by the reader only; no word, no table row

// Instrument boards (instrBdType).
enum : int32_t {
    IB_NONE = 0,
    IB_VOVE = 1,
    IB_XP = 2,
    IB_HVT = 3,
    IB_PALLAS = 4,
    IB_DUNLIN = 5,
    IB_TRU = 6,
    IB_TFX = 7,
    IB_CAN = 8,
    IB_NOTNEEDED = 9,
};

// Cameras (cameraType).
enum : int32_t {
    CAMERA_UNKNOWN = 0,
    CAMERA_XC77CE = 1,
    CAMERA_P62505 = 2,
    CAMERA_CID2220 = 3,
    CAMERA_VIDICON = 4,
    CAMERA_EEV1715A = 5,
    CAMERA_TM6705 = 6,
    CAMERA_XC7500 = 7,
    CAMERA_XC7500S = 8,
    CAMERA_SMD4M15 = 9,
    CAMERA_INFRACAMA = 10,
    CAMERA_CID2250 = 11,
    CAMERA_CUSTOM = 12,
    CAMERA_TM6710 = 13,
    CAMERA_SIM200 = 14,
    CAMERA_BASLER = 15,
    CAMERA_SU320 = 16,
    CAMERA_DGFLY640 = 17,
    CAMERA_DGFLY1024 = 18,
    CAMERA_IMPERXVGA = 19,
    CAMERA_ADIMEC1000 = 20,
    CAMERA_BASLER_A311F = 21,
    CAMERA_BASLER_A312F = 22,
    CAMERA_TM6740 = 23,
    CAMERA_DGFLY6200 = 24,
    CAMERA_BASLER_SCA640 = 25,
    CAMERA_ADIMEC4050 = 26,
    CAMERA_ADIMEC4150 = 27,
    CAMERA_BASLER_PIA640 = 28,
    CAMERA_E2V7899 = 29,
    CAMERA_BASLER_PIA1000 = 30,
    CAMERA_BASLER_SCA640G = 31,
    CAMERA_BASLER_A504K = 32,
};
constexpr int32_t CAMERA_BAD_MAX = 40;

// Camera alignment (cameraAlign).
enum : int32_t {
    CAMERA_ALIGN_DEFAULT = 0,
    CAMERA_ALIGN_CENTER = 1,
    CAMERA_ALIGN_TOP_LEFT = 2,
};

// Light sources (lightType).
enum : int32_t {
    LIGHT_UNKNOWN = 0,
    LIGHT_HENE = 1,
    LIGHT_DIODE = 2,
    LIGHT_WHITE = 3,
    LIGHT_SPECIAL = 4,
    LIGHT_LED = 5,
};

// Frame grabbers (boardType); 4 "Genesis" and 9 "FlashBus" have no constant.
enum : int32_t {
    FG_NONE = 0,
    FG_RPC = 1,
    FG_MATROX = 2,
    FG_PULSAR = 3,
    FG_CORONA = 5,
    FG_BANDIT = 6,
    FG_FIREWIRE = 7,
    FG_CAMERALINK = 8,
    FG_GIGE = 10,
    FG_X64LVDS = 11,
    FG_PC2VISION = 12,
};

// Position instruments (posInstrType); rows 4, 6, 7, 8, 10, 11, 12 have no constant.
enum : int32_t {
    POS_INSTR_NONE = 0,
    POS_INSTR_OSTREL = 1,
    POS_INSTR_HDX = 2,
    POS_INSTR_HEID = 3,
    POS_INSTR_MICROLYNX = 5,
    POS_INSTR_METRONICS = 9,
};

// Temperature sensors (tempSensorType).
enum : int32_t {
    TEMP_SENSOR_NONE = 0,
    TEMP_SENSOR_EURO2216 = 1,
};

// Light-level modes (llcMode).
enum : int32_t {
    LLC_MANUAL = 0,
    LLC_AUTO = 1,
    LLC_AUTO_HI = 2,
    LLC_KNOB = 3,
};

// PZT kinds (pztType) and PIFOC scan kinds (pifocInfo.scanType).
enum : int32_t {
    QB1_PZT_PIFOC = 1,
    QB1_PZT_TRIPLE = 2,
};
enum : int32_t {
    SCAN_NONE = 0,
    SCAN_BIPOLAR = 1,
    SCAN_UNIPOLAR = 2,
};

// Word tables: entry v is the calibration-file word and BASIC name of value v.
constexpr int SI_SYSTEM_TYPE_COUNT = 36;
constexpr int SI_INSTR_BD_COUNT = 10;
constexpr int SI_CAMERA_TYPE_COUNT = 33;
constexpr int SI_CAMERA_ALIGN_COUNT = 3;
constexpr int SI_LIGHT_TYPE_COUNT = 6;
constexpr int SI_FRAME_GRABBER_COUNT = 13;
constexpr int SI_POS_INSTR_COUNT = 13;
constexpr int SI_TEMP_SENSOR_COUNT = 2;
constexpr int SI_LLC_INSTR_COUNT = 4;
constexpr int SI_LLC_MODE_COUNT = 4;

extern const char *const systemTypeName[SI_SYSTEM_TYPE_COUNT];
extern const char *const instrBdName[SI_INSTR_BD_COUNT];
extern const char *const cameraTypeName[SI_CAMERA_TYPE_COUNT];
extern const char *const cameraAlignName[SI_CAMERA_ALIGN_COUNT];
extern const char *const lightTypeName[SI_LIGHT_TYPE_COUNT];
extern const char *const frameGrabberName[SI_FRAME_GRABBER_COUNT];
extern const char *const posInstrTypeName[SI_POS_INSTR_COUNT];
extern const char *const tempSensorTypeName[SI_TEMP_SENSOR_COUNT];
extern const char *const llcInstrTypeName[SI_LLC_INSTR_COUNT];
extern const char *const llcModeName[SI_LLC_MODE_COUNT];

// The word of a value; a value outside the table gives the table's first word.
const char *si_enum_word(const char *const *table, int count, int32_t value);
