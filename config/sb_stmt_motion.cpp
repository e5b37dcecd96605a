// Calibration statements of motion and accessories: MotionCtrl, backlash, axes, PID, PosInstr, TempSensor, Turret, Zoom, disks, sleep, radius scales.
#include <cstdlib>

#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "config/si_subrec.h"
#include "core/err.h"

namespace {

// Stores the settings of the motion hardware and accessories in sysInfo. sb_stmt_motion first
// tests two keyword ranges that hold one word per axis and turns the word into an array index by
// subtraction, which needs the keyword values to be consecutive. The remaining statements go
// through a switch, with helpers for the longer ones. Parse failures are left in r->status, and
// only a failed allocation of PID values comes back as another return code.
int axis_of(int32_t kw, int32_t first)
{
    return static_cast<int>(kw - first);
}

int32_t pid_vals(sb_read_t *r, int axis)
{
    // Which set: Fast, Slow or (no word) both.
    int which = 0;
    int32_t item = sb_peekItem(r->in, &r->status);
    if (r->status)
        return NO_ERROR;
    if (item == SB_ITEM_WORD) {
        int32_t w = rd_keyword(r);
        if (w < 0)
            return NO_ERROR;
        if (w == KW_FAST)
            which = 1;
        else if (w == KW_SLOW)
            which = 2;
        else {
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Unrecognized string.");
            return NO_ERROR;
        }
    }
    // The record is allocated before the numbers are read, so a line with bad numbers can leave it
    // allocated without having stored a set.
    int32_t status = si_alloc_pid_vals(r->si, axis);
    if (status)
        return status;
    pidSetInfo set;
    // Each read takes the next value on the line, so the order of these statements is the file
    // format. The gain limits are those of a signed 24-bit number, and a failure anywhere is
    // caught by the single test below.
    set.propGain = rd_int(r, -8388608, 8388607);
    set.derGain = rd_int(r, -8388608, 8388607);
    set.velFfGain = rd_int(r, 0, 8388607);
    set.intGain = rd_int(r, 0, 8388607);
    set.intMode = static_cast<uint8_t>(rd_int(r, 0, 1));
    set.accelFfGain = rd_int(r, 0, 8388607);
    set.n1 = static_cast<float>(rd_dbl(r, -2.0, 2.0));
    set.n2 = static_cast<float>(rd_dbl(r, -2.0, 2.0));
    set.d1 = static_cast<float>(rd_dbl(r, -2.0, 2.0));
    set.d2 = static_cast<float>(rd_dbl(r, -2.0, 2.0));
    if (r->status)
        return NO_ERROR;  // a set is stored whole or not at all
    pidValsInfo *p = r->si->pidVals[axis];
    // With no word, which is 0 and both tests pass, so fast and slow get the same set. Fast (1)
    // skips the slow set and Slow (2) skips the fast one.
    if (which != 2)
        p->fast = set;
    if (which != 1)
        p->slow = set;
    return NO_ERROR;
}

void pos_instr(sb_read_t *r)
{
    // The position in this table defines the stored type: KW_OSTREL is 1, KW_HEID is 3 and
    // KW_STEPNET is 12. Add new words at the end, because inserting one renumbers those after it,
    // and keep the loop bound of 12 in step.
    static const int32_t words[] = {KW_OSTREL, KW_HDX, KW_HEID, KW_PERNIX, KW_MICROLYNX, KW_ZENCODER,
                                    KW_USDED2, KW_HDX501, KW_METRONICS, KW_QSXHDX501,
                                    KW_RENISHAW_STEPNET, KW_STEPNET};
    sysInfo *si = r->si;
    int32_t kw = rd_keyword(r);
    if (kw < 0)
        return;
    int32_t type = -1;
    for (int i = 0; i < 12; ++i)
        if (words[i] == kw)
            type = i + 1;
    if (type < 0) {
        rd_unexpected(r);
        return;
    }
    si->posInstrType = type;
    rd_text(r, &si->posInstrDevice);
    int32_t item = sb_peekItem(r->in, &r->status);
    if (r->status)
        return;
    // A line without a configuration drops the old text, so one from an earlier PosInstr statement
    // does not stay with the new instrument.
    if (item == SB_ITEM_END)
        si_free_text(&si->posInstrConfig);
    else
        rd_text(r, &si->posInstrConfig);
}

void radius_scale(sb_read_t *r, radiusScaleInfo *rs, bool offset_optional)
{
    int32_t enabled = rd_int(r, 0, 1);
    double scale1 = rd_dbl(r, 0.0, 1.0);
    double scale2 = rd_dbl(r, 0.0, 1.0);
    int32_t order = rd_int(r, 0, 20);
    double offset = 0.0;
    // When the offset is optional and the line ends, it stays 0.0. Something other than a number
    // sets the status, and the test below then rejects the whole statement.
    if (!offset_optional || rd_opt_number(r))
        offset = rd_dbl(r, 0.0, 1.0);
    if (r->status)
        return;
    // Marks the scale as given, together with its values, so a failed line leaves the old record
    // intact.
    rs->present = 1;
    rs->enabled = static_cast<uint8_t>(enabled);
    rs->scale1 = scale1;
    rs->scale2 = scale2;
    rs->order = order;
    rs->offset = offset;
}

}  // namespace

