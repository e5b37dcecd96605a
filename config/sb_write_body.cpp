// The statements of a written calibration file, in their order, from one system record.
#include <cstring>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "config/sb_calfile.h"
#include "config/sb_predicates.h"
#include "config/sb_write_fmt.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "config/enc_zoom.h"

namespace {

// Builds the text of a calibration file from one system record by appending statement lines to a
// string. sb_write_body wraps the record, the string and the error report in a writer_t and passes
// it through one function per group of statements; their order is the order in the file. A
// statement is often left out while its field holds a known value, so those tests have to agree
// with what the reader sets by itself. A value that cannot be written is reported and the first
// such status kept, while the remaining groups still run; sb_writeCal then leaves the target
// alone.
constexpr double FLT_MAX_D = 3.4028234663852886e38;

struct writer_t {
    const sysInfo *si;
    std::string &out;
    int32_t result;
    sb_write_t *report;  // where refusals are reported

    // Reports each refusal but keeps the first status. It does not stop anything: a caller that
    // must not go on has to return by itself, as light does.
    void refuse(int32_t status, const char *message)
    {
        sb_calWriteError(report, "%s", message);
        if (!result)
            result = status;
    }
    void line(const std::string &keyword, const std::string &values) { wr_line(out, keyword, values); }
    void flag(const char *keyword)
    {
        out += keyword;
        out += '\n';
    }
    // A name statement; a name the reader could not read back refuses the record.
    void text(const std::string &keyword, const char *value)
    {
        std::string quoted;
        // Nothing is appended to out on a refusal. value must not be null; the callers test the
        // pointer first.
        if (!wr_quoted(quoted, value)) {
            sb_calWriteError(report, "%s: name cannot be written: \"%s\"", keyword.c_str(), value);
            if (!result)
                result = ERR_INVALID_PARAM;
            return;
        }
        line(keyword, quoted);
    }
    // Puts two blanks between values. The separator depends on s being non-empty, so an empty
    // leading value adds neither text nor blanks.
    static std::string join(std::initializer_list<std::string> values)
    {
        std::string s;
        for (const std::string &v : values) {
            if (!s.empty())
                s += "  ";
            s += v;
        }
        return s;
    }
};

std::string g(double v) { return wr_real("%g", v); }
std::string gf(double v) { return wr_real("%g", v, 1.0, true); }

void identity(writer_t &w)
{
    const sysInfo *si = w.si;
    if (si->instrName)
        w.text("InstrName", si->instrName);
    if (si->unitNo != 0)
        w.line("Unit", wr_int(si->unitNo));
    int32_t st = si->systemType;
    if (st < 4 || st == 9 || st >= SYSTEM_SPECIAL_TYPE)
        w.refuse(ERR_SB_CAL_INFO_INCOMPLETE, "System type undefined.");
    char date[64];
    // systemDate packs two numbers as first * 100 + second: 1203 is written as "12  03", followed
    // by the serial number.
    std::snprintf(date, sizeof date, "%02d  %02d  %d", si->systemDate / 100, si->systemDate % 100,
                  si->systemSerial);
    std::string values = date;
    if (si->retrofit)
        values += "  R";
    w.line(st >= SYSTEM_SPECIAL_TYPE ? "Unknown" : si_enum_word(systemTypeName, SI_SYSTEM_TYPE_COUNT, st), values);

    // The version found at run time when there is one, else the file's own; written as the
    // unsigned byte it is kept in, which the reader accepts.
    int8_t vers = si->boardVers != 0 ? si->boardVers : si->cfBoardVers;
    // The cast matters for versions above 127: 200 is kept in the int8_t as -56 and written as 200
    // again.
    w.line("Version", writer_t::join({si_enum_word(frameGrabberName, SI_FRAME_GRABBER_COUNT, si->boardType),
                                      wr_int(static_cast<uint8_t>(vers)),
                                      si_enum_word(instrBdName, SI_INSTR_BD_COUNT, si->instrBdType)}));
    // What the reader kept is written back whatever the board: a port on a CAN board and a
    // MAC address on another board are kept by the reader too.
    if (si->instrDevice)
        w.text("InstrComm", si->instrDevice);
    if (si->instrBdType == IB_CAN && !si->canInfo)
        w.refuse(ERR_INVALID_PARAM, "canInfo = NULL");
    if (si->canInfo) {
        std::string mac;
        for (int i = 0; i < 6; ++i) {
            char b[8];
            // Each byte becomes two hex digits, with a leading zero where needed: 10 gives "0A".
            std::snprintf(b, sizeof b, "%2.2X", si->canInfo->mac[i]);
            if (i)
                mac += "  ";
            mac += b;
        }
        w.line("MacAddress", mac);
    }
}

void camera(writer_t &w)
{
    const sysInfo *si = w.si;
    int32_t bd = si->instrBdType;
    int32_t ct = si->cameraType;
    // A camera is required with a frame grabber, as the reader's check asks; a type that has
    // no word cannot be written.
    if (ct == 10 || ct > 32 || ct < 0 || (ct == 0 && si->boardType != 0)) {
        w.refuse(ERR_SB_CAL_INFO_INCOMPLETE, "Camera Type undefined.");
    } else if (ct != 0) {
        // ct is 1 to 32 and not 10 here, which is what makes it a usable index into
        // cameraTypeName. Type 0 without a frame grabber reaches neither branch and gets no line.
        std::string values = cameraTypeName[ct];
        const uint8_t *cc = si->cameraConfig;
        // The extra number sits in the byte that Camera Config leaves free for the board: cc[0] on
        // VOVE and TFX, whose Camera Config writes cc[2] to cc[9], and cc[9] on HVT and TRU, whose
        // Camera Config writes cc[0] and cc[1]. -1 stands for no extra number.
        int extra = -1;
        if ((bd == IB_VOVE || bd == IB_TFX) && cc[0] != 0)
            extra = cc[0];
        else if ((bd == IB_HVT || bd == IB_TRU) && cc[9] != 0)
            extra = cc[9];
        else if ((bd == IB_CAN || bd == IB_NOTNEEDED) && ct == CAMERA_CUSTOM && cc[0] != 0)
            extra = cc[0];
        if (extra >= 0 && ct == CAMERA_CUSTOM)
            values += "  " + wr_int(extra);
        w.line("Camera Type", values);
    }
    // Camera files: up to the last one set; "NULL" stands for a missing second one.
    int last = -1;
    // last ends at the highest index set, so an empty slot before it shows up as a gap.
    for (int i = 0; i < SI_CAMERA_FILES; ++i)
        if (si->cameraFiles[i])
            last = i;
    if (si->cameraFiles[0] && last >= 0) {
        std::string values;
        bool ok = true;
        for (int i = 0; i <= last && ok; ++i) {
            if (i)
                values += "  ";
            // Names are positional. Slots 0 and 2 set give name, NULL, name; a gap at slot 2 or
            // later has no written form and refuses the statement.
            if (!si->cameraFiles[i]) {
                if (i == 1)
                    values += "NULL";
                else
                    ok = false;
            } else {
                ok = wr_quoted(values, si->cameraFiles[i]);
            }
        }
        if (ok)
            w.line("Camera File", values);
        else
            w.refuse(ERR_INVALID_PARAM, "Camera File: names cannot be written.");
    }
    // Camera Config for a custom camera, and for any other camera whose bytes the statement gave
    // (they read back as zeros without it).
    {
        // HVT and TRU boards use the first two bytes, VOVE and TFX the last eight, where cc[8]
        // goes out before cc[7]: the order of the statement is not the order of the bytes, and
        // reader and writer have to agree on it.
        const uint8_t *cc = si->cameraConfig;
        if ((bd == IB_HVT || bd == IB_TRU) && (ct == CAMERA_CUSTOM || cc[0] != 0 || cc[1] != 0))
            w.line("Camera Config", writer_t::join({wr_int(cc[0]), wr_int(cc[1])}));
        else if ((bd == IB_VOVE || bd == IB_TFX) &&
                 (ct == CAMERA_CUSTOM || cc[2] | cc[3] | cc[4] | cc[5] | cc[6] | cc[7] | cc[8] | cc[9]))
            w.line("Camera Config", writer_t::join({wr_int(cc[2]), wr_int(cc[3]), wr_int(cc[4]), wr_int(cc[5]),
                                                    wr_int(cc[6]), wr_int(cc[8]), wr_int(cc[7]), wr_int(cc[9])}));
    }
    if (si->cameraDark > 0)
        w.line("Camera Dark", wr_int(si->cameraDark));
    if (si->cameraAlign != 0)
        w.line("Camera Align", si_enum_word(cameraAlignName, SI_CAMERA_ALIGN_COUNT, si->cameraAlign));
    if (si->cameraPLL != 1)
        w.line("Camera PLL", wr_int(si->cameraPLL));
    // A negative x ends the list of bad pixels, so one in the first entry means an empty list. A
    // list takes precedence: Camera Bpix is written only without one.
    bool listed = si->cameraBad[0].x >= 0;
    if (!listed && (si->cameraBpix || si->cameraBpixFile)) {
        std::string values = wr_int(si->cameraBpix);
        if (si->cameraBpixFile) {
            values += "  ";
            if (!wr_quoted(values, si->cameraBpixFile))
                w.refuse(ERR_INVALID_PARAM, "Camera Bpix: name cannot be written.");
        }
        w.line("Camera Bpix", values);
    }
    if (listed) {
        // The outer loop has no step of its own: the inner loop moves i, up to six pixels a line.
        // Eight pixels give a line of six and a line of two. Both loops test the end because the
        // list can stop inside a line.
        for (int i = 0; i < CAMERA_BAD_MAX && si->cameraBad[i].x >= 0;) {
            std::string values;
            for (int k = 0; k < 6 && i < CAMERA_BAD_MAX && si->cameraBad[i].x >= 0; ++k, ++i) {
                char pair[32];
                std::snprintf(pair, sizeof pair, "%s[%d,%d]", k ? " " : "", si->cameraBad[i].x, si->cameraBad[i].y);
                values += pair;
            }
            w.line("Camera BPixels", values);
        }
    }
    if (si->cameraOptions != 0)
        w.line("Camera Options", wr_int(si->cameraOptions));
    if (si->rampConfig && std::strcmp(si->rampConfig, si_default_ramp_config) != 0) {
        // Plain, as a name of one word is usually written; quoted only when it holds a blank.
        std::string name;
        if (wr_name(name, si->rampConfig))
            w.line("Ramp Config", name);
        else
            w.refuse(ERR_INVALID_PARAM, ("Ramp Config: name cannot be written: \"" + std::string(si->rampConfig) +
                                         "\"").c_str());
    }
}

void light(writer_t &w)
{
    const sysInfo *si = w.si;
    // Returns because lightType is the index into lightTypeName at the end.
    if (si->lightType < 1 || si->lightType > 5) {
        w.refuse(ERR_SB_CAL_INFO_INCOMPLETE, "Light Type undefined.");
        return;
    }
    // A record whose light is still the reset state needs no Light statement, and must not get
    // one: the statement's own defaults would fill the other wavelengths. The VOVE and Dunlin
    // boards require the statement.
    bool reset_state = si->lightType == LIGHT_HENE && si->wavelen[0].mean == 0.6328e-6;
    for (int i = 0; i < 4; ++i)
        reset_state = reset_state && si->wavelen[i].band == 0.0 && (i == 0 || si->wavelen[i].mean == 0.0);
    if (reset_state && si->instrBdType != IB_VOVE && si->instrBdType != IB_DUNLIN)
        return;
    std::string values;
    // The first wavelength is written in any case; after it the list ends at the first zero mean.
    // A mean with a band takes the form [mean,band]. The scale 1e-6 turns 0.6328e-6 into 0.632800.
    for (int i = 0; i < 4 && (i == 0 || si->wavelen[i].mean != 0.0); ++i) {
        if (i)
            values += ' ';
        const wavelenInfo &wl = si->wavelen[i];
        if (wl.band != 0.0)
            values += "[" + wr_real("%.6f", wl.mean, 1e-6) + "," + wr_real("%.6f", wl.band, 1e-6) + "]";
        else
            values += wr_real("%.6f", wl.mean, 1e-6);
    }
    w.line(std::string("Light ") + lightTypeName[si->lightType], values);
}

bool same_range(const llcInfo &l, uint16_t lo, uint16_t hi) { return l.llcMin == lo && l.llcMax == hi; }

void light_level(writer_t &w)
{
    const sysInfo *si = w.si;
    const llcInfo *llc = si->llc;
    if (si->llcInstrType == 3)
        w.line("LLC Instr", "DUNLIN");
    else if ((si->llcInstrType == 1 || si->llcInstrType == 2) && si->llcInstrDevice) {
        std::string values = std::string(llcInstrTypeName[si->llcInstrType]) + "  ";
        if (wr_quoted(values, si->llcInstrDevice))
            w.line("LLC Instr", values);
        else
            w.refuse(ERR_INVALID_PARAM, "LLC Instr: name cannot be written.");
    }
    // LLC Range: what the reader's own defaults would not give back.
    uint16_t lo, hi;
    // lo and hi are used only when the call returns true. Without a default the record is compared
    // with 0,0 instead, so a zero range is not written.
    bool need2 = sb_llc_default_range(si, 1, 1, &lo, &hi) ? !same_range(llc[1], lo, hi) : !same_range(llc[1], 0, 0);
    bool need1;
    // This case has to come before the next one: where it holds, a difference in record 0 is no
    // reason for a line.
    if (sb_llc_default_range(si, 0, 1, &lo, &hi))
        need1 = false;  // the reader sets record 0 whatever the file gives
    else if (sb_llc_default_range(si, 0, 0, &lo, &hi))
        need1 = !same_range(llc[0], lo, hi);
    else
        need1 = !same_range(llc[0], 0, 0);
    if (need1 || need2) {
        std::string values = writer_t::join({wr_int(llc[0].llcMin), wr_int(llc[0].llcMax)});
        // The values are positional, so a need for record 1 brings record 0 into the line as well,
        // while record 1 is left off when only record 0 differs.
        if (need2)
            values += "  " + writer_t::join({wr_int(llc[1].llcMin), wr_int(llc[1].llcMax)});
        w.line("LLC Range", values);
    }
    // A non-zero second value needs the first in front of it, even when the first is 1; otherwise
    // the first is written alone, and only when it is not 1.
    if (llc[1].llcConfig != 0)
        w.line("LLC Config", writer_t::join({wr_int(llc[0].llcConfig), wr_int(llc[1].llcConfig)}));
    else if (llc[0].llcConfig != 1)
        w.line("LLC Config", wr_int(llc[0].llcConfig));
    if (si->lightType == LIGHT_LED || llc[0].freq != 35000)
        w.line("LLC Freq", wr_int(llc[0].freq));
    if (sb_code_in(si->systemType, {4, 8, 18, 19, 23, 25, 26, 27, 30, 32, 33}) || si->instrBdType == IB_HVT ||
        llc[0].llcTarget != 150)
        w.line("LLC Target", wr_int(llc[0].llcTarget));
    if (si->llcOptions != 0)
        w.line("LLC Options", wr_int(si->llcOptions));
    if (llc[0].alignModePct != 100.0f)
        w.line("LLC AlignModePct", gf(llc[0].alignModePct));
    // One body serves both statements; f picks the member of each llcCurLimit. Record 1 can be
    // written only behind record 0: zeros in record 0 and 5, 0 in record 1 give "0  0  5  0".
    auto channels = [&](const char *keyword, uint16_t llcCurLimit::*f) {
        bool rec1 = llc[1].avgCurLimit[0].*f != 0 || llc[1].avgCurLimit[1].*f != 0;
        bool rec0 = llc[0].avgCurLimit[0].*f != 0 || llc[0].avgCurLimit[1].*f != 0;
        if (!rec0 && !rec1)
            return;
        std::string values = writer_t::join({wr_int(llc[0].avgCurLimit[0].*f), wr_int(llc[0].avgCurLimit[1].*f)});
        if (rec1)
            values += "  " + writer_t::join({wr_int(llc[1].avgCurLimit[0].*f), wr_int(llc[1].avgCurLimit[1].*f)});
        w.line(keyword, values);
    };
    channels("LLC AvgCurLimit", &llcCurLimit::limit);
    channels("LLC FwdVoltage", &llcCurLimit::fwdVoltage);
}

void scanner(writer_t &w)
{
    const sysInfo *si = w.si;
    if (si->pztPwr >= 0)
        w.line("PztPwr", wr_int(si->pztPwr));
    if (si->adcClock != 0)
        w.line("ADC Clock", wr_int(si->adcClock));
    if (const pifocInfo *p = si->pifocInfo) {
        std::string values = wr_int(p->id);
        // Alpha and beta whenever they are not the values the reader would give them.
        bool readable = p->alpha >= 0.5 && p->alpha <= 2.0 && (p->beta == 0.0 || (p->beta >= 0.005 && p->beta <= 0.1));
        bool defaults = p->alpha == PIFOC_DEFAULT_ALPHA && p->beta == PIFOC_DEFAULT_BETA;
        // Values outside those ranges are left off and the id stands alone. The listed system
        // types get both numbers even at the defaults.
        if (readable && (!defaults || sb_code_in(si->systemType, {5, 7, 11, 13, 16, 20})))
            values += "  " + writer_t::join({wr_real("%.6f", p->alpha), wr_real("%.6f", p->beta)});
        w.line("Pifoc", values);
    }
    // The polarity is a field of the record itself, so it is written with or without a PIFOC.
    if (si->pifocPolarity != 0)
        w.line("PifocPolarity", wr_int(si->pifocPolarity));
    if (si->pifocInfo && si->pifocInfo->pifocType != 0)
        w.line("PifocType", wr_int(si->pifocInfo->pifocType));
    if (si->nMags > 0) {
        // nMags is held to the array size before it is used as a loop bound; one loop fills both
        // lists, so SysMag and NomMag have the same number of values.
        int n = si->nMags > SI_MAX_MAGS ? SI_MAX_MAGS : si->nMags;
        std::string sys, nom;
        for (int i = 0; i < n; ++i) {
            if (i) {
                sys += "  ";
                nom += "  ";
            }
            sys += wr_real("%6.4f", si->sysMag[i]);
            nom += wr_real("%6.4f", si->nomMag[i]);
        }
        w.line("SysMag", sys);
        w.line("NomMag", nom);
    }
    if (si->cameraSplit == 1 || si->cameraSplit == 2)
        w.line(si->cameraSplit == 1 ? "Camera SplitX" : "Camera SplitY",
               writer_t::join({wr_int(si->cameraSplitValue1), wr_int(si->cameraSplitValue2)}));
    if (si->nMags > 0) {
        // One set row or a split brings in the rows of all magnifications, zeros included; a set
        // row beyond nMags is written too. With nMags 2 and only row 1 set, rows 0 and 1 are
        // written.
        bool any = si->cameraSplit != 0;
        for (int i = 0; i < SI_MAX_MAGS; ++i)
            any = any || si->cameraTrans[i].x != 0 || si->cameraTrans[i].y != 0;
        for (int i = 0; any && i < SI_MAX_MAGS; ++i)
            if (i < si->nMags || si->cameraTrans[i].x != 0 || si->cameraTrans[i].y != 0)
                w.line("Camera Trans", writer_t::join({wr_int(i), wr_int(si->cameraTrans[i].x),
                                                       wr_int(si->cameraTrans[i].y)}));
    }
}

void tfx_block(writer_t &w)
{
    const sysInfo *si = w.si;
    const tfxInfo *t = si->tfxInfo;
    if (!t)
        return;
    // Empty names too: left out, they would read back as the defaults.
    if (t->materialsFile)
        w.text("TFXMaterials", t->materialsFile);
    // TFXSys takes four numbers together, so one infinite or NaN value leaves the whole line out.
    bool sys_set = true;
    for (double v : t->sys)
        sys_set = sys_set && std::isfinite(v);
    if (sys_set)
        w.line("TFXSys", writer_t::join({wr_real("%.8g", t->sys[0]), wr_real("%.8g", t->sys[1]),
                                         wr_real("%.8g", t->sys[2]), wr_real("%.8g", t->sys[3])}));
    w.line("TFXDmiScale", wr_real("%.8g", t->dmiScale));
    w.line("TFXImageRot", wr_real("%.8g", t->imageRot));
    // HUGE_VAL marks a position that was not given. The second is looked at only when the first is
    // there, since the statement cannot hold it alone.
    if (t->zeroPtPos[0] < HUGE_VAL) {
        std::string values = wr_real("%.8g", t->zeroPtPos[0]);
        if (t->zeroPtPos[1] < HUGE_VAL)
            values += "  " + wr_real("%.6g", t->zeroPtPos[1]);
        w.line("TFXZeroPtPos", values);
    }
    auto rows = [&](const char *keyword, const double (*table)[TFX_N_COEFS]) {
        if (si->nMags <= 0)
            return;  // the reader needs the magnifications first
        for (int i = 0; i < SI_MAX_MAGS; ++i) {
            // A first coefficient at HUGE_VAL marks an unused row. Written as a negated
            // comparison, the test also skips a NaN.
            if (!(table[i][0] < FLT_MAX_D))
                continue;
            std::string values = wr_int(i);
            // Stops at the filler that coef_row puts behind the given values, so row 3 holding
            // 0.5, 0.2, HUGE_VAL is written as "3  0.5  0.2".
            for (int k = 0; k < TFX_N_COEFS && table[i][k] < FLT_MAX_D; ++k)
                values += "  " + wr_real("%.6g", table[i][k]);
            w.line(keyword, values);
        }
    };
    rows("TFXDisper", t->disper);
    rows("TFXAvgK0", t->avgK0);
    if (si->nMags > 0) {
        for (int i = 0; i < SI_MAX_MAGS; ++i)
            if (i < si->nMags || t->dmiCenter[i][0] != 0.0f || t->dmiCenter[i][1] != 0.0f)
                w.line("TFXDmiCenter", writer_t::join({wr_int(i), wr_real("%.3g", t->dmiCenter[i][0], 1.0, true),
                                                       wr_real("%.3g", t->dmiCenter[i][1], 1.0, true)}));
        for (int i = 0; i < SI_MAX_MAGS; ++i)
            if (i < si->nMags || t->tiltCenter[i][0] != 0.0f || t->tiltCenter[i][1] != 0.0f)
                w.line("TFXTiltCenter", writer_t::join({wr_int(i), wr_real("%.3g", t->tiltCenter[i][0], 1.0, true),
                                                        wr_real("%.3g", t->tiltCenter[i][1], 1.0, true)}));
    }
    auto span = [](int64_t s) {
        char buf[64];
        // Days have no leading zero, the rest two digits: 93784 seconds are 1 day, 2 hours, 3
        // minutes and 4 seconds, written "1:02:03:04".
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d:%02d", static_cast<int>(s / 86400),
                      static_cast<int>(s % 86400 / 3600), static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60));
        return std::string(buf);
    };
    // TFXSysInitPer is read into the same field, so this one line covers both statements.
    w.line("TFXZeroGagePer", span(t->zeroGagePer));
    w.line("TFXTemperature", span(t->temperaturePer) + "   " + wr_real("%0.2f", t->temperatureLimit));
    if (t->logFile) {
        std::string values;
        if (!wr_quoted(values, t->logFile)) {
            w.refuse(ERR_INVALID_PARAM, "TFXLog: name cannot be written.");
        } else {
            // The two numbers are positional, so a change in either writes both.
            if (t->logLimit != 1000000 || t->logKeep != 500000)
                values += "  " + writer_t::join({wr_int(t->logLimit), wr_int(t->logKeep)});
            w.line("TFXLog", values);
        }
    }
}

