// The system record's reset defaults and the creation and release of its sub-records.
#include <gtest/gtest.h>

#include <cmath>

#include "core/ipow.h"
#include "cal_fixture.h"
#include "core/err.h"
#include "support/failing_alloc.h"

using caltest::CalFixture;

// Checks what a reset puts into a system record, what it keeps and what it releases, and that
// sub-records are created once and then reused. The tests change the record through
// sb_setCalDefaults, through whole files and through single statements that start with "+", then
// compare pointers as well as values, since an unchanged address is what shows that a sub-record
// was kept. The word tables, the instrument-change test and ipow need no record and run without
// the fixture.
class CalRecords : public CalFixture {};

namespace {

TEST_F(CalRecords, ResetDefaults)
{
    sysInfo &si = si_records[0];
    sb_setCalDefaults(&si);
    EXPECT_EQ(LIGHT_HENE, si.lightType);
    EXPECT_EQ(0.6328e-6, si.wavelen[0].mean);
    EXPECT_EQ(150, si.llc[0].llcTarget);
    EXPECT_EQ(1, si.llc[0].llcConfig);
    EXPECT_EQ(0, si.llc[1].llcTarget);
    EXPECT_EQ(0, si.llc[1].llcConfig);
    for (const llcInfo &l : si.llc) {
        EXPECT_EQ(35000u, l.freq);
        EXPECT_EQ(100.0f, l.alignModePct);
    }
    EXPECT_EQ(2147483647, si.wmMaxMemory);
    EXPECT_EQ(1900, si.wmMaxBuckets);
    EXPECT_EQ(14400, si.sleepTimeout);
    EXPECT_EQ(-1.0f, si.diffDiskRate);
    EXPECT_EQ(0.85f, si.diffDiskFraction);
    EXPECT_EQ(HUGE_VAL, si.wmTuneRangeHigh);
    for (const wn_point_t &b : si.cameraBad) {
        EXPECT_EQ(-1, b.x);
        EXPECT_EQ(-1, b.y);
    }
    EXPECT_EQ(SI_SDC_UNCAL, si.sdcCal[14].sdcF[5]);
    EXPECT_EQ(-2, si.magCodes[3]);
    // This compares addresses: the default is one shared text, not a copy, so a release of
    // rampConfig has to tell it from a text the record owns.
    EXPECT_EQ(si_default_ramp_config, si.rampConfig);
    EXPECT_EQ(-1, si.instrHandle);  // handles are kept
}

TEST_F(CalRecords, ResetKeepsPifocAndReleasesRampConfig)
{
    ASSERT_EQ(0, sb_readCal(0, caltest::data_path("vove.cal").c_str())) << print.text();
    // The address is kept to show that the reset leaves this very sub-record in place, while the X
    // gains, the name and the file's ramp text go.
    pifocInfo *p = si_records[0].pifocInfo;
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("myramps.txt", si_records[0].rampConfig);
    ASSERT_NE(nullptr, si_records[0].pidVals[5]);
    EXPECT_EQ(0, sb_readCal(0, "+DEFAULTS"));
    EXPECT_EQ(p, si_records[0].pifocInfo);
    EXPECT_EQ(si_default_ramp_config, si_records[0].rampConfig);
    EXPECT_STREQ("rampcfg.txt", si_records[0].rampConfig);
    EXPECT_EQ(nullptr, si_records[0].pidVals[5]);
    EXPECT_EQ(nullptr, si_records[0].instrName);
    sb_setCalDefaults(&si_records[0]);  // a second reset with the static default in place
    EXPECT_STREQ("rampcfg.txt", si_records[0].rampConfig);
}

TEST_F(CalRecords, ResetReleasesBadPixelRecordsAndTheirCount)
{
    sysInfo &si = si_records[0];
    // The record takes over this array, so the test does not free it. Room is made for 100 entries
    // but nBadInfo says 2, and the pixels are put in entry 1, the last one that counts, so the
    // reset meets an entry without pixels and one with them.
    si.badInfo = static_cast<cb_bad_info_t *>(u_calloc_hook(100, sizeof(cb_bad_info_t)));
    ASSERT_NE(nullptr, si.badInfo);
    si.nBadInfo = 2;
    ASSERT_EQ(0, mt_resize_pixels(&si.badInfo[1].pixels, 10, 0));
    sb_setCalDefaults(&si);
    EXPECT_EQ(nullptr, si.badInfo);
    EXPECT_EQ(0, si.nBadInfo);
}

TEST_F(CalRecords, PidPairsStartAtTheDefaults)
{
    // The first statement creates the pair and fills fast, with slow at the defaults. The second
    // finds the pair there and changes slow alone, so the gains end as 1 and 6.
    ASSERT_EQ(0, sb_readCal(0, "+PidVals_X Fast 1 2 3 4 1 5 0 0 0 0"));
    ASSERT_NE(nullptr, si_records[0].pidVals[5]);
    EXPECT_EQ(1, si_records[0].pidVals[5]->fast.propGain);
    EXPECT_TRUE(pid_set_equal(&PID_DEFAULT_SET, &si_records[0].pidVals[5]->slow));
    ASSERT_EQ(0, sb_readCal(0, "+PidVals_X Slow 6 2 3 4 1 5 0 0 0 0"));
    EXPECT_EQ(1, si_records[0].pidVals[5]->fast.propGain);
    EXPECT_EQ(6, si_records[0].pidVals[5]->slow.propGain);
}

TEST_F(CalRecords, SubRecordCreationIsIdempotent)
{
    sysInfo &si = si_records[0];
    ASSERT_EQ(0, sb_readCal(0, "+MacAddress 1 2 3 4 5 6"));
    canInfo *c = si.canInfo;
    // 9 is a mark that no statement here sets: if the second MacAddress created the sub-record
    // anew, the mark would be lost.
    c->fwMajor = 9;
    ASSERT_EQ(0, sb_readCal(0, "+MacAddress a b c d e f"));
    EXPECT_EQ(c, si.canInfo);
    EXPECT_EQ(9, c->fwMajor);
    // The address parts are read as hexadecimal, so "a" gives 10.
    EXPECT_EQ(0xA, c->mac[0]);
    EXPECT_EQ(0xB, c->mac[1]);
    EXPECT_EQ(0xF, c->mac[5]);
    EXPECT_EQ(-1, c->productId);
    EXPECT_EQ(-2, c->zoomPositions[5]);

    ASSERT_EQ(0, tfx_info_alloc(&si));
    tfxInfo *t = si.tfxInfo;
    EXPECT_STREQ("TfxMaterials.txt", t->materialsFile);
    EXPECT_STREQ("TfxLog.txt", t->logFile);
    EXPECT_EQ(1.7, t->materials->mags[2]);
    EXPECT_EQ(2.0, t->dmiScale);
    EXPECT_EQ(HUGE_VAL, t->disper[14][9]);
    EXPECT_EQ(1800, t->zeroGagePer);
    ASSERT_EQ(0, tfx_info_alloc(&si));
    EXPECT_EQ(t, si.tfxInfo);
    tfx_info_free(&si);
    EXPECT_EQ(nullptr, si.tfxInfo);

    ASSERT_EQ(0, si_alloc_dyn_wave_gen(&si));
    EXPECT_EQ(-1, si.dynWaveGen->k);
    si_free_dyn_wave_gen(&si);
    EXPECT_EQ(nullptr, si.dynWaveGen);
}

TEST_F(CalRecords, FailedCreationEndsTheReadWithNoMemory)
{
    std::string path = dir / "can.cal";
    scratch::write_file(path, "HvtCan 1 1 100\nVersion None 0 CAN\nMacAddress 1 2 3 4 5 6\nLLC Target 100\n");
    {
        // The inner braces end the failing allocator before the second read, which must succeed on
        // the same record and file; the failed read may leave no half-made canInfo behind.
        testalloc::FailingAlloc fail(0, true);
        EXPECT_EQ(ERR_NO_MEM, sb_readCal(0, path.c_str()));
    }
    EXPECT_EQ(nullptr, si_records[0].canInfo);
    EXPECT_EQ(0, sb_readCal(0, path.c_str())) << print.text();
}

TEST(WordTables, OutOfRangeGivesTheFirstWord)
{
    // 35 is the last system type, so 36 is one past the end and falls back to the table's first
    // word. That word differs by table: -1 gives "None" for the instrument boards.
    EXPECT_STREQ("Unknown", si_enum_word(systemTypeName, SI_SYSTEM_TYPE_COUNT, 36));
    EXPECT_STREQ("KQ700P", si_enum_word(systemTypeName, SI_SYSTEM_TYPE_COUNT, 35));
    EXPECT_STREQ("BorelVOVE", si_enum_word(systemTypeName, SI_SYSTEM_TYPE_COUNT, SYSTEM_BOREL_VOVE));
    EXPECT_STREQ("A504K", si_enum_word(cameraTypeName, SI_CAMERA_TYPE_COUNT, CAMERA_BASLER_A504K));
    EXPECT_STREQ("None", si_enum_word(instrBdName, SI_INSTR_BD_COUNT, -1));
    EXPECT_STREQ("StepNet", si_enum_word(posInstrTypeName, SI_POS_INSTR_COUNT, 12));
}

// Which reads change what an instrument's power-off reaches (the console switches an instrument that
// is on off before them): every file read and the defaults; of the one-statement changes, those of
// the system, its board and line, the supplies and devices the power routines switch, and no others.
TEST(CalReadChangesInstrument, FileReadsDefaultsAndTheStatementsOfTheSystemAndItsDevices)
{
    // A null or empty path counts as a file read. For some statements the second word decides:
    // "LLC Instr" and "Camera Type" change the instrument, "LLC Target" and "Camera Dark" do not.
    // "+dunlin" shows that case does not matter, and an unknown word, a comment or a bare "+"
    // changes nothing.
    const struct {
        const char *path;
        bool changes;
    } cases[] = {
        {nullptr, true}, {"", true}, {"dunlin.cal", true}, {"+DEFAULTS", true},
        {"+HVT 23 12 2025", true}, {"+dunlin 23 12 2025", true}, {"+Version Pulsar 1 HVT", true},
        {"+InstrComm COM4", true}, {"+MacAddress 0 1 2 3 4 5", true}, {"+PztPwr 200", true},
        {"+Pifoc 777 1 0", true}, {"+PifocType 2", true}, {"+TempSensor Euro2216e COM7", true},
        {"+WmComm COM8", true}, {"+Turret 2 5", true}, {"+Zoom 1", true}, {"+IgnorePZT", true},
        {"+IgnoreWand", true}, {"+Camera Type XC77CE", true}, {"+LLC Instr QT300MX COM9", true},
        {"+LLC Target 180", false}, {"+LLC Range 0 4095", false}, {"+Camera Bad [100,100]", false},
        {"+Camera Dark 12", false}, {"+InstrName \"Bench\"", false}, {"+ScanCal 1.01", false},
        {"+ZAxisBacklash 4", false}, {"+Light HeNe 0.6328", false}, {"+", false}, {"+NoSuchWord 1", false},
        {"+# a comment", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        EXPECT_EQ(sb_cal_read_changes_instrument(c.path), c.changes);
    }
}

TEST(Ipow, Powers)
{
    EXPECT_EQ(0.125, ipow(2, -3));
    EXPECT_EQ(1.0, ipow(7.5, 0));
    EXPECT_EQ(2147483648.0, ipow(2, 31));
    // INT32_MIN has no positive counterpart in 32 bits, so a plain negation of the exponent would
    // overflow. The true value, 2 to the power -2147483648, is far below the smallest double and
    // comes out as 0.
    EXPECT_EQ(0.0, ipow(2, INT32_MIN));
}

}  // namespace
