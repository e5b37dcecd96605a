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
#include "record_compare.h"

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

// Compares two records: every plain field byte for byte, every text and sub-record by contents.
// The calibration file name is not compared (the two records come from different files).
inline void expect_same_record(const sysInfo &a, const sysInfo &b)
{
    EXPECT_EQ("", record_difference(a, b)) << "the records differ";
}

}  // namespace caltest