void motion(writer_t &w)
{
    const sysInfo *si = w.si;
    // extScanCal is the second value and needs scanCal before it, whatever scanCal holds. Both 0
    // and 1 count as nothing to write.
    if (si->extScanCal != 0.0 && si->extScanCal != 1.0)
        w.line("ScanCal", writer_t::join({g(si->scanCal), g(si->extScanCal)}));
    else if (si->scanCal != 0.0 && si->scanCal != 1.0)
        w.line("ScanCal", g(si->scanCal));
    if (si->turretConfig != 0 || si->turretPositions != 5) {
        std::string values = wr_int(si->turretConfig);
        if (si->turretPositions != 5)
            values += "  " + wr_int(si->turretPositions);
        w.line("Turret", values);
    }
    if (si->zoomType != 0)
        w.line("Zoom", wr_int(si->zoomType));
    // The Ignore statements have the reverse sense of the fields: each is written when its enable
    // field is off.
    if (!si->dualBrushMotor)
        w.flag("IgnoreDualBrushMotor");
    if (!si->lapsEnable)
        w.flag("IgnoreLAPS");
    if (!si->wandEnable)
        w.flag("IgnoreWand");
    if (!si->focusNdwEnable)
        w.flag("IgnoreFocusNDW");
    if (!si->zoomEnable)
        w.flag("IgnoreZoom");
    if (!si->pztEnable)
        w.flag("IgnorePZT");
    if (si->ringSpot == 1)
        w.flag("RingSpot");
    if (si->diffDiskRate != -1.0f)
        w.line("DiffDiskRate", gf(si->diffDiskRate));
    // 0.85f and the double 0.85 are different numbers, so this exact test depends on the default
    // being set from the same float constant.
    if (si->diffDiskFraction != 0.85f)
        w.line("DiffDiskFraction", gf(si->diffDiskFraction));
    if (si->xAxisBacklash != 0.0)
        w.line("XAxisBacklash", gf(si->xAxisBacklash));
    if (si->yAxisBacklash != 0.0)
        w.line("YAxisBacklash", gf(si->yAxisBacklash));
    if (si->zAxisCal != 0.0f && si->zAxisCal != 1.0f)
        w.line("ZAxisCal", gf(si->zAxisCal));
    if (si->zAxisBacklash != 5.0)
        w.line("ZAxisBacklash", gf(si->zAxisBacklash));
    if (si->zEncoder != 0)
        w.line("ZEncoder", wr_int(si->zEncoder));
    if (si->zExternalClosedLoop != 0)
        w.line("ZCanClosedLoop", wr_int(si->zExternalClosedLoop));
    for (int i = 0; i < SI_MAX_MAGS; ++i) {
        const sdcCalInfo &e = si->sdcCal[i];
        // A row counts as set when either sdcD is non-zero or one sdcF differs from SI_SDC_UNCAL.
        // The line then runs sdcF 2 to 5, 0, 1 and sdcD 1, 0, which is not the order of the
        // arrays; a reader has to store them the same way.
        bool set = e.sdcD[0] != 0.0 || e.sdcD[1] != 0.0;
        for (float f : e.sdcF)
            set = set || f != SI_SDC_UNCAL;
        if (set)
            w.line("SdcCal", writer_t::join({wr_int(i), gf(e.sdcF[2]), gf(e.sdcF[3]), gf(e.sdcF[4]), gf(e.sdcF[5]),
                                             gf(e.sdcF[0]), gf(e.sdcF[1]), g(e.sdcD[1]), g(e.sdcD[0])}));
    }
    if (si->systemType == 17 || si->radCrvFocCal != 1.0f)
        w.line("RadCrvFocCal", gf(si->radCrvFocCal));
    if (si->systemType == 17 || si->radCrvPwrCal != 1.0f)
        w.line("RadCrvPwrCal", gf(si->radCrvPwrCal));
    if (si->invertData != 0 || sb_code_in(si->systemType, {14, 16, 17}))
        w.line("InvertData", wr_int(si->invertData));
    if (si->noIntensAvg)
        w.flag("NoIntensAvg");
    if (si->touchScreen)
        w.flag("TouchScreen");
    if (si->motionCtrlConfig && si->motionCtrlDevice) {
        std::string values;
        // The comma puts the separator in only after the first name was accepted, and the value of
        // the test is then that of the second name.
        if (wr_quoted(values, si->motionCtrlConfig) && (values += "  ", wr_quoted(values, si->motionCtrlDevice)))
            w.line("MotionCtrl", values);
        else
            w.refuse(ERR_INVALID_PARAM, "MotionCtrl: names cannot be written.");
    }
    if (si->posInstrType >= 1 && si->posInstrType < SI_POS_INSTR_COUNT && si->posInstrDevice) {
        std::string values = std::string(posInstrTypeName[si->posInstrType]) + "  ";
        bool ok = wr_quoted(values, si->posInstrDevice);
        if (ok && si->posInstrConfig) {
            values += "  ";
            ok = wr_quoted(values, si->posInstrConfig);
        }
        if (ok)
            w.line("PosInstr", values);
        else
            w.refuse(ERR_INVALID_PARAM, "PosInstr: names cannot be written.");
    }
    if (si->tempSensorType == TEMP_SENSOR_EURO2216 && si->tempSensorDevice) {
        std::string values = std::string(tempSensorTypeName[1]) + "  ";
        if (wr_quoted(values, si->tempSensorDevice))
            w.line("TempSensor", values);
        else
            w.refuse(ERR_INVALID_PARAM, "TempSensor: name cannot be written.");
    }
    if (si->pendentMenu)
        w.text("PendentMenu", si->pendentMenu);
    for (int a = 0; a < SI_N_AXES; ++a)
        if (si->axisComp[a])
            w.text(std::string("AxisComp_") + SI_AXIS_LETTERS[a], si->axisComp[a]);
}

