// The demo's measurement road followed by unusual but valid steps, typed in the console on the
// simulated instrument: a frame copy refused for its frame number.
#include <gtest/gtest.h>

#include <string>

#include "support/demo_copy.h"

namespace {

const char kPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\n";
const char kAcquire[] = "window default\nwrite inst llc 1000\nacquire 0 0\n";
const char kAnalysis[] = "convert\nconnect\nfit\nremove\nptov\n";

std::string road()
{
    return std::string(kPowerOn) + kAcquire + kAnalysis;
}

// What the console printed after the line `print "<marker>"`.
std::string after(const std::string &out, const std::string &marker)
{
    size_t at = out.find("\n" + marker + "\n");
    return at == std::string::npos ? "" : out.substr(at + marker.size() + 2);
}

}  // namespace

// After the road's five frames, a copy of frame 5 into the map is refused and leaves no map for fit
// and ptov; a refused copy of frame 99 of the buffer leaves nothing to copy on.
TEST(MapRoads, ARefusedFrameCopyLeavesNothingToMeasure)
{
    DemoCopy demo;
    std::string out = demo.run(road() + "print \"copies\"\niy_inten(gl.ac_mat, 5, 0, gl.data_mat)\nfit\nptov\n"
                                        "iy_inten_fb(gl.fb_mat, 99, 0, gl.ref_mat)\ncopy gl.ref_mat gl.data_mat\n"
                                        "print \"end\"\n");
    std::string copies = after(out, "copies");
    EXPECT_EQ(copies.substr(0, copies.find("end\n") + 4),
              "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\nError:\nNo converted data\nError:\nNo converted data\n"
              "Error:\nWexhaven: ERR_BAD_PARAM\nError:\nNo data to copy\nend\n")
        << out;
}
