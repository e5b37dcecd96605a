// Dump of the acquisition parameters: every printed field under its own name, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/dump.h"
#include "instrument/acquire/dump_acq.h"
#include "support/scratch.h"

namespace {

// Sends the printout through a temporary stream, because dump_acq_params writes to a FILE, and
// returns it as one string. The text is read before fclose, since a tmpfile disappears when it is
// closed.
std::string dump(const ac_params_t *p)
{
    FILE *f = std::tmpfile();
    dump_acq_params(f, p);
    std::string text = scratch::stream_text(f);
    std::fclose(f);
    return text;
}

TEST(DumpAcqParams, PrintsTheFieldsButTheTraceFlagsAndDelay)
{
    // The empty braces zero every field, so the mask, which is not set below, prints as a null
    // pointer.
    ac_params_t p{};
    p.n_buckets = 5;
    p.ramp_mux = -1;
    p.ramp_cal = 1;
    // The two trace flags and llc_delay get non-zero values but have no line in the expected text.
    // The whole output is compared, so printing one of them would fail the test.
    p.trace_ramp_cal = 1;
    p.ramp_gain = 1200;
    p.ramp_gain_dflt = 1100;
    p.sfac_limit = 3;
    p.target_intens = 0.9;
    p.target_range = 0.2;
    p.sw_llc = 1;
    p.trace_sw_llc = 1;
    p.light_level = 70000;
    p.llc_delay = 50;
    p.min_mod = 30;
    p.min_mod_count = 50;
    p.n_sat_skip = 10;
    p.n_bright_skip = 2;
    p.do_avg = 1;
    p.avg_count = 4;
    p.avg_keep_sat = 0;
    p.awm_enable = 1;
    char mask[32];
    // How %p shows a null pointer depends on the C library, so the expected text is made with the
    // same conversion.
    std::snprintf(mask, sizeof mask, "%p", static_cast<void *>(nullptr));
    EXPECT_EQ(dump(&p), std::string("mask           = ") + mask + "\n"
                        "n_buckets      = 5\n"
                        "ramp_mux       = -1\n"
                        "ramp_cal       = 1\n"
                        "ramp_gain      = 1200\n"
                        "ramp_gain_dflt = 1100\n"
                        "sfac_limit     = 3\n"
                        "target_intens  = 0.900\n"
                        "target_range   = 0.200\n"
                        "sw_llc         = 1\n"
                        "light_level    = 70000\n"
                        "min_mod        = 30\n"
                        "min_mod_count  = 50\n"
                        "n_sat_skip     = 10\n"
                        "n_bright_skip  = 2\n"
                        "do_avg         = 1\n"
                        "avg_count      = 4\n"
                        "avg_keep_sat   = 0\n"
                        "awm_enable     = 1\n");
    // A null record prints one word instead of being read.
    EXPECT_EQ(dump(nullptr), "NULL\n");
}

}  // namespace