// Both kinds of PidVals line, the single one and Fast or Slow, use this order of ten values; they
// are positional, so a change here has to be matched by the reader.
std::string pid_values(const pidSetInfo &s)
{
    return writer_t::join({wr_int(s.propGain), wr_int(s.derGain), wr_int(s.velFfGain), wr_int(s.intGain),
                           wr_int(s.intMode), wr_int(s.accelFfGain), gf(s.n1), gf(s.n2), gf(s.d1), gf(s.d2)});
}

void pid(writer_t &w)
{
    for (int a = 0; a < SI_N_AXES; ++a) {
        const pidValsInfo *p = w.si->pidVals[a];
        if (!p)
            continue;
        std::string axis = std::string("PidVals_") + SI_AXIS_LETTERS[a];
        if (pid_set_equal(&p->fast, &p->slow)) {
            // One line for a pair of equal sets, the built-in one included, so the pair reads back.
            w.out += axis + "  " + pid_values(p->fast) + "\n";
            continue;
        }
        // Here the sets differ, so at most one equals PID_DEFAULT_SET and at least one line is
        // written. A set left out is the default one.
        if (!pid_set_equal(&p->fast, &PID_DEFAULT_SET))
            w.line(axis + " Fast", pid_values(p->fast));
        if (!pid_set_equal(&p->slow, &PID_DEFAULT_SET))
            w.line(axis + " Slow", pid_values(p->slow));
    }
}

