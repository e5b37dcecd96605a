// Fixture of console tests that type BASIC lines in-process: the read-eval loop on an in-memory
// stream, with the run state reset (so gl., di. and re. are bound) and library messages going
// through the console's print hook to the captured output.
#pragma once

#include <cstdio>
#include <string>

#include "basic/bic.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "console/symbols/console_data.h"
#include "console/startup/host_glue.h"
#include "console_fixture.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/matrix.h"

class ConsoleLines : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        bic->interactive = 0;
        bic->lineCapacity = 128;
        AllocFastTab();
        ResetRun(0);
        u_print_hook = BasicPrintHook;
    }
    void TearDown() override
    {
        ClearWorkspace();
        FreeFastTab();
        mt_free_fb(&gl_fb_mat);
        mt_init_fb(&gl_fb_mat);
        mt_free_intens(&gl_ac_mat);
        gl_ac_mat = mt_matrix_t{};
        for (mt_matrix_t *m : {&gl_data_mat, &gl_data2_mat, &gl_ref_mat, &gl_ref2_mat}) {
            mt_free_map32(m);
            *m = mt_matrix_t{};
        }
        ConsoleFixture::TearDown();
    }

    // Types the lines; gives what the console wrote while they ran.
    std::string run(const std::string &lines)
    {
        std::string text = lines;
        FILE *in = fmemopen(text.data(), text.size(), "r");
        size_t before = output().size();
        ReadEvalLoop(in, 0, 0);
        std::fclose(in);
        return output().substr(before);
    }
};
