// Special symbols: the table, its listing, and the binding of every group to its record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "basic/symbol.h"
#include "basic/value.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/symbols/diag_records.h"
#include "console/system/select_system.h"
#include "console/startup/session.h"
#include "console/symbols/symbol_bindings.h"
#include "instrument/ramps/ramp_records.h"
#include "console_fixture.h"
#include "support/scratch.h"

namespace {

// The listing is written to a C stream, so a temporary file collects it and is gone after fclose.
// A null pattern lists the whole table.
std::string listing(const char *pattern)
{
    FILE *f = std::tmpfile();
    ListSpecialSymbols(pattern, f);
    std::string text = scratch::stream_text(f);
    std::fclose(f);
    return text;
}

// Counts line feeds. The listing ends each row with one, so the result is the number of symbols
// listed.
int count_lines(const std::string &text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Reports a missing name by its spelling, which the caller's own checks would not show. The null
// is still returned, because EXPECT does not end the function.
Symbol *sym(const char *name)
{
    Symbol *s = FindSymbol(name);
    EXPECT_NE(s, nullptr) << name;
    return s;
}

using SpecialSymbols = ConsoleFixture;

// The group counts add up to the total: 152 + 19 + 42 + 43 + 89 + 8 + 7 + 50 + 12 = 422. A new
// symbol therefore changes two numbers here, and the total again in the listing test.
TEST(SpecialSymbolTable, GroupsHoldTheirRows)
{
    std::map<uint32_t, int> rows;
    for (int i = 0; i < SpecialSymbolCount; ++i)
        ++rows[SpecialSymbolTable[i].group];
    EXPECT_EQ(SpecialSymbolCount, 422);
    EXPECT_EQ(rows[SS_GROUP_CONST], 152);
    EXPECT_EQ(rows[SS_GROUP_NONE], 0);
    EXPECT_EQ(rows[SS_GROUP_GL], 19);
    EXPECT_EQ(rows[SS_GROUP_DI], 42);
    EXPECT_EQ(rows[SS_GROUP_RE], 43);
    EXPECT_EQ(rows[SS_GROUP_SI], 89);
    EXPECT_EQ(rows[SS_GROUP_WAVELEN], 8);
    EXPECT_EQ(rows[SS_GROUP_LLC], 7);
    EXPECT_EQ(rows[SS_GROUP_RAMP], 50);
    EXPECT_EQ(rows[SS_GROUP_PIFOC], 12);
    // Every name once; group prefixes match.
    std::map<std::string, int> names;
    // The counter goes up before the comparison, so a second row with the same name gives 2 and
    // fails with that name.
    for (int i = 0; i < SpecialSymbolCount; ++i)
        EXPECT_EQ(++names[SpecialSymbolTable[i].name], 1) << SpecialSymbolTable[i].name;
}

// A row is the type name padded to 23 columns, followed by the symbol with its dimensions.
TEST(SpecialSymbolTable, ListingFormatAndPatterns)
{
    std::string all = listing(nullptr);
    EXPECT_EQ(count_lines(all), 422);
    EXPECT_NE(all.find("2D Short Mat           si.cameraBad(40,2)\n"), std::string::npos);
    EXPECT_NE(all.find("1D UShort Array Ptr    ri.data(32767)\n"), std::string::npos);
    EXPECT_NE(all.find("1D C String Array      ri.fileName$(1)\n"), std::string::npos);
    EXPECT_NE(all.find("Int Var                BE_WX\n"), std::string::npos);

    // Upper case on purpose: the pattern must find the lower-case names, and exactly the 89 rows
    // of the si group.
    std::string si_rows = listing("SI.");
    EXPECT_EQ(count_lines(si_rows), 89);
    std::istringstream lines(si_rows);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.compare(23, 3, "si."), 0) << line;

    // The pattern matches type names too, whatever the case.
    std::string ptr_rows = listing("PTR");
    // The expected number is worked out from the table, so it follows when rows are added. A row
    // counts once even if both its type and its name match.
    int expected = 0;
    for (int i = 0; i < SpecialSymbolCount; ++i) {
        std::string type = TypeName(SpecialSymbolTable[i].type);
        std::string name = SpecialSymbolTable[i].name;
        for (auto &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        expected += type.find("Ptr") != std::string::npos || name.find("PTR") != std::string::npos;
    }
    EXPECT_EQ(count_lines(ptr_rows), expected);
    EXPECT_EQ(count_lines(listing("ptr")), expected);
}

// Constants are held in the symbol as integers, while record fields are bound by address, so that
// a program changes the record directly.
TEST_F(SpecialSymbols, GlobalGroupsBindConstantsRecordsAndObjects)
{
    // A value that is not the default; the check for 1 below proves that binding resets the
    // record.
    di.nFrames = 77;
    BindGlobalSymbols();
    Symbol *be = sym("BE_WX");
    EXPECT_EQ(be->value.type, T_INT_VAR);
    EXPECT_EQ(be->value.v.integer, 114);
    EXPECT_NE(be->bound, 0u);
    EXPECT_EQ(sym("SYSTEM_TRU_CAN")->value.v.integer, 33);
    EXPECT_EQ(sym("CN_MAX_REGIONS")->value.v.integer, 50000);

    Symbol *frames = sym("di.nFrames");
    EXPECT_EQ(frames->value.type, T_INT_PTR);
    EXPECT_EQ(frames->value.v.ptr, &di.nFrames);
    EXPECT_EQ(di.nFrames, 1);  // defaults set by the binding
    EXPECT_EQ(sym("di.ac.light_level")->value.v.ptr, &di.ac.light_level);
    EXPECT_EQ(sym("di.cn.discon_filter")->value.type, T_FLOAT_PTR);
    EXPECT_EQ(sym("re.pv.valley_y")->value.v.ptr, &re.pv.valley_y);
    Symbol *fit_line = sym("re.fit_line");
    EXPECT_EQ(fit_line->value.type, T_REAL_ARRAY1);
    EXPECT_EQ(fit_line->value.x.dims.dim1, 4);
    EXPECT_EQ(fit_line->value.x.dims.dim2, 1);

    EXPECT_EQ(sym("gl.data_mat")->value.v.ptr, &gl_data_mat);
    EXPECT_EQ(sym("gl.fb_mat")->value.type, T_FRAMEBUF_MAT);
    Symbol *words = sym("gl.systemTypeName$");
    EXPECT_EQ(words->value.type, T_CSTRING_ARRAY1);
    EXPECT_EQ(words->value.x.dims.dim1, SI_SYSTEM_TYPE_COUNT);
    char **texts = static_cast<char **>(words->value.v.ptr);
    for (int i = 0; i < SI_SYSTEM_TYPE_COUNT; ++i) {
        EXPECT_STREQ(texts[i], systemTypeName[i]);
        EXPECT_NE(texts[i], systemTypeName[i]);  // a copy: the library's table is never reachable
    }
    EXPECT_STREQ(static_cast<char **>(sym("gl.ramp_type_name$")->value.v.ptr)[17], "BTW");
    EXPECT_EQ(static_cast<int32_t *>(sym("gl.circle_res")->value.v.ptr)[1], 32768);
}

// Binding a second time is the reset at the start of a run. It must undo what a program did to
// constants, word tables and number tables.
TEST_F(SpecialSymbols, RunResetRestoresConstantsAndWordTables)
{
    BindGlobalSymbols();
    sym("IB_CAN")->value.v.integer = 5;
    // Changes a letter inside the bound copy, not the pointer to it. Binding again must therefore
    // restore the text itself.
    static_cast<char **>(sym("gl.lightTypeName$")->value.v.ptr)[1][0] = 'X';
    static_cast<int32_t *>(sym("gl.circle_res")->value.v.ptr)[0] = 1;
    BindGlobalSymbols();
    EXPECT_EQ(sym("IB_CAN")->value.v.integer, 8);
    EXPECT_STREQ(static_cast<char **>(sym("gl.lightTypeName$")->value.v.ptr)[1], "HeNe");
    EXPECT_EQ(static_cast<int32_t *>(sym("gl.circle_res")->value.v.ptr)[0], 4096);
}

// A refused name raises error 1004 with the name in the message; a writable one simply returns.
TEST_F(SpecialSymbols, WordTablesAndCountsAreReadOnly)
{
    BindGlobalSymbols();
    EXPECT_TRUE(raises([] { CheckSpecialWritable("gl.systemTypeName$"); }, 1004,
                       "Special variable 'gl.systemTypeName$' is read-only"));
    EXPECT_TRUE(raises([] { CheckSpecialWritable("gl.circle_res"); }, 1004,
                       "Special variable 'gl.circle_res' is read-only"));
    // The counts of the library's own lists: the ramp list, a ramp's points, the acquisition
    // manager's devices, cameras and modes.
    for (const char *name : {"si.nRamps", "si.nPmiRamps", "rh.nPoints", "si.numacqdev", "si.numinputdev",
                             "si.numprimodes", "si.numsecmodes"})
        EXPECT_TRUE(raises([name] { CheckSpecialWritable(name); }, 1004,
                           "Special variable '" + std::string(name) + "' is read-only"))
            << name;
    // The power state: written by hand the console's end would leave a powered instrument on.
    EXPECT_TRUE(raises([] { CheckSpecialWritable("si.instrumentOn"); }, 1004,
                       "Special variable 'si.instrumentOn' is read-only"));
    // Selections and values the library checks where it uses them stay writable.
    CheckSpecialWritable("si.rampIndex");
    CheckSpecialWritable("si.grabCameraSel");
    CheckSpecialWritable("rh.nBuckets");
    CheckSpecialWritable("ri.slot");
    CheckSpecialWritable("di.nFrames");
    CheckSpecialWritable("gl.data_mat");
    // A name that is not in the special table must pass as well, since ordinary variables are not
    // the concern of this check.
    CheckSpecialWritable("x");
}

TEST_F(SpecialSymbols, SystemGroupsFollowTheCurrentRecord)
{
    SelectFirstSystem(3);
    // The llc. symbols name no unit; they follow this selection, so they must point into llc[1].
    // The wavelength names carry their index themselves: wavelen2 is wavelen[2].
    sip->llcSel = 1;
    BindSystemSymbols(sip);
    EXPECT_EQ(sym("si.systemType")->value.v.ptr, &sip->systemType);
    EXPECT_EQ(sym("si.calFile$")->value.type, T_STRING_PTR);
    EXPECT_EQ(sym("si.calFile$")->value.v.ptr, &sip->calFile);
    Symbol *sizes = sym("si.cameraSizes");
    EXPECT_EQ(sizes->value.type, T_SHORT_MAT2);
    EXPECT_EQ(sizes->value.x.dims.dim1, 6);
    EXPECT_EQ(sizes->value.x.dims.dim2, 2);
    EXPECT_EQ(sym("si.cameraFiles$")->value.v.ptr, &sip->cameraFiles[0]);
    EXPECT_EQ(sym("si.aoiPos.y")->value.v.ptr, &sip->aoiPos.y);
    EXPECT_EQ(sym("wavelen2.band")->value.v.ptr, &sip->wavelen[2].band);
    EXPECT_EQ(sym("llc.llcConfig")->value.v.ptr, &sip->llc[1].llcConfig);
    EXPECT_EQ(sym("llc.curLightLevel")->value.v.ptr, &sip->llc[1].curLightLevel);
}

// The default is a constant shared by the library, but assigning to a bound text frees the old
// one. Binding must therefore put a heap copy in the record first.
TEST_F(SpecialSymbols, DefaultRampConfigBecomesAnOwnedCopy)
{
    SelectFirstSystem(0);
    sb_setCalDefaults(sip);
    ASSERT_EQ(sip->rampConfig, si_default_ramp_config);
    BindSystemSymbols(sip);
    EXPECT_NE(sip->rampConfig, si_default_ramp_config);
    EXPECT_STREQ(sip->rampConfig, "rampcfg.txt");
    // What an assignment does to a bound text: free the old one, keep a new copy.
    std::free(sip->rampConfig);
    sip->rampConfig = strdup("other.txt");
    EXPECT_STREQ(si_default_ramp_config, "rampcfg.txt");
}

// Without PIFOC information there is no record to point into, so the names must not exist at all.
// Once the record has one, binding again creates them.
TEST_F(SpecialSymbols, PifocGroupOnlyWithPifocInformation)
{
    SelectFirstSystem(0);
    BindPifocSymbols(sip);
    EXPECT_EQ(FindSymbol("pi.alpha"), nullptr);
    sip->pifocInfo = static_cast<pifocInfo *>(std::calloc(1, sizeof(pifocInfo)));
    BindPifocSymbols(sip);
    EXPECT_EQ(sym("pi.alpha")->value.v.ptr, &sip->pifocInfo->alpha);
    EXPECT_EQ(sym("pi.scanType")->value.type, T_CHAR_PTR);
}

TEST_F(SpecialSymbols, RampGroupReadsTheSelectedEntryOrTheEmptyOne)
{
    BindRampSymbols(nullptr);
    EXPECT_EQ(sym("rh.nBuckets")->value.v.ptr, &emptyRampInfo.rh.nBuckets);
    EXPECT_EQ(*static_cast<int32_t *>(sym("rh.nBuckets")->value.v.ptr), 0);
    // This pointer is kept and read again after later bindings without a new lookup, which relies
    // on a rebinding updating the same symbol.
    Symbol *data = sym("ri.data");
    EXPECT_EQ(data->value.type, T_USHORT_ARRAY1);
    EXPECT_EQ(data->value.x.dims.dim1, 0);  // no points: no element can be reached

    SelectFirstSystem(0);
    sip->rampInfo = static_cast<rampInfo *>(std::calloc(2, sizeof(rampInfo)));
    sip->nRamps = 2;
    sip->rampIndex = 1;
    rampInfo &e = sip->rampInfo[1];
    std::strcpy(e.fileName, "p5c12.r1");
    // These points live on the stack. The entry's pointer is cleared at the end of the test so
    // that no later clean-up tries to free them.
    uint16_t points[10] = {};
    e.data = points;
    e.rh.nPoints = 10;
    BindRampSymbols(sip);
    EXPECT_EQ(sym("rh.nBuckets")->value.v.ptr, &e.rh.nBuckets);
    EXPECT_EQ(sym("ri.lastUsed")->value.v.ptr, &e.lastUsed);
    EXPECT_EQ(data->value.v.ptr, points);
    EXPECT_EQ(data->value.x.dims.dim1, 10);
    // The length of ri.data comes from the header but is capped at the 32767 of its table row, so
    // 40000 must be cut to that.
    e.rh.nPoints = 40000;  // a header claiming more than the row allows is still bounded
    BindRampSymbols(sip);
    EXPECT_EQ(data->value.x.dims.dim1, 32767);
    Symbol *name = sym("ri.fileName$");
    EXPECT_EQ(name->value.type, T_STRING_ARRAY1);
    EXPECT_EQ(name->value.v.ptr, e.fileName);
    // The usable length leaves out the terminator of the name field.
    EXPECT_EQ(name->value.length, 79u);
    EXPECT_EQ(name->value.x.dims.dim1, 1);
    e.data = nullptr;
}

// Entry 0 stays selected while the list grows eight times. Growing may move the list, and a symbol
// still bound to the old place would point into freed memory.
TEST_F(SpecialSymbols, GrowingTheRampListBindsTheMovedEntry)
{
    SelectFirstSystem(0);
    sip->rampInfo = static_cast<rampInfo *>(std::calloc(1, sizeof(rampInfo)));
    sip->nRamps = 1;
    sip->rampIndex = 0;
    BindRampSymbols(sip);
    for (int i = 0; i < 8; ++i) {
        // Minus one asks for a new entry at the end. It comes back with no slot and rampID -1, a
        // value the ramp tables leave out until the entry is filled.
        int32_t index = AllocRampSlot(-1);
        EXPECT_EQ(index, i + 1);
        EXPECT_EQ(sip->rampInfo[index].slot, RAMP_SLOT_NONE);
        EXPECT_EQ(sip->rampInfo[index].rh.rampID, -1);
        EXPECT_EQ(sym("rh.nBuckets")->value.v.ptr, &sip->rampInfo[0].rh.nBuckets);
    }
    EXPECT_EQ(sip->nRamps, 9);
}

// A given index clears that entry for reuse instead of growing the list, so the reference taken
// before the call is still good afterwards.
TEST_F(SpecialSymbols, ReusingARampEntryFreesItsSlot)
{
    SelectFirstSystem(0);
    sip->rampInfo = static_cast<rampInfo *>(std::calloc(1, sizeof(rampInfo)));
    sip->nRamps = 1;
    sip->nPmiRamps = 1;
    rampInfo &e = sip->rampInfo[0];
    std::strcpy(e.fileName, "old");
    e.rh.rampType = RAMP_PMI;
    e.slot = 3;
    // The ID here does not match the entry's own, so the table must be cleared through the entry's
    // slot number.
    sip->loadedRamps[3] = 7;
    e.rampDuration = 50;
    EXPECT_EQ(AllocRampSlot(0), 0);
    EXPECT_EQ(e.fileName[0], '\0');
    EXPECT_EQ(sip->loadedRamps[3], RAMP_SLOT_NONE);
    EXPECT_EQ(e.slot, RAMP_SLOT_NONE);
    EXPECT_EQ(e.rampDuration, 0);
    // The entry was a PMI ramp and holds none now, so the count goes down. Whoever fills the entry
    // again has to count the new ramp.
    EXPECT_EQ(sip->nPmiRamps, 0);
}

}  // namespace
