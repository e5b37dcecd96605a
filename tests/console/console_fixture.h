// Fixture of the console binding tests: a fresh interpreter context, clean system records, no
// current record, and captured library messages.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "core/err.h"
#include "instrument/ramps/rr_registry.h"
#include "support/bic_fixture.h"
#include "support/scratch.h"

// The line the console raises for a library error code.
inline std::string wx(int32_t code)
{
    return std::string("Wexhaven: ") + err_name(code);
}

class ConsoleFixture : public BicFixture {
protected:
    void SetUp() override
    {
        BicFixture::SetUp();
        for (sysInfo &si : si_records)
            si_free_record(&si);
        sip = nullptr;
        fgInitStatus = 0;
        di = diagInfo{};
        re = resultInfo{};
        bic->lengthToLib = 1.0 / 25.4;
        bic->lengthFromLib = 25.4;
    }
    void TearDown() override
    {
        for (sysInfo &si : si_records) {
            rr_free_ramp_list(&si);
            si_free_record(&si);
        }
        sip = nullptr;
        BicFixture::TearDown();
    }

    scratch::CapturePrint print;
};
