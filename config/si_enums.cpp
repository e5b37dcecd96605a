// Word tables of the system record's enumerations (calibration-file words and BASIC names).
#include "config/si_enums.h"

// Maps the system record's small integer codes to fixed words, each table being indexed directly
// by the value. Position is therefore the only link between a word and its constant in the header,
// so inserting or reordering entries renames every later value. si_enum_word does the bounded
// lookup for whichever table and count the caller passes.
const char *const systemTypeName[SI_SYSTEM_TYPE_COUNT] = {
    "Unknown",    "Arden",      "Borel",        "BorelNT",       "HVT",    "BorelXR",
    "BorelGP",    "BorelVOVE",  "ArdenHVT",     "YEL",           "BorelVS", "BorelXRICO",
    "BorelGPICO", "BorelXRGPICO", "Dunlin",     "TRU",           "TFX",    "MicroFallowin",
    "RDX",        "LMW",        "BorelDelta",   "QPR250",        "KQ6000", "HvtCan",
    "ArdenFP",    "ArdenPH",    "RdxCan",       "WsHvt",         "KQ600S", "KQ600P",
    "LMW_CAN",    "KQ7000",     "WsHvtCan",     "TRU_CAN",       "KQ700S", "KQ700P",
};

const char *const instrBdName[SI_INSTR_BD_COUNT] = {
    "None", "VOVE", "XP", "HVT", "Pallas", "Dunlin", "TRU", "TFX", "CAN", "NOTNEEDED",
};

const char *const cameraTypeName[SI_CAMERA_TYPE_COUNT] = {
    "Unknown",   "XC77CE",     "P62505",    "CID2220",   "VIDICON",   "EEV1715A",   "TM6705",
    "XC7500",    "XC7500S",    "SMD4M15",   "INFRACAMA", "CID2250",   "CUSTOM",     "TM6710",
    "SIM200",    "BASLER",     "SU320",     "DGFLY640",  "DGFLY1024", "IMPERXVGA",  "ADIMEC1000",
    "A311F",     "A312F",      "TM6740",    "DGFLY6200", "SCA640",    "ADIMEC4050", "ADIMEC4150",
    "PIA640",    "E2V7899",    "PIA1000",   "SCA640G",   "A504K",
};

const char *const cameraAlignName[SI_CAMERA_ALIGN_COUNT] = {"Default", "Center", "TopLeft"};

const char *const lightTypeName[SI_LIGHT_TYPE_COUNT] = {
    "Unknown", "HeNe", "Diode", "White", "Special", "LED",
};

// "Genesis" and "FlashBus" must stay although they have no constants: they hold slots 4 and 9,
// keeping "Corona" at 5 and "GigE" at 10.
const char *const frameGrabberName[SI_FRAME_GRABBER_COUNT] = {
    "None",     "RPC",      "Matrox", "Pulsar",  "Genesis",  "Corona",    "Bandit",
    "FireWire", "CameraLink", "FlashBus", "GigE", "X64LVDS", "PC2Vision",
};

const char *const posInstrTypeName[SI_POS_INSTR_COUNT] = {
    "None",   "Ostrel",    "HDX",       "Heid",             "Pernix",  "MicroLYNX", "ZEncoder",
    "USDED2", "HDX501",    "METRONICS", "QSXHDX501", "Renishaw_StepNet", "StepNet",
};

const char *const tempSensorTypeName[SI_TEMP_SENSOR_COUNT] = {"None", "Euro2216e"};

const char *const llcInstrTypeName[SI_LLC_INSTR_COUNT] = {"None", "QT300MX", "QT300MX_B", "DUNLIN"};

// Entry 0 is a real mode here, so an out-of-range value looked up through si_enum_word is
// indistinguishable from "Manual".
const char *const llcModeName[SI_LLC_MODE_COUNT] = {"Manual", "Auto", "AutoHi", "Knob"};

const char *si_enum_word(const char *const *table, int count, int32_t value)
{
    // The count must be the table's own, since the pointer carries no length. System type 36 with
    // count 36 fails this test and yields "Unknown".
    if (value < 0 || value >= count)
        return table[0];
    return table[value];
}
