// Calibration files read one after another by the console on the demos: a calibration read after
// another shows nothing of the PIFOC before it.
#include <gtest/gtest.h>

#include <string>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

// A calibration read after a PIFOC's power cycle: its PIFOC starts without the first one's time on,
// and one without a PIFOC leaves pi. reading a zero record.
TEST(CalfileWriteBack, APifocReadAfterAnotherStartsWithoutItsTimeOn)
{
    DemoCopy demo("pifoc.toml", 10.0);
    std::string cal = scratch::read_file(demo.path("pifoc.cal"));
    cal.replace(cal.find("Pifoc 31415"), 11, "Pifoc 777");
    scratch::write_file(demo.path("pifoc777.cal"), cal);
    const std::string out = demo.run("reset 1 \"pifoc.cal\"\nreset inst 1\nreset inst 0\n"
                                     "print \"first \"; pi.id; \" \"; pi.te > 0\n"
                                     "reset 1 \"pifoc777.cal\"\nprint \"second \"; pi.id; \" \"; pi.te\n"
                                     "reset 0 \"pmac.cal\"\nprint \"none \"; pi.id; \" \"; pi.te\n"
                                     "write calfile \"pmac-written.cal\"\n");
    EXPECT_TRUE(has(out, "first 31415 1\n")) << out;
    EXPECT_TRUE(has(out, "second 777 0\n")) << out;
    EXPECT_TRUE(has(out, "none 0 0\n")) << out;
    const std::string written = scratch::read_file(demo.path("pmac-written.cal"));
    EXPECT_FALSE(has(written, "Pifoc")) << written;
    EXPECT_FALSE(has(out, "Error")) << out;
}

}  // namespace