int32_t sb_stmt_motion(sb_read_t *r, int32_t kw)
{
    sysInfo *si = r->si;
    // The array needs a slot for each word from KW_AXISCOMP_A to KW_AXISCOMP_Z; nothing else
    // checks the index.
    if (kw >= KW_AXISCOMP_A && kw <= KW_AXISCOMP_Z) {
        rd_text(r, &si->axisComp[axis_of(kw, KW_AXISCOMP_A)]);
        return NO_ERROR;
    }
    if (kw >= KW_PIDVALS_A && kw <= KW_PIDVALS_Z)
        return pid_vals(r, axis_of(kw, KW_PIDVALS_A));
    switch (kw) {
    case KW_MOTIONCTRL:
        // The configuration comes before the device on the line, the reverse of PosInstr.
        rd_text(r, &si->motionCtrlConfig);
        rd_text(r, &si->motionCtrlDevice);
        break;
    case KW_XAXISBACKLASH:
    case KW_YAXISBACKLASH: {
        double v = rd_dbl(r, 0.0, 1000.0);
        // The conditional picks the field to assign to; without the parentheses the assignment
        // would belong to its last arm alone.
        if (!r->status)
            (kw == KW_XAXISBACKLASH ? si->xAxisBacklash : si->yAxisBacklash) = static_cast<float>(v);
        break;
    }
    case KW_ZAXISBACKLASH: {
        double v = rd_dbl(r, 0.0, 100.0);
        if (!r->status)
            si->zAxisBacklash = static_cast<float>(v);
        break;
    }
    case KW_ZAXISCAL: {
        double v = rd_dbl(r, 0.85, 1.15);
        if (!r->status)
            si->zAxisCal = static_cast<float>(v);
        break;
    }
    // The same word is also an instrument type in pos_instr. Here it starts the statement and sets
    // the flag.
    case KW_ZENCODER:
    case KW_ZCANCLOSEDLOOP: {
        int32_t v = rd_int(r, 0, 1);
        if (!r->status)
            (kw == KW_ZENCODER ? si->zEncoder : si->zExternalClosedLoop) = static_cast<uint8_t>(v);
        break;
    }
    case KW_POSINSTR:
        pos_instr(r);
        break;
    case KW_TEMPSENSOR: {
        int32_t w = rd_keyword(r);
        if (w < 0)
            break;
        // Only one sensor word is accepted. Another word sets the status without adding a message
        // here.
        if (w != KW_EURO2216E) {
            r->status = ERR_SB_CALFILE_SYNTAX;
            break;
        }
        rd_text(r, &si->tempSensorDevice);
        if (!r->status)
            si->tempSensorType = TEMP_SENSOR_EURO2216;
        break;
    }
    case KW_TURRET: {
        int32_t v = rd_int(r, 0, 255);
        if (r->status)
            break;
        si->turretConfig = v;
        // The second number is optional; without it turretPositions keeps its earlier value.
        if (rd_opt_number(r)) {
            v = rd_int(r, 0, 255);
            if (!r->status)
                si->turretPositions = v;
        }
        break;
    }
    case KW_ZOOM: {
        int32_t v = rd_int(r, 0, 255);
        if (!r->status)
            si->zoomType = v;
        break;
    }
    case KW_DIFFDISKRATE: {
        double v = rd_dbl(r, 10.0, 80.0);
        if (!r->status)
            si->diffDiskRate = static_cast<float>(v);
        break;
    }
    case KW_DIFFDISKFRACTION: {
        double v = sb_readDouble(r->in, &r->status, 0.0, 2.0, false, true);
        if (!r->status)
            si->diffDiskFraction = static_cast<float>(v);
        break;
    }
    case KW_SLEEPTIMEOUT: {
        static const int64_t units[3] = {3600, 60, 1};
        int64_t total = rd_time_span(r, 3, units, false);
        if (r->status)
            break;
        // Parts of up to 100 allow a total of 366100, which would not fit the 16-bit field, so the
        // limit is tested on the 64-bit sum. The longest accepted span is "5:47:44": 18000 + 2820
        // + 44 = 20864.
        if (total > 20864)
            rd_fail(r, ERR_SB_CALFILE_VALUE_RANGE, "Value out-of-range.");
        else
            si->sleepTimeout = static_cast<uint16_t>(total);
        break;
    }
    case KW_ENCODEDRADIUSSCALE:
        // The offset may be left out here, but the KW_INTFRADIUSSCALE statement requires it.
        radius_scale(r, &si->encRadiusScale, true);
        break;
    case KW_INTFRADIUSSCALE:
        radius_scale(r, &si->intfRadiusScale, false);
        break;
    default:
        rd_unexpected(r);
        break;
    }
    return NO_ERROR;
}
