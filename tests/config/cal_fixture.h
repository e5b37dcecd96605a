// Test helpers for the calibration file: a fixture with clean system records, captured messages
// and a scratch folder, and a field-by-field comparison of two records with their sub-records.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/cb_bad_info.h"
#include "config/sb_calfile.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "config/enc_zoom.h"
#include "support/paths.h"
#include "support/scratch.h"

namespace caltest {

inline std::string data_path(const std::string &name)
{
    return testpaths::source_dir() + "/tests/config/data/" + name;
}

inline void wipe(sysInfo *si) { si_free_record(si); }

class CalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (sysInfo &si : si_records)
            wipe(&si);
    }
    void TearDown() override
    {
        for (sysInfo &si : si_records)
            wipe(&si);
    }
    // Writes text as a file in the scratch folder and reads it into record index.
    int32_t read_text(const std::string &text, int index = 0, const std::string &name = "test.cal")
    {
        std::string path = dir / name;
        scratch::write_file(path, text);
        return sb_readCal(index, path.c_str());
    }
    scratch::Dir dir;
    scratch::CapturePrint print;
};

inline void expect_text(const char *a, const char *b, const char *what)
{
    if (!a || !b) {
        EXPECT_EQ(a == nullptr, b == nullptr) << what;
    } else {
        EXPECT_STREQ(a, b) << what;
    }
}

// Compares two records: every plain field byte for byte, every text and sub-record by contents.
// The calibration file name is not compared (the two records come from different files).
inline void expect_same_record(const sysInfo &a, const sysInfo &b)
{
    expect_text(a.instrName, b.instrName, "instrName");
    expect_text(a.instrDevice, b.instrDevice, "instrDevice");
    for (int i = 0; i < SI_CAMERA_FILES; ++i)
        expect_text(a.cameraFiles[i], b.cameraFiles[i], "cameraFiles");
    expect_text(a.cameraBpixFile, b.cameraBpixFile, "cameraBpixFile");
    expect_text(a.motionCtrlConfig, b.motionCtrlConfig, "motionCtrlConfig");
    expect_text(a.motionCtrlDevice, b.motionCtrlDevice, "motionCtrlDevice");
    expect_text(a.posInstrDevice, b.posInstrDevice, "posInstrDevice");
    expect_text(a.posInstrConfig, b.posInstrConfig, "posInstrConfig");
    expect_text(a.tempSensorDevice, b.tempSensorDevice, "tempSensorDevice");
    expect_text(a.llcInstrDevice, b.llcInstrDevice, "llcInstrDevice");
    expect_text(a.pendentMenu, b.pendentMenu, "pendentMenu");
    for (int i = 0; i < SI_N_AXES; ++i)
        expect_text(a.axisComp[i], b.axisComp[i], "axisComp");
    expect_text(a.awmDll, b.awmDll, "awmDll");
    expect_text(a.wmDevice, b.wmDevice, "wmDevice");
    expect_text(a.rampConfig, b.rampConfig, "rampConfig");

    ASSERT_EQ(a.pifocInfo == nullptr, b.pifocInfo == nullptr);
    if (a.pifocInfo) {
        EXPECT_EQ(0, std::memcmp(a.pifocInfo, b.pifocInfo, sizeof(pifocInfo))) << "pifocInfo";
    }
    ASSERT_EQ(a.canInfo == nullptr, b.canInfo == nullptr);
    if (a.canInfo) {
        EXPECT_EQ(0, std::memcmp(a.canInfo, b.canInfo, sizeof(canInfo))) << "canInfo";
    }
    ASSERT_EQ(a.dynWaveGen == nullptr, b.dynWaveGen == nullptr);
    if (a.dynWaveGen) {
        EXPECT_EQ(a.dynWaveGen->n, b.dynWaveGen->n);
        EXPECT_EQ(a.dynWaveGen->m, b.dynWaveGen->m);
        EXPECT_EQ(a.dynWaveGen->k, b.dynWaveGen->k);
    }
    for (int i = 0; i < SI_N_AXES; ++i) {
        ASSERT_EQ(a.pidVals[i] == nullptr, b.pidVals[i] == nullptr) << "pidVals " << i;
        if (a.pidVals[i]) {
            EXPECT_TRUE(pid_set_equal(&a.pidVals[i]->fast, &b.pidVals[i]->fast)) << "fast " << i;
            EXPECT_TRUE(pid_set_equal(&a.pidVals[i]->slow, &b.pidVals[i]->slow)) << "slow " << i;
        }
    }
    ASSERT_EQ(a.hvtEncZoom == nullptr, b.hvtEncZoom == nullptr);
    if (a.hvtEncZoom) {
        hvtEncZoomInfo za = *a.hvtEncZoom, zb = *b.hvtEncZoom;
        expect_text(za.calFile, zb.calFile, "zoom calFile");
        za.calFile = zb.calFile = nullptr;
        EXPECT_EQ(0, std::memcmp(&za, &zb, sizeof za)) << "hvtEncZoom";
    }
    ASSERT_EQ(a.tfxInfo == nullptr, b.tfxInfo == nullptr);
    if (a.tfxInfo) {
        tfxInfo ta = *a.tfxInfo, tb = *b.tfxInfo;
        expect_text(ta.materialsFile, tb.materialsFile, "materialsFile");
        expect_text(ta.logFile, tb.logFile, "logFile");
        ta.materialsFile = tb.materialsFile = ta.logFile = tb.logFile = nullptr;
        ta.materials = tb.materials = nullptr;
        EXPECT_EQ(0, std::memcmp(&ta, &tb, sizeof ta)) << "tfxInfo";
    }

    // The plain fields: copies with every pointer cleared, compared whole.
    sysInfo ca = a, cb = b;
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
        c->boardNum = 0;
    }
    const unsigned char *pa = reinterpret_cast<const unsigned char *>(&ca);
    const unsigned char *pb = reinterpret_cast<const unsigned char *>(&cb);
    for (size_t i = 0; i < sizeof(sysInfo); ++i)
        if (pa[i] != pb[i]) {
            ADD_FAILURE() << "records differ at byte offset " << i;
            break;
        }
}

}  // namespace caltest
