// Instrument functions: dispatch by argument count, preconditions, argument types and the system,
// unit, record and data-copy functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "basic/value.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/symbols/diag_records.h"
#include "console/system/inst_checks.h"
#include "console/functions/inst_func_ids.h"
#include "basic/host.h"
#include "console/system/select_system.h"
#include "core/err.h"
#include "core/matrix.h"
#include "instrument/ramps/ramp_records.h"
#include "console_fixture.h"

namespace {

// Calls the dispatchers directly, as the interpreter would: one per argument count, taking the
// function id, a result slot and pointers to the arguments. A dispatcher returns 1 when it handled
// the id and 0 when the id is not its own at that count; failures arrive as raised errors with a
// number and a message.
class InstFuncs : public ConsoleFixture {
protected:
    // Calls a function of no argument; returns whether it was handled.
    int call0(int32_t id) { return ApplyInstFunc0(id, &result_); }
    // Passes the address of an int32_t, so it suits functions with an integer argument; one that
    // takes a real, such as movez, needs ApplyInstFunc1 with a double.
    int call1(int32_t id, int32_t a) { return ApplyInstFunc1(id, &result_, &a); }

    // The function called decides which member is written, so a test must read the member that
    // matches the id: s for the system name, i for flags.
    union {
        int32_t i;
        double r;
        char *s;
    } result_{};
};

TEST_F(InstFuncs, PreconditionsReportWhatIsMissing)
{
    // With no system selected, these ids from different function groups all stop at the same first
    // check, before any board or ramp is looked at.
    struct Case {
        const char *what;
        int32_t id;
        int32_t number;
        const char *message;
    } no_system[] = {
        {"dg_ac_defaults", FN_DG_AC_DEFAULTS, 113, "No system board or instrument info"},
        {"sb_inst_on", FN_SB_INST_ON, 113, "No system board or instrument info"},
        {"getxpos", FN_GETXPOS, 113, "No system board or instrument info"},
        {"dunlin_read_llc", 308, 113, "No system board or instrument info"},
        {"qb_pifoc_compLoad", FN_QB_PIFOC_COMPLOAD, 113, "No system board or instrument info"},
    };
    for (const Case &c : no_system)
        EXPECT_TRUE(raises([&] { call0(c.id); }, c.number, c.message)) << c.what;

    // Each step below satisfies one precondition so that the next one shows: the system (113),
    // then the controller or board type (106), then the ramp (105).
    SelectFirstSystem(0);
    EXPECT_TRUE(raises([&] { call0(FN_GETXPOS); }, 106, "Motion controller not initialized"));
    EXPECT_TRUE(raises([&] { call0(308); }, 106, "Not a Dunlin instrument board"));
    EXPECT_TRUE(raises([&] { call1(FN_QB_SHUTTER_STATE, 1); }, 106, "Not a TRU instrument board"));
    EXPECT_TRUE(raises([&] { call0(FN_QB_PIFOC_COMPLOAD); }, 105, "No ramp info"));
    // One zeroed ramp record is enough here, as these checks look at the list, its count and the
    // index.
    sip->rampInfo = static_cast<rampInfo *>(std::calloc(1, sizeof(rampInfo)));
    sip->nRamps = 1;
    sip->rampIndex = -1;
    EXPECT_TRUE(raises([&] { call0(FN_QB_PIFOC_LEAKAGE); }, 105, "No ramp selected (si.rampIndex < 0)"));
    // With nRamps at 1 the only valid index is 0, so 1 is the smallest index that is too high.
    sip->rampIndex = 1;
    EXPECT_TRUE(raises([&] { call0(FN_QB_PIFOC_LEAKAGE); }, 105,
                       "Invalid ramp selection (si.rampIndex >= si.nRamps)"));

    // Past its checks, a function reports its library's failure: a Dunlin board not powered on.
    sip->instrBdType = IB_DUNLIN;
    // The same id raised 106 above; now that the board type matches, the call gets through to the
    // library and its code comes back as error 114.
    EXPECT_TRUE(raises([&] { call0(308); }, 114, wx(ERR_HW_FAIL)));
    // A board function whose board does not answer (its port is not open) reports a library error.
    sip->instrBdType = IB_TRU;
    EXPECT_TRUE(reaches_library([&] { call1(FN_QB_SHUTTER_STATE, 1); }));
}

TEST_F(InstFuncs, BoardAndTypeChecks)
{
    EXPECT_TRUE(raises([] { CheckSysBoard(); }, 113, "No system board or instrument info"));
    EXPECT_TRUE(raises([] { CheckSysType(); }, 113, "No system board or instrument info"));
    // Selecting a system changes the message but not the number: the record exists now, while its
    // board is still unknown.
    SelectFirstSystem(0);
    EXPECT_TRUE(raises([] { CheckSysBoard(); }, 113, "System board not initialized or mapped"));
    sip->boardType = FG_PULSAR;
    // A known board type is not enough: a start-up status other than 0 fails the check too, with
    // the same message.
    fgInitStatus = ERR_NOT_IMPLEMENTED;
    EXPECT_TRUE(raises([] { CheckSysBoard(); }, 113, "System board not initialized or mapped"));
    fgInitStatus = 0;
    CheckSysBoard();
    EXPECT_TRUE(raises([] { CheckSysType(); }, 113, "System type unknown"));
    sip->systemType = SYSTEM_TRU;
    CheckSysType();
}

TEST_F(InstFuncs, UnitsAndSystemFunctions)
{
    EXPECT_EQ(call0(FN_ENGLISH), 1);
    EXPECT_EQ(bic->lengthToLib, 1.0);
    EXPECT_EQ(bic->lengthFromLib, 1.0);
    EXPECT_EQ(call0(FN_METRIC), 1);
    // The two factors are reciprocals, 1 / 25.4 and 25.4, so a length of 254 goes to the library
    // as 10 and comes back as 254.
    EXPECT_DOUBLE_EQ(bic->lengthToLib, 0.03937007874015748);
    EXPECT_EQ(bic->lengthFromLib, 25.4);

    EXPECT_EQ(call0(FN_GETOSNAME), 1);
    EXPECT_STREQ(result_.s, "WINNT");

    EXPECT_EQ(call1(FN_PLOCK, 5), 1);
    EXPECT_EQ(call1(FN_RTPRIO, 5), 1);

    EXPECT_TRUE(raises([&] { call0(FN_DEBUG); }, 114, wx(ERR_INVALID_PARAM)));
    EXPECT_EQ(print.text(), "debug\n");
    // Printed text accumulates, so it is cleared for the next comparison to see only the
    // rr_genRamp lines.
    print.clear();
    int32_t id = 1;
    double lin = 0.5, trim = 0.25;
    SelectFirstSystem(0);
    EXPECT_TRUE(raises([&] { ApplyInstFunc3(FN_RR_GENRAMP, &result_, &id, &lin, &trim); }, 114,
                       wx(ERR_INVALID_PARAM)));
    EXPECT_EQ(print.text(), "rr_genRamp( rampID, rampLin, rampTrim ) is obsolete\n"
                            "Use rr_gen_pmi_ramp( nBuckets, rampLin, rampTrim ) instead\n");

    // The preset 7 shows that the result is set to 0 even though the call ends in a library error.
    result_.i = 7;
    EXPECT_TRUE(reaches_library([&] { call1(FN_PEEKB, 100); }));
    EXPECT_EQ(result_.i, 0);
}

TEST_F(InstFuncs, DispatchHandlesEachIdOnlyAtItsArgumentCounts)
{
    EXPECT_EQ(call0(220), 0);               // abs: the interpreter's own
    // A known id at the wrong count is not an error here: the dispatcher answers 0 and raises
    // nothing.
    EXPECT_EQ(call1(FN_ENGLISH, 1), 0);     // english takes no argument
    EXPECT_EQ(call1(FN_ML_SYS_INQUIRE, 1), 0);
    EXPECT_EQ(call1(FN_ML_DD_DEBUG, 1), 0);
    EXPECT_EQ(call1(FN_ML_VGA_SELECT, 1), 0);
    Value a{}, b{};
    int32_t x = 0, y = 0;
    EXPECT_EQ(ApplyInstFunc4(FN_DG_NOISE, &result_, &a, &b, &x, &y), 0);
    EXPECT_EQ(ApplyInstFunc5(FN_MOVEXY, &result_, &a, &b, &x, &y, &x), 0);
    EXPECT_EQ(ApplyInstFunc6(FN_MOVEXY, &result_, &a, &b, &x, &y, &x, &y), 0);
    // movez takes one or two arguments; both reach the motion check.
    double z = 1.0;
    int32_t wait = 0;
    // The raised 113 is the proof of dispatch: an id not handled at this count would return 0
    // without raising.
    EXPECT_TRUE(raises([&] { ApplyInstFunc1(FN_MOVEZ, &result_, &z); }, 113, "No system board or instrument info"));
    EXPECT_TRUE(raises([&] { ApplyInstFunc2(FN_MOVEZ, &result_, &z, &wait); }, 113,
                       "No system board or instrument info"));
}

TEST_F(InstFuncs, RecordFunctionsUseTheCurrentRecord)
{
    SelectFirstSystem(0);
    EXPECT_EQ(call0(FN_DG_DI_DEFAULTS), 1);
    EXPECT_EQ(di.nFrames, 1);
    EXPECT_EQ(call0(FN_DG_AC_DEFAULTS), 1);
    EXPECT_EQ(di.ac.sfac_limit, 3);
    sip->rampIndex = 0;  // selected, but there is no list
    EXPECT_TRUE(raises([&] { call0(FN_DG_AC_PARMS); }, 114, wx(ERR_NO_RAMP_INFO)));
    // An index of -1 means that no ramp is selected, so the missing list no longer matters and the
    // call succeeds with one bucket.
    sip->rampIndex = -1;
    EXPECT_EQ(call0(FN_DG_AC_PARMS), 1);
    EXPECT_EQ(di.ac.n_buckets, 1);

    for (int32_t id : {FN_SB_INST_HAS_BEAM_ATTENUATOR, FN_SB_INST_HAS_LLC_AUTO, FN_SB_INST_USES_PMI_RAMPS,
                       FN_SB_PROG_CAN_CHANGE_LIGHT_LEVEL}) {
        // 7 is neither answer, so a function that left the result unwritten would fail the check
        // below.
        result_.i = 7;
        EXPECT_EQ(call0(id), 1) << id;
        EXPECT_TRUE(result_.i == 0 || result_.i == 1) << id;
    }
}

TEST_F(InstFuncs, CameraSelectionOutOfRangeChangesNothing)
{
    SelectFirstSystem(0);
    // Selections 0 and 1 are in range; 2 and -1 are the nearest values outside on either side, and
    // both must leave the current selection at 1.
    sip->maxCameraSel = 1;
    sip->grabCameraSel = 1;
    EXPECT_TRUE(raises([&] { call1(FN_FG_CAMERA_SEL, 2); }, 114, wx(ERR_PARAM_OUT_OF_RANGE)));
    EXPECT_TRUE(raises([&] { call1(FN_ML_CAMERA_SEL, -1); }, 114, wx(ERR_PARAM_OUT_OF_RANGE)));
    EXPECT_EQ(sip->grabCameraSel, 1);
}

TEST_F(InstFuncs, IntensityFrameCopyChecksItsArguments)
{
    // Matrix arguments travel as Values carrying a type tag and a pointer, while the frame numbers
    // go as plain integer pointers. The tags are checked first, argument 1 before argument 4, and
    // only then whether the source holds data.
    Value source{}, target{};
    source.type = T_REAL;
    target.type = T_DATA_MAT;
    target.v.ptr = &gl_data_mat;
    int32_t frame = 0, third = 0;
    auto copy = [&](int32_t id) { ApplyInstFunc4(id, &result_, &source, &frame, &third, &target); };
    EXPECT_TRUE(raises([&] { copy(FN_IY_INTEN); }, 1004, "Arg 1 is Real type, should be Intens mat (16-bit)"));
    EXPECT_TRUE(raises([&] { copy(FN_IY_INTEN_FB); }, 1004,
                       "Arg 1 is Real type, should be Frame buf mat (8-bit)"));
    source.type = T_INTENS_MAT;
    source.v.ptr = &gl_ac_mat;
    target.type = T_INTENS_MAT;
    EXPECT_TRUE(raises([&] { copy(FN_IY_INTEN); }, 1004, "Arg 4 is Intens mat (16-bit) type, should be Data mat (32-bit)"));
    target.type = T_DATA_MAT;
    // All types are right now, but gl_ac_mat has not been given any data, which is a separate
    // error.
    EXPECT_TRUE(raises([&] { copy(FN_IY_INTEN); }, 105, "No data to copy"));

    // Two frames of a 3 x 2 window; frame 1 lands in the map, saturation becomes invalid.
    mt_matrix_t intens{};
    // Origin (10, 20), 3 columns by 2 rows: 6 samples a frame, 12 for both frames.
    Window w{10, 20, 3, 2};
    ASSERT_EQ(mt_resize_intens(&intens, &w, 2, 0), 0);
    auto *samples = static_cast<uint16_t *>(intens.matrix);
    for (int i = 0; i < 12; ++i)
        samples[i] = static_cast<uint16_t>(100 + i);
    // Sample 4 of frame 1, the largest 16-bit value. It must come out as the map's invalid value
    // 0x7FFFFFF8 and not as 65535.
    samples[6 + 4] = 65535;
    source.v.ptr = &intens;
    mt_matrix_t map{};
    target.v.ptr = &map;
    frame = 1;
    EXPECT_EQ(ApplyInstFunc4(FN_IY_INTEN, &result_, &source, &frame, &third, &target), 1);
    // The map started empty, so the copy has sized it and taken over the window of the source,
    // origin included.
    EXPECT_EQ(map.window.x, 10);
    EXPECT_EQ(map.window.width, 3);
    EXPECT_EQ(map.window.height, 2);
    auto *values = static_cast<int32_t *>(map.matrix);
    // Frame 1 starts at sample 6, which holds 100 + 6 = 106; its last sample is 11, hence 111 in
    // values[5].
    EXPECT_EQ(values[0], 106);
    EXPECT_EQ(values[4], 0x7FFFFFF8);
    EXPECT_EQ(values[5], 111);
    mt_free_intens(&intens);
    mt_free_map32(&map);
}

}  // namespace
