// The special-symbol table: every dotted BASIC name of a library record or console object, and the
// enumeration constants, with the value type and where each lives.
#include <cstddef>

#include "analysis/connect.h"
#include "analysis/surface_fit.h"
#include "basic/run_error.h"
#include "basic/value.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/symbols/diag_records.h"
#include "console/symbols/symbol_bindings.h"
#include "console/symbols/symbol_bindings_store.h"
#include "instrument/ramps/ramp_records.h"

// PIFOC ADC channel selectors of the board's compensation reads.
namespace {
// Describes in one constant array each name that BASIC sees and how bind_row reaches the value
// behind it. The macros expand a short entry into a full SpecialSymbol row. Rows of the record
// groups hold only an offset and get their address when BindSpecialSymbols receives a base, gl.
// rows carry the address of their object, and constants carry their value in place. The type code
// is not checked against the C type of the field, so whoever adds a row must match the two by
// hand.
constexpr int32_t PC_ADC_CONTROL = 0;
constexpr int32_t PC_ADC_DATA = 1;

// Offsets inside the four wavelength records taken as one block.
struct wavelen_block {
    // Gives the WL rows a type in which a single offsetof reaches any of the four records. The
    // offset of w[2].mean is twice sizeof(wavelenInfo) plus the offset of mean, which is the third
    // element when si->wavelen is the base. This holds only while the records lie next to each
    // other as an array.
    wavelenInfo w[4];
};
}  // namespace

// The # operator takes the argument as spelled, so the BASIC name is exactly the word in the row.
// Going through int64_t sign-extends a negative value: -1 is stored as 64 one bits, and bind_row
// turns the low 32 back into -1. No address is needed, because the value is copied into the
// symbol.
#define K(name) {SS_GROUP_CONST, T_INT_VAR, #name, static_cast<uint64_t>(static_cast<int64_t>(name)), nullptr, 0, 0, 0, 0}
// Holds an offset and no address, so one row serves whichever record is passed as base: base 1000
// and offset 24 give 1024. The null object sends row_address down that path. The extents stay 0,
// because bind_row warns about a scalar with dimensions.
#define FLD(g, rec, type, name, member) {g, type, name, offsetof(rec, member), nullptr, 0, 0, 0, 0}
// A one-dimensional array takes d2 = 1, which the listing leaves out, so re.fit_line with 4 and 1
// appears as re.fit_line(4). The extents must agree with the field, as nothing compares them. They
// are int16_t initialised in braces, so a constant above 32767 does not compile.
#define ARR(g, rec, type, name, member, d1, d2) {g, type, name, offsetof(rec, member), nullptr, 0, d1, d2, 0}
// Only the address of the table's first pointer is stored, so words written later by
// gl_refresh_words appear without touching the row. The function call may run during program
// start-up, so static initialisers in other files must not count on filled rows. The extent n must
// equal the count in kSources; a larger one would run on into the words of the next table.
#define GLW(name, table, n) {SS_GROUP_GL, T_CSTRING_ARRAY1, name, 0, gl_word_table(table), 0, n, 1, SS_READ_ONLY}
// The object's own address is stored, so the base plays no part. For the matrix types bind_row
// keeps this address as it is, and a later change in the variable's contents is seen without
// another binding.
#define GLO(type, name, object) {SS_GROUP_GL, type, name, 0, object, 0, 0, 0, 0}
// A byte as a board sent it: BASIC reads it signed, the value is 0 to 255.
#define GLO_BYTE(name, object) {SS_GROUP_GL, T_CHAR_PTR, name, 0, object, 0, 0, 0, SS_UNSIGNED_BITS}

