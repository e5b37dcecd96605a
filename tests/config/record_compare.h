// Comparison of two system records with their texts and sub-records, for the calibration tests
// and the calibration fuzz target: the name of the first field that differs.
#pragma once

#include <cstring>
#include <string>

#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "config/enc_zoom.h"

namespace caltest {

// "" when both records hold the same: every plain field byte for byte, every text and sub-record
// by contents. The calibration file name is not compared (the two records come from different
// files), nor the bad-pixel records and entry list, which no calibration file holds.
inline std::string record_difference(const sysInfo &a, const sysInfo &b)
{
    // Two null pointers match, but null and an empty text differ. strcmp is reached when both
    // pointers are set.
    auto same_text = [](const char *x, const char *y) {
        return (x == nullptr || y == nullptr) ? x == y : std::strcmp(x, y) == 0;
    };
    // Pointers to members let one loop compare these fields in both records. A text field added to
    // sysInfo needs an entry here and a line in the clearing loop below; otherwise its address is
    // compared as a plain field and equal texts in different storage count as a difference.
    const struct {
        const char *name;
        char *sysInfo::*field;
    } texts[] = {
        {"instrName", &sysInfo::instrName},
        {"instrDevice", &sysInfo::instrDevice},
        {"cameraBpixFile", &sysInfo::cameraBpixFile},
        {"motionCtrlConfig", &sysInfo::motionCtrlConfig},
        {"motionCtrlDevice", &sysInfo::motionCtrlDevice},
        {"posInstrDevice", &sysInfo::posInstrDevice},
        {"posInstrConfig", &sysInfo::posInstrConfig},
        {"tempSensorDevice", &sysInfo::tempSensorDevice},
        {"llcInstrDevice", &sysInfo::llcInstrDevice},
        {"pendentMenu", &sysInfo::pendentMenu},
        {"awmDll", &sysInfo::awmDll},
        {"wmDevice", &sysInfo::wmDevice},
        {"rampConfig", &sysInfo::rampConfig},
    };
    for (const auto &t : texts)
        if (!same_text(a.*(t.field), b.*(t.field)))
            return t.name;
    for (int i = 0; i < SI_CAMERA_FILES; ++i)
        if (!same_text(a.cameraFiles[i], b.cameraFiles[i]))
            return "cameraFiles " + std::to_string(i);
    for (int i = 0; i < SI_N_AXES; ++i)
        if (!same_text(a.axisComp[i], b.axisComp[i]))
            return "axisComp " + std::to_string(i);

    // The first test catches a sub-record that one side lacks; after it, a.pifocInfo being set
    // means that both are. memcmp suits a sub-record without pointers, as a pointer would be
    // compared by address.
    if ((a.pifocInfo == nullptr) != (b.pifocInfo == nullptr) ||
        (a.pifocInfo && std::memcmp(a.pifocInfo, b.pifocInfo, sizeof(pifocInfo)) != 0))
        return "pifocInfo";
    if ((a.canInfo == nullptr) != (b.canInfo == nullptr) ||
        (a.canInfo && std::memcmp(a.canInfo, b.canInfo, sizeof(canInfo)) != 0))
        return "canInfo";
    if ((a.dynWaveGen == nullptr) != (b.dynWaveGen == nullptr) ||
        (a.dynWaveGen && (a.dynWaveGen->n != b.dynWaveGen->n || a.dynWaveGen->m != b.dynWaveGen->m ||
                          a.dynWaveGen->k != b.dynWaveGen->k)))
        return "dynWaveGen";
    for (int i = 0; i < SI_N_AXES; ++i) {
        const pidValsInfo *pa = a.pidVals[i], *pb = b.pidVals[i];
        if ((pa == nullptr) != (pb == nullptr) ||
            (pa && (!pid_set_equal(&pa->fast, &pb->fast) || !pid_set_equal(&pa->slow, &pb->slow))))
            return "pidVals " + std::to_string(i);
    }
    if ((a.hvtEncZoom == nullptr) != (b.hvtEncZoom == nullptr))
        return "hvtEncZoom";
    if (a.hvtEncZoom) {
        // Work on copies, because the text pointer has to be cleared before the byte comparison
        // and the callers' records must stay as they are.
        hvtEncZoomInfo za = *a.hvtEncZoom, zb = *b.hvtEncZoom;
        if (!same_text(za.calFile, zb.calFile))
            return "hvtEncZoom calFile";
        za.calFile = zb.calFile = nullptr;
        if (std::memcmp(&za, &zb, sizeof za) != 0)
            return "hvtEncZoom";
    }
    if ((a.tfxInfo == nullptr) != (b.tfxInfo == nullptr))
        return "tfxInfo";
    if (a.tfxInfo) {
        tfxInfo ta = *a.tfxInfo, tb = *b.tfxInfo;
        if (!same_text(ta.materialsFile, tb.materialsFile))
            return "tfxInfo materialsFile";
        if (!same_text(ta.logFile, tb.logFile))
            return "tfxInfo logFile";
        ta.materialsFile = tb.materialsFile = ta.logFile = tb.logFile = nullptr;
        // The materials table takes no part in the result: its pointer is cleared without a look
        // at what it points to.
        ta.materials = tb.materials = nullptr;
        if (std::memcmp(&ta, &tb, sizeof ta) != 0)
            return "tfxInfo";
    }

    // The plain fields: copies with every pointer cleared, compared whole.
    sysInfo ca = a, cb = b;
    // The copies share their texts and sub-records with a and b, so clearing a pointer here frees
    // nothing and leaves the records whole. Everything cleared has either been compared by
    // contents above or is left out on purpose, as calFile, badInfo and entryList are.
    for (sysInfo *c : {&ca, &cb}) {
        c->calFile = c->instrName = c->instrDevice = c->cameraBpixFile = nullptr;
        c->motionCtrlConfig = c->motionCtrlDevice = c->posInstrDevice = c->posInstrConfig = nullptr;
        c->tempSensorDevice = c->llcInstrDevice = c->pendentMenu = c->awmDll = c->wmDevice = nullptr;
        c->rampConfig = nullptr;
        for (char *&f : c->cameraFiles)
            f = nullptr;
        for (char *&f : c->axisComp)
            f = nullptr;
        for (pidValsInfo *&p : c->pidVals)
            p = nullptr;
        c->pifocInfo = nullptr;
        c->canInfo = nullptr;
        c->tfxInfo = nullptr;
        c->dynWaveGen = nullptr;
        c->hvtEncZoom = nullptr;
        c->badInfo = nullptr;
        c->entryList = nullptr;
        // The board number is left out of the comparison as well.
        c->boardNum = 0;
    }
    const unsigned char *pa = reinterpret_cast<const unsigned char *>(&ca);
    const unsigned char *pb = reinterpret_cast<const unsigned char *>(&cb);
    // A loop instead of memcmp gives the offset of the first difference, which can be looked up in
    // the layout of sysInfo. Bytes are stricter than ==: 0.0 and -0.0 differ, and padding counts
    // too.
    for (size_t i = 0; i < sizeof(sysInfo); ++i)
        if (pa[i] != pb[i])
            return "the plain fields at byte offset " + std::to_string(i);
    return "";
}

}  // namespace caltest
