// The PZT diagnostics typed in the console on the simulated instrument: the linearity steps on
// demo/pzt-nonlinear.toml against a numpy reference built from the scenario's PZT response, the
// ramp's points and the camera's line timing; a linear PZT against the non-linear one; the steps
// refused after an acquisition of another window and those that run after a failed step; and the
// triple-PZT cursors in the live display's log.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/log_lines.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

using console_harness::run_piped;

namespace {

const char kPztPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\n";

// "name = value" lines of the parameter dump.
std::map<std::string, double> read_params(const std::string &path)
{
    std::map<std::string, double> out;
    std::istringstream in(scratch::read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find(" = ");
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, line.find(' '));
        out[key] = std::stod(line.substr(eq + 3));
    }
    return out;
}

// The numbers of the last line of output that starts with the marker.
std::vector<double> numbers_after(const std::string &out, const std::string &marker)
{
    std::vector<double> v;
    size_t at = out.rfind(marker);
    if (at == std::string::npos)
        return v;
    std::istringstream in(out.substr(at + marker.size(), out.find('\n', at) - at - marker.size()));
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

struct Linearity {
    double nonlin = NAN;      // as the console printed it
    double reference = NAN;   // as the numpy reference works it out
    std::string out;
};

// Measures on the scenario with the given window ("" for the default one) and works out the
// reference for the same run.
Linearity measure(const DemoCopy &demo, const std::string &window)
{
    std::string input = std::string(kPztPowerOn) + (window.empty() ? "window default\n" : "window " + window + "\n") +
                        "write inst llc 1000\nacquire 0 0\n"
                        "print \"gain=\"; ri.rampGain\nprint \"update=\"; rh.updateRate\n"
                        "print \"rate=\"; si.cameraRate\nprint \"vperiod=\"; si.cameraVPeriod\n"
                        "print \"ramp file=\"; ri.fileName$(0)\nprint \"serial=\"; si.systemSerial\n";
    for (int step : {3, 4, 5, 6, 7, 8, 100})
        input += "pzl_process(" + std::to_string(step) + ", 0)\n";
    Linearity r;
    auto run = demo.run_result(input);
    r.out = run.out;
    EXPECT_FALSE(has(run.out, "Error")) << run.out;
    std::vector<double> printed = numbers_after(run.out, " Calculated: Fit RMS = ");
    std::smatch m;
    if (std::regex_search(run.out, m, std::regex("Nonlinearity = ([-0-9.]+)")))
        r.nonlin = std::stod(m[1]);
    std::vector<double> timing;
    for (const char *name : {"gain=", "update=", "rate=", "vperiod="}) {
        std::vector<double> v = numbers_after(run.out, name);
        timing.push_back(v.size() == 1 ? v[0] : NAN);
    }
    // The entry names its file by a pattern ("p5c30.p*") whose '*' the registry filled with the
    // system's serial number (the demo folder holds the other demos' ramps of the same names too).
    const std::string marker = "ramp file=";
    size_t at = run.out.rfind(marker);
    size_t from = at + marker.size();
    std::string pattern = at == std::string::npos ? "" : run.out.substr(from, run.out.find('\n', from) - from);
    std::vector<double> serial = numbers_after(run.out, "serial=");
    std::string file;
    if (!pattern.empty() && pattern.back() == '*' && serial.size() == 1) {
        std::string name = pattern.substr(0, pattern.size() - 1) + std::to_string(int64_t(serial[0]));
        if (std::filesystem::exists(demo.dir / ("ramps/" + name)))
            file = name;
    }
    EXPECT_FALSE(file.empty() || std::isnan(timing[0] + timing[1] + timing[2] + timing[3]))
        << "[" << pattern << "] " << file << " " << timing[0] << " " << timing[1] << " " << timing[2] << " " << timing[3];
    if (file.empty())
        return r;
    auto p = read_params(demo.dir / "pztlin.txt");
    EXPECT_NEAR(p["nonlin"], r.nonlin, 0.05);

    console_harness::RunOptions o;
    o.exe = "/usr/bin/python3";
    auto arg = [](const char *k, double v) {
        std::ostringstream s;
        s.precision(10);
        s << k << "=" << v;
        return s.str();
    };
    std::vector<std::string> args = {
        testpaths::source_dir() + "/tests/e2e/ref/pzt_linearity.py", demo.dir / ("ramps/" + file),
        arg("gain", timing[0]), arg("update", timing[1]), arg("rate", timing[2]), arg("lines", timing[3] / 2),
        arg("pzt_gain", demo.setting("[pzt]", "gain")), arg("pzt_nl", demo.setting("[pzt]", "nonlinearity")),
        arg("wavelength", demo.setting("", "wavelength") * 1000.0), arg("y0", p["window.y"]),
        arg("height", p["window.height"]), arg("lstep", p["lstep"]), arg("buckets", p["n_buckets"]),
        arg("lpfield", p["lpfield"]), arg("lp360", p["lp360"])};
    auto ref = run_piped(args, "", o);
    EXPECT_EQ(ref.status, 0) << ref.err;
    std::istringstream in(ref.out);
    in >> r.reference;
    return r;
}

TEST(PztLinearity, StepsThreeToEightMatchTheReference)
{
    DemoCopy demo("pzt-nonlinear.toml");
    demo.timeout_ms = 240000;
    Linearity r = measure(demo, "");
    ASSERT_FALSE(std::isnan(r.reference)) << r.out;
    EXPECT_GT(std::fabs(r.reference), 1.0) << "the scenario's PZT is curved";
    EXPECT_NEAR(r.nonlin, r.reference, 0.1 * std::fabs(r.reference)) << r.out;
}

// The upper half of the frame: its lines are all taken while the demo ramp is linear (the lower
// rows of the last bucket reach its end transition).
TEST(PztLinearity, ALinearPztShowsATenthOfTheNonlinearity)
{
    DemoCopy curved("pzt-nonlinear.toml");
    curved.timeout_ms = 240000;
    DemoCopy linear("pzt-nonlinear.toml");
    linear.timeout_ms = 240000;
    linear.replace("nonlinearity = 0.1 ", "nonlinearity = 0.0 ");
    Linearity c = measure(curved, "0 0 640 240");
    Linearity l = measure(linear, "0 0 640 240");
    ASSERT_FALSE(std::isnan(c.nonlin) || std::isnan(l.nonlin)) << c.out << l.out;
    EXPECT_NEAR(c.nonlin, c.reference, 0.1 * std::fabs(c.reference)) << c.out;
    EXPECT_GT(std::fabs(c.nonlin), 1.0);
    EXPECT_LT(std::fabs(l.nonlin), 0.1 * std::fabs(c.nonlin)) << l.out;
}

// The first run's correction (divisor 1) goes into the selected ramp's rh.rampLin; a ramp generated
// with it moves the PZT more evenly. The trim is left as the ramp had it.
TEST(PztLinearity, ARampRegeneratedWithTheCorrectionHalvesTheNonlinearity)
{
    DemoCopy demo("pzt-nonlinear.toml");
    demo.timeout_ms = 240000;
    std::string steps;
    for (int step : {3, 4, 5, 6, 7})
        steps += "pzl_process(" + std::to_string(step) + ", 0)\n";
    auto run = demo.run_result(std::string(kPztPowerOn) + "window default\nwrite inst llc 1000\n"
                        "rr_gen_pmi_ramp(5, 0, 0)\nacquire 0 0\n" + steps + "pzl_process(8, 1)\n"
                        "print \"before=\"; re.pzl_lin_err\nprint \"lin=\"; rh.rampLin\n"
                        "rr_gen_pmi_ramp(5, rh.rampLin, 0)\nacquire 0 0\n" + steps + "pzl_process(8, 0)\n"
                        "print \"after=\"; re.pzl_lin_err\n");
    EXPECT_FALSE(has(run.out, "Error")) << run.out;
    std::vector<double> before = numbers_after(run.out, "before="), lin = numbers_after(run.out, "lin="),
                        after = numbers_after(run.out, "after=");
    ASSERT_TRUE(before.size() == 1 && lin.size() == 1 && after.size() == 1) << run.out;
    EXPECT_GT(std::fabs(before[0]), 1.0);
    EXPECT_NEAR(lin[0], before[0], 1e-4 * std::fabs(before[0]) + 1e-5) << "0 + nonlinearity / 1";
    EXPECT_LE(std::fabs(after[0]), std::fabs(before[0]) / 2) << run.out;
}

// Steps 4 to 8 after a new acquisition, of a smaller window (which reuses the frames' block) or of the
// same window: they are refused until step 3 sets the new frames up, and step 8 leaves the ramp's
// correction terms.
TEST(PztLinearity, StepsAfterAnAcquisitionOfAnotherWindowWaitForStepThree)
{
    const struct {
        const char *what;
        const char *window;   // typed before the second acquisition
    } cases[] = {{"a smaller window", "window 0 0 640 100\n"}, {"the same window", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DemoCopy demo("pzt-nonlinear.toml");
        demo.timeout_ms = 240000;
        std::string input = std::string(kPztPowerOn) + "window default\nwrite inst llc 1000\nacquire 0 0\n"
                            "print \"before \"; rh.rampLin; \" \"; rh.rampTrim\npzl_process(3, 0)\n" +
                            c.window + "acquire 0 0\nprint \"steps\"\n";
        for (int step : {4, 5, 6, 7})
            input += "pzl_process(" + std::to_string(step) + ", 0)\n";
        input += "pzl_process(8, 1)\nprint \"after \"; rh.rampLin; \" \"; rh.rampTrim\n";
        auto run = demo.run_result(input);
        const size_t at = run.out.find("\nsteps\n");
        ASSERT_NE(at, std::string::npos) << run.out;
        std::string steps = run.out.substr(at + 1);
        EXPECT_EQ(count(steps, "the acquired frames changed since step 3, run step 3 again\nError:\n"
                               "Wexhaven: ERR_NOT_ENOUGH_DATA\n"), 5u)
            << run.out;
        EXPECT_FALSE(has(run.out, "Fit RMS")) << run.out;
        std::vector<double> before = numbers_after(run.out, "before "), after = numbers_after(run.out, "after ");
        ASSERT_EQ(before.size(), 2u) << run.out;
        EXPECT_EQ(after, before) << run.out;
    }
}

// After step 4 fails (a window too narrow for the lines' transform: every line fails), the line
// step, the line display, the reference's release and the dump still run: only the chain of steps 4
// to 8 waits for step 4.
TEST(PztLinearity, StepsOutsideTheChainRunAfterStepFourFailed)
{
    DemoCopy demo;
    demo.timeout_ms = 240000;
    auto run = demo.run_result(std::string(kPztPowerOn) + "window 200 100 120 200\nwrite inst llc 1000\nacquire 0 0\n"
                               "pzl_process(3, 0)\npzl_process(4, 0)\nprint \"others\"\npzl_process(16, 5)\n"
                               "pzl_process(12, 100)\npzl_process(99, 0)\npzl_process(100, 0)\n"
                               "print \"chain\"\npzl_process(5, 0)\n");
    EXPECT_TRUE(has(run.out, "Too many lines without good fringes (20)\nError:\n")) << run.out;
    size_t others = run.out.find("\nothers\n");
    ASSERT_NE(others, std::string::npos) << run.out;
    EXPECT_FALSE(has(run.out.substr(others, run.out.find("\nchain\n") - others), "Error")) << run.out;
    EXPECT_EQ(read_params(demo.dir / "pztlin.txt")["lstep"], 5) << run.out;
    EXPECT_TRUE(has(run.out, "\nchain\nstep 4 failed, run it again first\n")) << run.out;
}

TEST(TriplePzt, FourCursorsGoToTheLiveDisplay)
{
    DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n");
    demo.timeout_ms = 240000;
    std::filesystem::create_directory(demo.dir / "logs");
    auto run = demo.run_result(std::string(kPztPowerOn) +
                        "window default\nwrite inst llc 1000\nacquire 0 0\nconvert\n"
                        "pz3_process(7, 0)\npz3_process(8, 120)\npz3_process(9, 240)\npz3_process(5, 0)\n");
    EXPECT_FALSE(has(run.out, "Error")) << run.out;
    EXPECT_TRUE(has(run.out, "PZT Locations (degrees CW from top) = 0, 120, 240\n"
                             "PZT Cursors #A = Black, #B = Grey, #C = White\n"))
        << run.out;
    std::string log = scratch::read_file(demo.dir / "logs/ZuVov.log");
    std::vector<std::string> rects = logtext::lines_with(log, "AcqDeviceSet(GRAPHICS COMMAND, 4 ");
    ASSERT_GE(rects.size(), 4u) << log;
    // The last four: the centre, then A, B and C with their colours (word 10).
    std::vector<std::string> colours;
    for (size_t i = rects.size() - 4; i < rects.size(); ++i) {
        std::istringstream words(rects[i].substr(rects[i].find(", 4 ") + 2));
        std::vector<long> w;
        for (long v; words >> v;)
            w.push_back(v);
        ASSERT_GE(w.size(), 11u) << rects[i];
        EXPECT_EQ(w[3] - w[1], 9) << "10 pixels wide: " << rects[i];
        colours.push_back(std::to_string(w[10]));
    }
    EXPECT_EQ(colours, (std::vector<std::string>{"255", "2", "128", "255"}));
}

}  // namespace