// The name must be a string literal, because it is joined to the prefix: "ac.n_buckets" becomes
// di.ac.n_buckets. The member may be a path through ac or cn. offsetof relies on the standard
// layout that diag_records.h asserts for the record.
#define DI(type, name, member) FLD(SS_GROUP_DI, diagInfo, type, "di." name, member)
// These rows carry no flags, so a program may also assign to results, for example to put
// re.stat_nrms and re.stat_sumrms back to 0 before a new series.
#define RE(type, name, member) FLD(SS_GROUP_RE, resultInfo, type, "re." name, member)
// A T_STRING_PTR row such as si.calFile$ leads to the pointer field and not to the text, so a text
// replaced by the library is seen without a new binding. Fields that BASIC must not change need
// SI_COUNT or SI_POWER_STATE, since this macro leaves the flags at 0.
#define SI(type, name, member) FLD(SS_GROUP_SI, sysInfo, type, "si." name, member)
// A field that counts the library's own list: BASIC reads it, the library alone keeps it true.
#define SI_COUNT(type, name, member) {SS_GROUP_SI, type, "si." name, offsetof(sysInfo, member), nullptr, 0, 0, 0, SS_READ_ONLY}
// The power state: only a power-on or power-off makes it true. Written from BASIC it would let the
// console's end, reset inst 0 and every check of it take a powered instrument for one that is off.
#define SI_POWER_STATE(type, name, member) SI_COUNT(type, name, member)
// For arrays stored inside sysInfo itself, because bind_row takes the address of the field as that
// of the first element. An array reached through a pointer field needs one of the _PTR array
// types, or the bytes of the pointer would be read as data.
#define SIA(type, name, member, d1, d2) ARR(SS_GROUP_SI, sysInfo, type, "si." name, member, d1, d2)
// Fields (and arrays) whose bits the library reads unsigned though BASIC reads them signed: a store
// takes both forms of a value (SS_UNSIGNED_BITS).
#define SI_UNSIGNED(type, name, member) {SS_GROUP_SI, type, "si." name, offsetof(sysInfo, member), nullptr, 0, 0, 0, SS_UNSIGNED_BITS}
// For si.loadedRamps, 200 and -56 are the same eight bits, so either may be stored and both read
// back as -56. bind_row passes the flag on as VALUE_UNSIGNED_BITS in the value's length, where
// other numeric arrays get 0.
#define SIA_UNSIGNED(type, name, member, d1, d2) \
    {SS_GROUP_SI, type, "si." name, offsetof(sysInfo, member), nullptr, 0, d1, d2, SS_UNSIGNED_BITS}
// The caller writes the whole name because the record number is part of it. The base must be the
// start of the first record: one record further on, each name would show its neighbour's values
// and the wavelen3. names would lie past the fourth.
#define WL(name, member) FLD(SS_GROUP_WAVELEN, wavelen_block, T_REAL_PTR, name, member)
// Offsets count from a single llcInfo, which BindSystemSymbols picks by si->llcSel at binding
// time. After llcSel changes from 0 to 1 the names still lead to llc[0] until that function runs
// again. The 16-bit levels use LLC_LEVEL, as this macro sets no flag.
#define LLC(type, name, member) FLD(SS_GROUP_LLC, llcInfo, type, "llc." name, member)
// The light-level record's 16-bit levels (range, target, current and previous level): 0 to 65535 as the
// library reads them (a CAN light's range reaches 65535), read signed by BASIC.
#define LLC_LEVEL(name, member) {SS_GROUP_LLC, T_SHORT_PTR, "llc." name, offsetof(llcInfo, member), nullptr, 0, 0, 0, SS_UNSIGNED_BITS}
// The name is given whole, with its prefix. These rows share their group and their rampInfo base
// with the rh. rows, so one binding moves both sets and they cannot show two different ramps.
#define RI(type, name, member) FLD(SS_GROUP_RAMP, rampInfo, type, name, member)
// One argument supplies both the BASIC name and the field, so renaming a field of rh changes a
// name that programs use. A row that needs a flag or extents, such as rh.nPoints or rh.rampTriple,
// has to be written out in full.
#define RH(type, name) FLD(SS_GROUP_RAMP, rampInfo, type, "rh." #name, rh.name)
// The field name is again the BASIC name. The row for id must stay, because BindPifocSymbols looks
// up pi.id to learn whether the group was bound earlier; without it, names of a released record
// would not be moved to the zero record.
#define PI(type, name) FLD(SS_GROUP_PIFOC, pifocInfo, type, "pi." #name, name)

