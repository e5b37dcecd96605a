// Diagnostic parameter records: the defaults and the acquisition parameters taken from the ramp.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/symbols/diag_records.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "instrument/ramps/ramp_records.h"
#include "support/scratch.h"

namespace {

// Checks how diagnostic acquisition parameters are filled: once from fixed defaults, once from the
// system record and its selected ramp. Each test prepares si and the global di, calls
// dg_ac_defaults or dg_ac_parms on di.ac, then compares the status, the fields and, for some
// refusals, the captured text. SetUp resets both records, so tests do not depend on each other.
// The ramp list is heap memory that TearDown frees, so a test that frees it inside a loop must
// also null the pointer.
class DiagRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        si_clear(&si);
        // di is global and dg_ac_parms takes di.average from it although it receives just &di.ac,
        // so a value left by another test would change the result.
        di = diagInfo{};
    }
    void TearDown() override { std::free(si.rampInfo); }

    // A ramp list of one entry of the given type, selected.
    void one_ramp(int32_t type)
    {
        // Overwrites si.rampInfo without freeing it, so a caller looping over cases has to release
        // the previous list first.
        si.rampInfo = static_cast<rampInfo *>(std::calloc(1, sizeof(rampInfo)));
        si.nRamps = 1;
        si.rampIndex = 0;
        si.rampInfo[0].rh.rampType = type;
        si.rampInfo[0].rh.nBuckets = 5;
        // Both gains exceed 16 bits (74565 here, 65543 below), so a test that expects the ramp to
        // be accepted must replace them.
        si.rampInfo[0].rh.rampGainDflt = 0x12345;
        si.rampInfo[0].rampGain = 0x10007;
    }

    sysInfo si{};
    scratch::CapturePrint print;
};

TEST_F(DiagRecords, AcDefaultsKeepTheRampFields)
{
    // Markers for the three fields that the defaults must leave as they were.
    di.ac.n_buckets = 7;
    di.ac.ramp_gain = 33;
    di.ac.avg_count = 4;
    EXPECT_EQ(dg_ac_defaults(&si, &di.ac), 0);
    EXPECT_EQ(di.ac.ramp_cal, 1);
    EXPECT_EQ(di.ac.sfac_limit, 3);
    EXPECT_EQ(di.ac.do_avg, 1);
    EXPECT_DOUBLE_EQ(di.ac.target_intens, 0.9);
    EXPECT_DOUBLE_EQ(di.ac.target_range, 0.2);
    EXPECT_EQ(di.ac.sw_llc, 1);
    EXPECT_EQ(di.ac.min_mod, 30);
    EXPECT_EQ(di.ac.min_mod_count, 50);
    EXPECT_EQ(di.ac.n_sat_skip, 10);
    EXPECT_EQ(di.ac.n_buckets, 7);
    EXPECT_EQ(di.ac.ramp_gain, 33);
    EXPECT_EQ(di.ac.avg_count, 4);
}

TEST_F(DiagRecords, AcParmsWithoutRampIsOneFrameAndStillCopiesTheSystemValues)
{
    // Index -1 is accepted as "no ramp" and gives one frame with zero gains, unlike an index past
    // the end of the list, which is refused.
    si.rampIndex = -1;
    si.rampMux = 1;
    // Selects entry 1 of si.llc, so the expected light level is the 1234 stored there.
    si.llcSel = 1;
    si.llc[1].curLightLevel = 1234;
    di.average = 4464;
    EXPECT_EQ(dg_ac_parms(&si, &di.ac), 0);
    EXPECT_EQ(di.ac.n_buckets, 1);
    EXPECT_EQ(di.ac.ramp_gain, 0);
    EXPECT_EQ(di.ac.ramp_gain_dflt, 0);
    EXPECT_EQ(di.ac.ramp_mux, 1);
    EXPECT_EQ(di.ac.light_level, 1234u);
    EXPECT_EQ(di.ac.avg_count, 4464);
}

// The count of grabs averaged is 16 bits: a di.average beyond it (70000, whose low 16 bits are 4464)
// is refused, never taken as another count; the one already there stays.
TEST_F(DiagRecords, AcParmsRefusesAnAverageBeyondSixteenBits)
{
    si.rampIndex = -1;
    di.ac.avg_count = 2;
    // 32768 and -32769 lie one step outside the signed 16-bit range; 32767, tried afterwards, is
    // the largest count accepted.
    for (int32_t average : {70000, 32768, -32769, -100000000}) {
        di.average = average;
        EXPECT_EQ(dg_ac_parms(&si, &di.ac), ERR_PARAM_OUT_OF_RANGE) << average;
        EXPECT_EQ(di.ac.avg_count, 2) << average;
    }
    di.average = 32767;
    EXPECT_EQ(dg_ac_parms(&si, &di.ac), 0);
    EXPECT_EQ(di.ac.avg_count, 32767);
}