void wave(writer_t &w)
{
    const sysInfo *si = w.si;
    if (si->wmDevice)
        w.text("wmComm", si->wmDevice);
    if (si->wmSysGain > 0.0f || sb_code_in(si->systemType, {27, 32, 33}))
        w.line("wmSysGain", wr_real("%f", si->wmSysGain, 1.0, true));
    if (si->wmMonOPD > 0.0 || sb_code_in(si->systemType, {19, 30}))
        w.line("wmMonOPD", wr_real("%f", si->wmMonOPD));
    // The high value alone decides: zero or HUGE_VAL means there is no range to write. The 1e9
    // undoes the factor tune_pair put in, so 2.5e9 is written as 2.500.
    if (si->wmTuneRangeHigh > 0.0 && si->wmTuneRangeHigh < HUGE_VAL)
        w.line("wmTuneRange", writer_t::join({wr_real("%.3f", si->wmTuneRangeHigh, 1e9),
                                              wr_real("%.3f", si->wmTuneRangeLow, 1e9)}));
    if (si->wmTuneRateHigh > 0.0 && si->wmTuneRateHigh < HUGE_VAL)
        w.line("wmTuneRate", writer_t::join({wr_real("%.3f", si->wmTuneRateHigh, 1e9),
                                             wr_real("%.3f", si->wmTuneRateLow, 1e9)}));
    if (si->wmMaxBuckets != 1900 || si->wmMaxMemory != INT32_MAX) {
        // Megabytes; the largest memory limit reads back from 2048 (held at the field's limit).
        int64_t mb = si->wmMaxMemory == INT32_MAX ? 2048 : static_cast<int64_t>(si->wmMaxMemory) >> 20;
        w.line("wmMaxBuckets", writer_t::join({wr_int(si->wmMaxBuckets), wr_int(mb)}));
    }
    if (si->tfxsiInvertData != 0)
        w.line("TfxsiInvertData", wr_int(si->tfxsiInvertData));
    if (si->awmDll) {
        std::string values = wr_int(si->awmType) + "  ";
        if (wr_quoted(values, si->awmDll))
            w.line("AbsWaveMeter", values);
        else
            w.refuse(ERR_INVALID_PARAM, "AbsWaveMeter: name cannot be written.");
    }
    if (const dynWaveGenInfo *d = si->dynWaveGen)
        w.line("DynWaveGen", writer_t::join({wr_int(d->n), wr_int(d->m), wr_int(d->k)}));
}