// Groups may stand in any order, since BindSpecialSymbols scans the whole array and picks the rows
// of its group; the order shows only in the listing. Names must be unique: of two equal names in a
// group the later row would decide the binding, while find_row would take the read-only flag from
// the earlier one. The extern declaration in symbol_bindings.h is what makes this const array
// visible to other files.
const SpecialSymbol SpecialSymbolTable[] = {
    // ---- constants ----
    K(BE_ABORT), K(BE_FATAL), K(BE_DIV0), K(BE_EOF), K(BE_EXP), K(BE_FLOAT), K(BE_OPEN), K(BE_RANGE),
    K(BE_READ), K(BE_SUBSCRIPT), K(BE_ALLOC), K(BE_BUS), K(BE_HW), K(BE_MAP), K(BE_WX), K(BE_SEGV),
    K(BE_ERRNO),
    K(PISTON_POLY_SURF), K(PLANE_POLY_SURF), K(SPHERE_POLY_SURF), K(CYLINDER_POLY_SURF),
    K(CN_MAX_REGIONS), K(CN_ORDER), K(CN_MIN_MIN_AREA), K(CN_DFLT_MIN_AREA),
    K(CN_DELETE_REGIONS_WITH_DISCONTINUITIES), K(CN_DELETE_DISCONTINUITIES), K(CN_IGNORE_DISCONTINUITIES),
    K(CN_DELETE_WITHOUT_CHECKING),
    K(QB1_PZT_TRIPLE), K(QB1_PZT_PIFOC), K(SCAN_NONE), K(SCAN_BIPOLAR), K(SCAN_UNIPOLAR), K(PC_ADC_DATA),
    K(PC_ADC_CONTROL),
    K(RAMP_SWLI), K(RAMP_PMI_MIN), K(RAMP_PMI_MAX), K(RAMP_PMI),
    K(CAMERA_BAD_MAX), K(CAMERA_ADIMEC1000), K(CAMERA_ADIMEC4050), K(CAMERA_ADIMEC4150), K(CAMERA_BASLER),
    K(CAMERA_BASLER_A311F), K(CAMERA_BASLER_A312F), K(CAMERA_BASLER_PIA1000), K(CAMERA_BASLER_PIA640),
    K(CAMERA_BASLER_SCA640), K(CAMERA_BASLER_SCA640G), K(CAMERA_BASLER_A504K), K(CAMERA_CID2220),
    K(CAMERA_CID2250), K(CAMERA_CUSTOM), K(CAMERA_DGFLY1024), K(CAMERA_DGFLY6200), K(CAMERA_DGFLY640),
    K(CAMERA_E2V7899), K(CAMERA_EEV1715A), K(CAMERA_IMPERXVGA), K(CAMERA_INFRACAMA), K(CAMERA_P62505),
    K(CAMERA_SIM200), K(CAMERA_SMD4M15), K(CAMERA_SU320), K(CAMERA_TM6705), K(CAMERA_TM6710),
    K(CAMERA_TM6740), K(CAMERA_UNKNOWN), K(CAMERA_VIDICON), K(CAMERA_XC7500), K(CAMERA_XC7500S),
    K(CAMERA_XC77CE), K(CAMERA_ALIGN_DEFAULT), K(CAMERA_ALIGN_CENTER), K(CAMERA_ALIGN_TOP_LEFT),
    K(SYSTEM_UNKNOWN), K(SYSTEM_ARDEN), K(SYSTEM_BOREL), K(SYSTEM_BOREL_NT), K(SYSTEM_HVT),
    K(SYSTEM_BOREL_XR), K(SYSTEM_BOREL_GP), K(SYSTEM_BOREL_VOVE), K(SYSTEM_ARDEN_HVT), K(SYSTEM_YEL),
    K(SYSTEM_BOREL_VS), K(SYSTEM_BOREL_XR_ICO), K(SYSTEM_BOREL_GP_ICO), K(SYSTEM_BOREL_VOVE_ICO),
    K(SYSTEM_DUNLIN), K(SYSTEM_TRU), K(SYSTEM_TFX), K(SYSTEM_MICRO_FALLOWIN), K(SYSTEM_RDX_HVT),
    K(SYSTEM_TFXSI), K(SYSTEM_BOREL_DELTA), K(SYSTEM_OBU), K(SYSTEM_CRESTA_6000), K(SYSTEM_HVT_CAN),
    K(SYSTEM_ARDEN_FP), K(SYSTEM_ARDEN_PH), K(SYSTEM_RDX_CAN), K(SYSTEM_WSHVT), K(SYSTEM_CRESTA_600S),
    K(SYSTEM_CRESTA_600P), K(SYSTEM_CRESTA_700S), K(SYSTEM_CRESTA_700P), K(SYSTEM_TFXSI_CAN),
    K(SYSTEM_CRESTA_7000), K(SYSTEM_WSHVT_CAN), K(SYSTEM_TRU_CAN),
    K(LIGHT_UNKNOWN), K(LIGHT_HENE), K(LIGHT_DIODE), K(LIGHT_WHITE), K(LIGHT_SPECIAL), K(LIGHT_LED),
    K(IB_NONE), K(IB_VOVE), K(IB_XP), K(IB_HVT), K(IB_PALLAS), K(IB_DUNLIN), K(IB_TRU), K(IB_TFX),
    K(IB_CAN), K(IB_NOTNEEDED),
    K(FG_NONE), K(FG_RPC), K(FG_MATROX), K(FG_PULSAR), K(FG_CORONA), K(FG_BANDIT), K(FG_FIREWIRE),
    K(FG_CAMERALINK), K(FG_GIGE), K(FG_X64LVDS), K(FG_PC2VISION),
    K(LLC_MANUAL), K(LLC_AUTO), K(LLC_AUTO_HI), K(LLC_KNOB),
    K(POS_INSTR_NONE), K(POS_INSTR_OSTREL), K(POS_INSTR_HDX), K(POS_INSTR_HEID), K(POS_INSTR_MICROLYNX),
    K(POS_INSTR_METRONICS),
    K(TEMP_SENSOR_NONE), K(TEMP_SENSOR_EURO2216),

    // ---- gl. ----
    GLW("gl.llcModeName$", GL_WORDS_LLC_MODE, SI_LLC_MODE_COUNT),
    GLW("gl.cameraTypeName$", GL_WORDS_CAMERA_TYPE, SI_CAMERA_TYPE_COUNT),
    GLW("gl.cameraAlignName$", GL_WORDS_CAMERA_ALIGN, SI_CAMERA_ALIGN_COUNT),
    GLW("gl.systemTypeName$", GL_WORDS_SYSTEM_TYPE, SI_SYSTEM_TYPE_COUNT),
    GLW("gl.lightTypeName$", GL_WORDS_LIGHT_TYPE, SI_LIGHT_TYPE_COUNT),
    GLW("gl.instrBdName$", GL_WORDS_INSTR_BD, SI_INSTR_BD_COUNT),
    GLW("gl.frameGrabberName$", GL_WORDS_FRAME_GRABBER, SI_FRAME_GRABBER_COUNT),
    GLW("gl.ramp_type_name$", GL_WORDS_RAMP_TYPE, RAMP_TYPE_WORDS),
    GLW("gl.posInstrTypeName$", GL_WORDS_POS_INSTR, SI_POS_INSTR_COUNT),
    GLW("gl.tempSensorTypeName$", GL_WORDS_TEMP_SENSOR, SI_TEMP_SENSOR_COUNT),
    {SS_GROUP_GL, T_INT_ARRAY1, "gl.circle_res", 0, gl_circle_res, 0, 2, 1, SS_READ_ONLY},
    GLO_BYTE("gl.ax_err", &gl_ax_err),
    GLO_BYTE("gl.ax_stable", &gl_ax_stable),
    GLO(T_FRAMEBUF_MAT, "gl.fb_mat", &gl_fb_mat),
    GLO(T_INTENS_MAT, "gl.ac_mat", &gl_ac_mat),
    GLO(T_DATA_MAT, "gl.data_mat", &gl_data_mat),
    GLO(T_DATA_MAT, "gl.data2_mat", &gl_data2_mat),
    GLO(T_DATA_MAT, "gl.ref2_mat", &gl_ref2_mat),
    GLO(T_DATA_MAT, "gl.ref_mat", &gl_ref_mat),

    // ---- di. ----
    DI(T_SHORT_PTR, "window.x", window.x), DI(T_SHORT_PTR, "window.y", window.y),
    DI(T_SHORT_PTR, "window.width", window.width), DI(T_SHORT_PTR, "window.height", window.height),
    DI(T_INT_PTR, "average", average), DI(T_INT_PTR, "nFrames", nFrames), DI(T_INT_PTR, "phaseRes", phaseRes),
    DI(T_REAL_PTR, "minModPct", minModPct), DI(T_INT_PTR, "plot2D1", plot2D1),
    DI(T_INT_PTR, "plot2D2", plot2D2), DI(T_INT_PTR, "plot2D3", plot2D3),
    DI(T_CHAR_PTR, "trace_acquire", trace_acquire),
    DI(T_INT_PTR, "ac.n_buckets", ac.n_buckets), DI(T_SHORT_PTR, "ac.ramp_mux", ac.ramp_mux),
    DI(T_CHAR_PTR, "ac.ramp_cal", ac.ramp_cal), DI(T_CHAR_PTR, "ac.trace_ramp_cal", ac.trace_ramp_cal),
    DI(T_SHORT_PTR, "ac.ramp_gain", ac.ramp_gain), DI(T_SHORT_PTR, "ac.ramp_gain_dflt", ac.ramp_gain_dflt),
    DI(T_SHORT_PTR, "ac.sfac_limit", ac.sfac_limit), DI(T_REAL_PTR, "ac.target_intens", ac.target_intens),
    DI(T_REAL_PTR, "ac.target_range", ac.target_range), DI(T_CHAR_PTR, "ac.sw_llc", ac.sw_llc),
    DI(T_CHAR_PTR, "ac.trace_sw_llc", ac.trace_sw_llc), DI(T_USHORT_PTR, "ac.light_level", ac.light_level),
    DI(T_SHORT_PTR, "ac.llc_delay", ac.llc_delay), DI(T_INT_PTR, "ac.min_mod", ac.min_mod),
    DI(T_INT_PTR, "ac.min_mod_count", ac.min_mod_count), DI(T_INT_PTR, "ac.n_sat_skip", ac.n_sat_skip),
    DI(T_INT_PTR, "ac.n_bright_skip", ac.n_bright_skip), DI(T_CHAR_PTR, "ac.do_avg", ac.do_avg),
    DI(T_SHORT_PTR, "ac.avg_count", ac.avg_count), DI(T_CHAR_PTR, "ac.avg_keep_sat", ac.avg_keep_sat),
    DI(T_CHAR_PTR, "ac.awm_enable", ac.awm_enable),
    DI(T_INT_PTR, "cn.min_area_pixels", cn.min_area_pixels), DI(T_INT_PTR, "cn.max_area_pixels", cn.max_area_pixels),
    DI(T_FLOAT_PTR, "cn.pre_filter", cn.pre_filter), DI(T_INT_PTR, "cn.discon_action", cn.discon_action),
    DI(T_FLOAT_PTR, "cn.discon_filter", cn.discon_filter), DI(T_CHAR_PTR, "cn.order_by_size", cn.order_by_size),
    DI(T_INT_PTR, "fit_type", fit_type), DI(T_INT_PTR, "ic_dir", ic_dir), DI(T_FLOAT_PTR, "ic_max", ic_max),

    // ---- re. ----
    ARR(SS_GROUP_RE, resultInfo, T_REAL_ARRAY1, "re.fit_line", fit_line, 4, 1),
    RE(T_REAL_PTR, "fit_rms", fit_rms), RE(T_REAL_PTR, "pzl_gain_err", pzl_gain_err),
    RE(T_REAL_PTR, "pzl_lin_err", pzl_lin_err), RE(T_REAL_PTR, "pzl_trim_err", pzl_trim_err),
    RE(T_REAL_PTR, "focus_loc", focus_loc), RE(T_REAL_PTR, "contrast_loc", contrast_loc),
    RE(T_INT_PTR, "fit.type", fit.type), RE(T_REAL_PTR, "fit.offset", fit.offset),
    RE(T_REAL_PTR, "fit.x_coef", fit.x_coef), RE(T_REAL_PTR, "fit.y_coef", fit.y_coef),
    RE(T_REAL_PTR, "fit.x2y2_coef", fit.x2y2_coef), RE(T_REAL_PTR, "fit.xy_coef", fit.xy_coef),
    RE(T_REAL_PTR, "fit.x2_coef", fit.x2_coef), RE(T_REAL_PTR, "fit.y2_coef", fit.y2_coef),
    RE(T_REAL_PTR, "fit.rms", fit.rms), RE(T_SHORT_PTR, "fit.center_x", fit.center_x),
    RE(T_SHORT_PTR, "fit.center_y", fit.center_y), RE(T_INT_PTR, "fit.npoints", fit.npoints),
    RE(T_REAL_PTR, "stat_sumrms", stat_sumrms), RE(T_REAL_PTR, "stat_sumrms2", stat_sumrms2),
    RE(T_REAL_PTR, "stat_minrms", stat_minrms), RE(T_REAL_PTR, "stat_maxrms", stat_maxrms),
    RE(T_INT_PTR, "stat_nrms", stat_nrms),
    RE(T_INT_PTR, "pv.pv", pv.pv), RE(T_INT_PTR, "pv.peak", pv.peak), RE(T_INT_PTR, "pv.valley", pv.valley),
    RE(T_REAL_PTR, "pv.mean", pv.mean), RE(T_SHORT_PTR, "pv.peak_x", pv.peak_x),
    RE(T_SHORT_PTR, "pv.peak_y", pv.peak_y), RE(T_SHORT_PTR, "pv.valley_x", pv.valley_x),
    RE(T_SHORT_PTR, "pv.valley_y", pv.valley_y), RE(T_INT_PTR, "pv.npoints", pv.npoints),
    RE(T_REAL_PTR, "stat_sumpv", stat_sumpv), RE(T_REAL_PTR, "stat_sumpv2", stat_sumpv2),
    RE(T_INT_PTR, "stat_npv", stat_npv),
    RE(T_INT_PTR, "pc_min", pc_min), RE(T_INT_PTR, "pc_min_vsync", pc_min_vsync), RE(T_INT_PTR, "pc_max", pc_max),
    RE(T_INT_PTR, "pc_max_vsync", pc_max_vsync), RE(T_INT_PTR, "pc_first", pc_first),
    RE(T_INT_PTR, "pc_mid", pc_mid), RE(T_INT_PTR, "pc_last", pc_last),

    // ---- si. ----
    SI(T_CHAR_PTR, "exists", exists), SI(T_CHAR_PTR, "boardNum", boardNum), SI(T_INT_PTR, "boardType", boardType),
    SI(T_CHAR_PTR, "slotNum", slotNum), SI(T_CHAR_PTR, "boardVers", boardVers),
    SI(T_CHAR_PTR, "cfBoardVers", cfBoardVers), SI(T_STRING_PTR, "calFile$", calFile),
    SI(T_CHAR_PTR, "unitNo", unitNo), SI(T_SHORT_PTR, "systemDate", systemDate),
    SI(T_INT_PTR, "systemSerial", systemSerial), SI(T_CHAR_PTR, "retrofit", retrofit),
    SI(T_INT_PTR, "instrBdType", instrBdType), SI_UNSIGNED(T_CHAR_PTR, "instrBdSwVers", instrBdSwVers),
    SI(T_CHAR_PTR, "expansionBd", expansionBd), SI(T_INT_PTR, "systemType", systemType),
    SI(T_INT_PTR, "cameraType", cameraType), SI(T_INT_PTR, "lightType", lightType),
    SIA(T_REAL_ARRAY1, "sysMag", sysMag, SI_MAX_MAGS, 1), SIA(T_REAL_ARRAY1, "nomMag", nomMag, SI_MAX_MAGS, 1),
    SI(T_CHAR_PTR, "focusLock", focusLock), SI(T_REAL_PTR, "scanCal", scanCal), SI(T_CHAR_PTR, "llcSel", llcSel),
    SI(T_INT_PTR, "llcOptions", llcOptions), SI_POWER_STATE(T_CHAR_PTR, "instrumentOn", instrumentOn),
    SI(T_CHAR_PTR, "largeAvailable", largeAvailable), SI(T_CHAR_PTR, "waveSel", waveSel),
    SI(T_CHAR_PTR, "turretPos", turretPos), SI(T_INT_PTR, "rampMux", rampMux), SI(T_INT_PTR, "pztType", pztType),
    SI(T_INT_PTR, "pztPwr", pztPwr), SI(T_INT_PTR, "cameraRes", cameraRes),
    SI(T_STRING_PTR, "rampConfig$", rampConfig), SI(T_CHAR_PTR, "usedRampConfig", usedRampConfig),
    SI_COUNT(T_INT_PTR, "nRamps", nRamps), SI_COUNT(T_INT_PTR, "nPmiRamps", nPmiRamps), SI(T_INT_PTR, "rampIndex", rampIndex),
    SIA_UNSIGNED(T_CHAR_ARRAY1, "loadedRamps", loadedRamps, SI_LOADED_RAMPS, 1),
    SI(T_STRING_PTR, "instrDevice$", instrDevice), SI(T_SHORT_PTR, "cameraDark", cameraDark),
    SI(T_SHORT_PTR, "adcClock", adcClock),
    SIA(T_CSTRING_ARRAY1, "cameraFiles$", cameraFiles, SI_CAMERA_FILES, 1),
    SIA(T_REAL_ARRAY1, "cameraRates", cameraRates, SI_CAMERA_MODES, 1),
    SIA(T_SHORT_MAT2, "cameraSizes", cameraSizes, SI_CAMERA_MODES, 2),
    SI(T_SHORT_PTR, "aoiPos.x", aoiPos.x), SI(T_SHORT_PTR, "aoiPos.y", aoiPos.y),
    SI(T_SHORT_PTR, "dispPos.x", dispPos.x), SI(T_SHORT_PTR, "dispPos.y", dispPos.y),
    SI(T_CHAR_PTR, "grabLive", grabLive), SI(T_CHAR_PTR, "maxCameraSel", maxCameraSel),
    SI(T_CHAR_PTR, "viewCameraSel", viewCameraSel), SI(T_CHAR_PTR, "grabCameraSel", grabCameraSel),
    SI(T_SHORT_PTR, "viewSize.x", viewSize.x), SI(T_SHORT_PTR, "viewSize.y", viewSize.y),
    SI(T_SHORT_PTR, "grabSize.x", grabSize.x), SI(T_SHORT_PTR, "grabSize.y", grabSize.y),
    SI(T_CHAR_PTR, "grabUnder", grabUnder), SI(T_CHAR_PTR, "viewUnder", viewUnder),
    SI(T_CHAR_PTR, "grabSkip", grabSkip), SI(T_SHORT_PTR, "monitorSize.x", monitorSize.x),
    SI(T_SHORT_PTR, "monitorSize.y", monitorSize.y), SI(T_REAL_PTR, "pixPitch", pixPitch),
    SI(T_CHAR_PTR, "cameraAlign", cameraAlign), SI(T_REAL_PTR, "cameraPClock", cameraPClock),
    SI(T_INT_PTR, "cameraHPeriod", cameraHPeriod), SI(T_INT_PTR, "cameraVPeriod", cameraVPeriod),
    SI(T_CHAR_PTR, "cameraInterlace", cameraInterlace), SI(T_REAL_PTR, "cameraRate", cameraRate),
    SI(T_CHAR_PTR, "cameraFrameXfer", cameraFrameXfer), SI(T_INT_PTR, "cameraPLL", cameraPLL),
    SI(T_CHAR_PTR, "grabAnySel", grabAnySel), SI(T_CHAR_PTR, "cameraInit", cameraInit),
    SI(T_INT_PTR, "shutterSpeed", shutterSpeed),
    SIA(T_SHORT_MAT2, "cameraBad", cameraBad, CAMERA_BAD_MAX, 2),
    SI(T_INT_PTR, "cameraOptions", cameraOptions), SI_COUNT(T_INT_PTR, "numacqdev", numacqdev),
    SI_COUNT(T_INT_PTR, "numinputdev", numinputdev), SI_COUNT(T_INT_PTR, "numprimodes", numprimodes),
    SI_COUNT(T_INT_PTR, "numsecmodes", numsecmodes), SI(T_CHAR_PTR, "primaryactive", primaryactive),
    SI(T_CHAR_PTR, "acqinit", acqinit), SI(T_STRING_PTR, "motionCtrlConfig$", motionCtrlConfig),
    SI(T_STRING_PTR, "motionCtrlDevice$", motionCtrlDevice), SI(T_INT_PTR, "posInstrType", posInstrType),
    SI(T_STRING_PTR, "posInstrDevice$", posInstrDevice), SI(T_REAL_PTR, "extScanCal", extScanCal),
    SI(T_FLOAT_PTR, "zAxisCal", zAxisCal), SI(T_CHAR_PTR, "haftAvail", haftAvail),
    SI(T_INT_PTR, "turretConfig", turretConfig), SI(T_CHAR_PTR, "invertData", invertData),

    // ---- wavelen0. to wavelen3. ----
    WL("wavelen0.mean", w[0].mean), WL("wavelen0.band", w[0].band), WL("wavelen1.mean", w[1].mean),
    WL("wavelen1.band", w[1].band), WL("wavelen2.mean", w[2].mean), WL("wavelen2.band", w[2].band),
    WL("wavelen3.mean", w[3].mean), WL("wavelen3.band", w[3].band),

    // ---- llc. ----
    LLC_LEVEL("llcMin", llcMin), LLC_LEVEL("llcMax", llcMax), LLC_LEVEL("llcTarget", llcTarget),
    LLC(T_INT_PTR, "llcMode", llcMode), LLC_LEVEL("curLightLevel", curLightLevel),
    LLC_LEVEL("prevLightLevel", prevLightLevel), LLC(T_UCHAR_PTR, "llcConfig", llcConfig),

    // ---- ri. and rh. ----
    {SS_GROUP_RAMP, T_CSTRING_ARRAY1, "ri.fileName$", offsetof(rampInfo, fileName), nullptr, 0, 1, 1, SS_INLINE_TEXT},
    {SS_GROUP_RAMP, T_USHORT_ARRAY1_PTR, "ri.data", offsetof(rampInfo, data), nullptr, 0, 32767, 1, 0},
    RI(T_UCHAR_PTR, "ri.slot", slot), RI(T_INT_PTR, "ri.lastUsed", lastUsed),
    RI(T_INT_PTR, "ri.rampDuration", rampDuration), RI(T_REAL_PTR, "ri.usrScanLen", usrScanLen),
    RI(T_INT_PTR, "ri.rampGain", rampGain), RI(T_INT_PTR, "ri.adcMid", adcMid),
    RH(T_INT_PTR, magicNumber), RH(T_INT_PTR, rampType), RH(T_INT_PTR, pztID), RH(T_INT_PTR, rampID),
    // The number of points ri.data holds: the library's own, read-only.
    {SS_GROUP_RAMP, T_INT_PTR, "rh.nPoints", offsetof(rampInfo, rh.nPoints), nullptr, 0, 0, 0, SS_READ_ONLY}, RH(T_INT_PTR, rampUp), RH(T_INT_PTR, rampStart), RH(T_INT_PTR, rampLinear),
    RH(T_INT_PTR, rampEnd), RH(T_FLOAT_PTR, sampleClkFreq), RH(T_FLOAT_PTR, cameraRate),
    RH(T_INT_PTR, updateRate), RH(T_INT_PTR, grabSkip), RH(T_FLOAT_PTR, rampSlope),
    RH(T_INT_PTR, trigStartAddr), RH(T_INT_PTR, trigEndAddr), RH(T_INT_PTR, rampGainDflt),
    {SS_GROUP_RAMP, T_FLOAT_ARRAY1, "rh.rampTriple", offsetof(rampInfo, rh.rampTriple), nullptr, 0, 3, 1, 0},
    RH(T_FLOAT_PTR, scanLen), RH(T_INT_PTR, polar), RH(T_INT_PTR, offset), RH(T_INT_PTR, nBuckets),
    RH(T_FLOAT_PTR, rampLin), RH(T_FLOAT_PTR, rampTrim), RH(T_FLOAT_PTR, cameraPClock),
    RH(T_INT_PTR, cameraHPeriod), RH(T_INT_PTR, cameraVPeriod), RH(T_INT_PTR, cameraInterlace),
    RH(T_INT_PTR, rampMux), RH(T_INT_PTR, instrBdType), RH(T_INT_PTR, compGain), RH(T_INT_PTR, compFilter),
    RH(T_INT_PTR, leakage), RH(T_INT_PTR, adcMin), RH(T_INT_PTR, adcMax), RH(T_INT_PTR, adcFirst),
    RH(T_INT_PTR, adcMid), RH(T_INT_PTR, adcLast), RH(T_FLOAT_PTR, scanCal), RH(T_INT_PTR, rampFpF),
    RH(T_FLOAT_PTR, fringesPerFrame), RH(T_FLOAT_PTR, objMag),

    // ---- pi. ----
    PI(T_INT_PTR, id), PI(T_CHAR_PTR, scanType), PI(T_INT_PTR, currentOffset), PI(T_INT_PTR, bipolarOffset),
    PI(T_INT_PTR, unipolarOffset), PI(T_INT_PTR, offsetTime), PI(T_INT_PTR, mode), PI(T_REAL_PTR, beta),
    PI(T_REAL_PTR, alpha), PI(T_INT_PTR, te), PI(T_INT_PTR, t1), PI(T_INT_PTR, leakage),
};

// Has to follow the array in this file, because the header declares it without a bound and sizeof
// cannot be applied there. A new row is counted by itself. The value is a compile-time constant,
// so it is set even before start-up code fills any rows.
const int SpecialSymbolCount = static_cast<int>(sizeof SpecialSymbolTable / sizeof SpecialSymbolTable[0]);
