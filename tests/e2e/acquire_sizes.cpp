// acquire keeps the block of gl.ac_mat from one acquisition to the next: acquisitions of the full
// area, of a smaller window (a block larger than needed), of the full area again (a block grown back)
// and of the window again each measure what they grabbed, as the same area did before.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/demo_copy.h"

namespace {

std::vector<double> sizes_pvs(const std::string &out)
{
    std::vector<double> found;
    const std::regex pv("PV = +([-0-9.]+) Angstrom");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pv); it != std::sregex_iterator(); ++it)
        found.push_back(std::stod((*it)[1]));
    return found;
}

}  // namespace

TEST(AcquireSizes, EachAcquisitionMeasuresWhatItGrabbedWhateverTheSizeBefore)
{
    DemoCopy demo("scenario.toml", 4.0);
    const std::string measure = "acquire 0 0\nconvert\nconnect\nptov\n";
    std::string out = demo.run("reset 1 \"dunlin.cal\"\nreset inst 1\nwrite inst llc 1000\nwindow default\n" + measure +
                               "window 200 150 240 180\n" + measure + "window default\n" + measure +
                               "window 200 150 240 180\n" + measure + "reset inst 0\n");
    std::vector<double> pv = sizes_pvs(out);
    ASSERT_EQ(pv.size(), 4u) << out;
    // The window sees part of the curved surface: less PV than the whole.
    EXPECT_LT(pv[1], 0.8 * pv[0]) << out;
    EXPECT_NEAR(pv[2], pv[0], 0.02 * pv[0]) << out;
    EXPECT_NEAR(pv[3], pv[1], 0.02 * pv[1]) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}