TEST_F(DiagRecords, AcParmsTakesThePmiRampValues)
{
    for (int32_t type : {RAMP_PMI_MIN, RAMP_PMI_MAX}) {
        one_ramp(type);
        si.rampInfo[0].rampGain = 4095;
        // The lowest signed 16-bit value is still a valid gain.
        si.rampInfo[0].rh.rampGainDflt = -32768;
        EXPECT_EQ(dg_ac_parms(&si, &di.ac), 0) << type;
        EXPECT_EQ(di.ac.n_buckets, 5);
        EXPECT_EQ(di.ac.ramp_gain, 4095);
        EXPECT_EQ(di.ac.ramp_gain_dflt, -32768);
        std::free(si.rampInfo);
        si.rampInfo = nullptr;
    }
}

// A gain or multiplexer beyond the 16 bits the acquisition holds would wrap into another one
// (0x10007 into gain 7, 65536 into node 0): refused and named, the parameters already there kept.
TEST_F(DiagRecords, AcParmsRefusesAGainOrMultiplexerBeyondSixteenBits)
{
    // Each row puts one value out of range and keeps the others valid, so the message has to name
    // exactly that one.
    struct Case {
        int32_t gain, dflt, mux;
        const char *message;
    } cases[] = {
        {0x10007, 2048, 0, "ri.rampGain = 65543 is beyond the gains an acquisition plays (at most 32767)\n"},
        {-32769, 2048, 0, "ri.rampGain = -32769 is beyond the gains an acquisition plays (at most 32767)\n"},
        {2048, 0x12345, 0, "rh.rampGainDflt = 74565 is beyond the gains an acquisition plays (at most 32767)\n"},
        {2048, 2048, 65536, "si.rampMux = 65536 is beyond the ramp nodes an acquisition selects (at most 32767)\n"},
    };
    for (const Case &c : cases) {
        one_ramp(RAMP_PMI);
        si.rampInfo[0].rampGain = c.gain;
        si.rampInfo[0].rh.rampGainDflt = c.dflt;
        si.rampMux = c.mux;
        di.ac = ac_params_t{};
        di.ac.ramp_gain = 3;
        di.ac.n_buckets = 9;
        print.clear();
        EXPECT_EQ(dg_ac_parms(&si, &di.ac), ERR_PARAM_OUT_OF_RANGE) << c.message;
        EXPECT_EQ(print.text(), c.message);
        // In the last row both gains are valid and just the multiplexer is not, yet the gain stays
        // 3: the checks all come before the first write.
        EXPECT_EQ(di.ac.ramp_gain, 3);
        EXPECT_EQ(di.ac.n_buckets, 9);
        EXPECT_EQ(di.ac.ramp_mux, 0);
        std::free(si.rampInfo);
        si.rampInfo = nullptr;
    }
}

TEST_F(DiagRecords, AcParmsRefusalsLeaveTheParametersAlone)
{
    struct Case {
        int32_t type;       // -1: no list at all
        int32_t index;
        int32_t status;
        const char *message;
    } cases[] = {
        {RAMP_SWLI, 0, ERR_INVALID_RAMP_INDEX, "Current ramp is not a PMI ramp\n"},
        {16, 0, ERR_INVALID_RAMP_INDEX, "Current ramp is not a PMI ramp\n"},
        {RAMP_PMI, 1, ERR_INVALID_RAMP_INDEX, "No ramp available for acquire\n"},
        {-1, 0, ERR_NO_RAMP_INFO, "No ramp available for acquire\n"},
    };
    for (const Case &c : cases) {
        // Type -1 skips the list, leaving rampInfo null.
        if (c.type >= 0)
            one_ramp(c.type);
        // Set after one_ramp, which resets the index to 0; index 1 is then just past the single
        // entry.
        si.rampIndex = c.index;
        di.ac = ac_params_t{};
        di.ac.n_buckets = 99;
        di.ac.ramp_mux = 3;
        print.clear();
        EXPECT_EQ(dg_ac_parms(&si, &di.ac), c.status) << c.type;
        EXPECT_EQ(print.text(), c.message);
        EXPECT_EQ(di.ac.n_buckets, 99);
        EXPECT_EQ(di.ac.ramp_mux, 3);
        std::free(si.rampInfo);
        si.rampInfo = nullptr;
        si.nRamps = 0;
    }
}

TEST_F(DiagRecords, PhaseResolutionOfConnectIsACopy)
{
    dg_di_defaults();
    // Changed after the defaults were taken, so the 1 below shows that cn.phase_res does not
    // follow later writes to di.phaseRes.
    di.phaseRes = 2;
    EXPECT_EQ(di.cn.phase_res, 1);
}

}  // namespace