void enc_zoom(writer_t &w)
{
    const hvtEncZoomInfo *z = w.si->hvtEncZoom;
    if (!z)
        return;
    // Written whenever the sub-record exists, 0 included, so that it exists again after reading:
    // sb_stmt_enc_zoom allocates it before it reads a value.
    w.line("HvtEncZoomConfig", wr_int(z->config));
    if (z->backlash != 0)
        w.line("HvtEncZoomBacklash", wr_int(z->backlash));
    if (z->progLim[0] >= 1 || z->progLim[1] >= 1)
        w.line("HvtEncZoomProgLim", writer_t::join({wr_int(z->progLim[0]), wr_int(z->progLim[1])}));
    if (z->wandLim[0] >= 1 || z->wandLim[1] >= 1)
        w.line("HvtEncZoomWandLim", writer_t::join({wr_int(z->wandLim[0]), wr_int(z->wandLim[1])}));
    if (z->nStdMags > 0) {
        std::string values;
        for (uint32_t i = 0; i < z->nStdMags && i < HVT_ENC_ZOOM_MAX_STD_MAGS; ++i)
            values += (i ? "  " : "") + g(z->stdMags[i]);
        w.line("HvtEncZoomStdMags", values);
    }
    if (z->calFile)
        w.text("HvtEncZoomCalFile", z->calFile);
}

void tail(writer_t &w)
{
    const sysInfo *si = w.si;
    auto radius = [&](const char *keyword, const radiusScaleInfo &r) {
        // The negated comparisons treat zero, negative and NaN values alike as not set. One flag
        // at 1 or one number above zero writes all five values.
        if (r.present != 1 && r.enabled != 1 && !(r.scale1 > 0) && !(r.scale2 > 0) && !(r.order > 0) && !(r.offset > 0))
            return;
        w.line(keyword, writer_t::join({wr_int(r.enabled), g(r.scale1), g(r.scale2), wr_int(r.order), g(r.offset)}));
    };
    radius("EncodedRadiusScale", si->encRadiusScale);
    radius("IntfRadiusScale", si->intfRadiusScale);
    // 14400 seconds, four hours, needs no statement. Other values are split into hours, minutes
    // and seconds: 5430 gives "1:30:30".
    if (si->sleepTimeout != 14400) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d", si->sleepTimeout / 3600, si->sleepTimeout % 3600 / 60,
                      si->sleepTimeout % 60);
        w.line("SleepTimeout", buf);
    }
}

}  // namespace

int32_t sb_write_body(sb_write_t *report, const sysInfo *si, std::string &out)
{
    // out is appended to, not cleared, and after a refusal it holds the lines that could be built,
    // so the result has to be tested before the text is used.
    writer_t w{si, out, NO_ERROR, report};
    identity(w);
    camera(w);
    light(w);
    light_level(w);
    // Has to come before tfx_block: coef_row and center refuse their rows until SysMag or NomMag
    // was read, and this call is what writes those two.
    scanner(w);
    tfx_block(w);
    motion(w);
    pid(w);
    wave(w);
    enc_zoom(w);
    tail(w);
    return w.result;
}
