// The PZT linearity steps on bucket frames made by the test: the set-up from the ramp and camera,
// the line helpers with their saturation repair and normalisation, the transforms, the step sign,
// the per-line abort, the results on a PZT of known gain, "pztlin.txt", and the refusals: steps out
// of order, steps of the chain after a failed one (and only those), frames other than those set up,
// no ramp, more lines than the buffers hold, a failed fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "basic/bic.h"
#include "config/sysinfo.h"
#include "console/diagnostics/pzl_process.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/ramps/ramp_records.h"
#include "support/bic_fixture.h"
#include "support/scratch.h"
#include "support/size_limit.h"
#include "support/text_find.h"

namespace {

// Runs the numbered steps of pzl_process on synthetic fringe frames whose phase moves as a PZT of
// known gain would move it. Step 3 records the frames and settings, steps 4 to 8 form a chain from
// fringe counts through line phases to four results, and step 8 can also correct the ramp.
// Everything between calls is kept in pzl_state(), so a failed step, changed frames or a missing
// set-up holds back the steps that follow. Other tests call the line helpers directly on that same
// state. SetUp clears the state, because it outlives each fixture.
constexpr double PI = 3.14159265358979323846;

// Bucket frames owned by the test.
struct Frames {
    mt_matrix_t m{};
    // full becomes max_value, which step 3 copies into the parameters as the range.
    Frames(Window w, int frames, uint16_t full = 4095)
    {
        EXPECT_EQ(mt_resize_intens(&m, &w, frames, 0), 0);
        m.max_value = full;
    }
    ~Frames() { mt_free_intens(&m); }
    // Buckets are stored one after another. The cast widens the product to 64 bits before the
    // multiplication, so large frame sets cannot overflow an int.
    uint16_t *row(int b, int y) { return static_cast<uint16_t *>(m.matrix) + (static_cast<int64_t>(b) * m.window.height + y) * m.window.width; }
    // Tilt fringes across every line, each line's phase given by the PZT at the line's own time.
    void fringes(double per_line, const std::function<double(int, int)> &pzt_deg, double mean = 2000, double amp = 1500)
    {
        for (int b = 0; b < m.n_frames; ++b)
            for (int y = 0; y < m.window.height; ++y) {
                // One phase per line, converted from degrees. With the default mean and amplitude
                // the samples stay between 500 and 3500, clear of the full scale of 4095.
                double psi = pzt_deg(b, y) * PI / 180.0;
                for (int x = 0; x < m.window.width; ++x)
                    row(b, y)[x] = static_cast<uint16_t>(std::lround(mean + amp * std::cos(2 * PI * per_line * x / m.window.width + psi)));
            }
    }
};

struct Map32 {
    mt_matrix_t m{};
    explicit Map32(Window w, int32_t value = 0)
    {
        EXPECT_EQ(mt_resize_map32(&m, &w, 0), 0);
        for (int i = 0; i < w.width * w.height; ++i)
            static_cast<int32_t *>(m.matrix)[i] = value;
    }
    ~Map32() { mt_free_map32(&m); }
};

// Kept at file scope because the hook is a free function that ignores its argument; SetUp resets
// both counters.
int aborts_asked = 0;
// A negative value means that the hook never asks for an abort.
int abort_after = -1;
int counting_abort(void *)
{
    ++aborts_asked;
    // The count has already been raised here, so with abort_after = 3 the fourth question is the
    // first to be answered with an abort.
    return abort_after >= 0 && aborts_asked > abort_after;
}

class Pzl : public BicFixture {
protected:
    void SetUp() override
    {
        BicFixture::SetUp();
        pzl_state_t *s = pzl_state();
        // Must come before the memset, which would wipe the pointer to the reference frame and
        // leak its memory.
        mt_free_intens(&s->pzlRefFrame);
        std::memset(static_cast<void *>(s), 0, sizeof *s);
        si_clear(&si);
        ramp = rampInfo{};
        ramp.rh.nBuckets = 5;
        // These starting terms are also the values to which step 17 resets a term that is out of
        // range.
        ramp.rh.rampLin = 10.0f;
        ramp.rh.rampTrim = -1.5f;
        si.rampInfo = &ramp;
        si.nRamps = 1;
        si.rampIndex = 0;
        si.cameraVPeriod = 525;
        // The hook is global, so the previous one is saved here and put back in TearDown.
        old_abort_ = u_abort_hook;
        aborts_asked = 0;
        abort_after = -1;
    }
    void TearDown() override
    {
        mt_free_intens(&pzl_state()->pzlRefFrame);
        u_abort_hook = old_abort_;
        BicFixture::TearDown();
    }
    int32_t step(int32_t s, int32_t arg, mt_matrix_t *acq)
    {
        // Passes the same maps, counter and result slots on every call, so a test sees in out
        // whatever the latest successful step wrote.
        return pzl_process(&si, acq, acquisitions, &mean.m, &mod.m, s, arg, &out[0], &out[1], &out[2], &out[3]);
    }
    void verbosity(int v) { bic->options[static_cast<unsigned char>('v')] = static_cast<uint8_t>(v); }
    pzl_params_t &p() { return pzl_state()->p; }

    sysInfo si{};
    rampInfo ramp{};
    mt_matrix_t none{};
    // Zero-sized, so they hold no data; the normalisation test supplies its own filled maps.
    Map32 mean{{0, 0, 0, 0}};
    Map32 mod{{0, 0, 0, 0}};
    // Distinct negative markers that show whether a refused step touched the results.
    double out[4] = {-1, -2, -3, -4};
    uint32_t acquisitions = 0;  // the console's count of acquisitions into the matrix
    scratch::CapturePrint print;

private:
    u_abort_fn old_abort_ = nullptr;
};

// A PZT that steps `step_deg` per field of lpfield lines, `gain` times too far, each line at its
// own time.
std::function<double(int, int)> pzt(double step_deg, double lpfield, double gain = 1.0, double quad = 0.0)
{
    return [=](int b, int y) {
        double t = b * lpfield + y;
        return gain * step_deg * t / lpfield + quad * t * t;
    };
}

TEST_F(Pzl, SetUpTakesTheRampAndCamera)
{
    // lpfield is half the vertical period: 525 / 2 = 262.5. lp360 is the number of lines in a full
    // turn: four fields for 7 buckets (1050) and eight for 13 buckets (2100). Six buckets give 0
    // and the warning.
    struct Case {
        int32_t buckets;
        int32_t vperiod;
        double lpfield;
        int16_t lp360;
        bool warned;
    } cases[] = {{7, 525, 262.5, 1050, false}, {6, 525, 262.5, 0, true}, {4, 480, 240.0, 960, false},
                 {13, 525, 262.5, 2100, false}, {11, 625, 312.5, 2500, false}};
    Frames f({10, 20, 64, 40}, 3, 1023);
    for (const Case &c : cases) {
        ramp.rh.nBuckets = c.buckets;
        si.cameraVPeriod = c.vperiod;
        print.clear();
        ASSERT_EQ(step(3, 0, &f.m), 0);
        EXPECT_DOUBLE_EQ(p().lpfield, c.lpfield);
        EXPECT_EQ(p().lp360, c.lp360) << c.buckets;
        EXPECT_EQ(has(print.text(), "pzl_init: warning: lp360 = 0\n"), c.warned);
    }
    // The bucket count comes from the three acquired frames, although lp360 followed the ramp's
    // nBuckets in the loop above.
    EXPECT_EQ(p().n_buckets, 3);
    EXPECT_EQ(p().range, 1023);
    EXPECT_EQ(p().window.y, 20);
    EXPECT_EQ(p().lstep, 10);
    // Step 16 sets the line step. The 21 that follows is reported as invalid but still returns 0,
    // and the 4 stays in force.
    EXPECT_EQ(step(16, 4, &f.m), 0);
    EXPECT_EQ(step(16, 21, &f.m), 0);
    EXPECT_EQ(print.text().substr(print.text().size() - 19), "invalid step value\n");
    EXPECT_EQ(step(3, 0, &f.m), 0);
    EXPECT_EQ(p().lstep, 4) << "a valid line step is kept";
}

TEST_F(Pzl, UnknownStepsAreRefused)
{
    for (int32_t s : {-1, 1, 11, 15, 18, 98, 101}) {
        print.clear();
        EXPECT_EQ(step(s, 0, &none), ERR_INVALID_PARAM) << s;
        EXPECT_EQ(print.text(), "no such number, please ask your operator for assistance\n");
    }
    // These two steps are accepted even with no frames acquired.
    for (int32_t s : {9, 14})
        EXPECT_EQ(step(s, 0, &none), 0);
}

TEST_F(Pzl, SaturatedSamplesAreRepairedFromTheirNeighbours)
{
    // In the first row the leading sample copies its neighbour, the middle one becomes (100 + 200)
    // / 2 = 150 and the last copies 300. A sample whose next raw value is also bad becomes 0 and
    // is counted in the return value. That 0 then serves as a neighbour, so in the fourth row the
    // third sample becomes (0 + 7) / 2 = 3.
    struct Case {
        std::vector<uint16_t> raw;
        std::vector<int16_t> want;
        int32_t zeroed;
    } cases[] = {
        {{65535, 100, 65535, 200, 300, 65535}, {100, 100, 150, 200, 300, 300}, 0},
        {{65535, 65535, 10}, {0, 5, 10}, 1},            // the first has no good next sample
        {{10, 40000, 65535}, {10, 0, 0}, 1},            // the next raw sample is 65535; the last copies the zero
        {{5, 65535, 65535, 7}, {5, 0, 3, 7}, 1},        // a pair: the first has no good next sample
        {{0, 1, 2}, {0, 1, 2}, 0},
    };
    for (const Case &c : cases) {
        Frames f({0, 0, static_cast<int16_t>(c.raw.size()), 2}, 1);
        std::copy(c.raw.begin(), c.raw.end(), f.row(0, 1));
        std::vector<int16_t> got(c.raw.size());
        EXPECT_EQ(pzl_get_line(pzl_state(), &f.m, 0, 1, got.data()), c.zeroed);
        EXPECT_EQ(got, c.want);
    }
    Frames f({0, 0, 4, 2}, 2);
    int16_t line[4];
    EXPECT_EQ(pzl_get_line(pzl_state(), &f.m, 2, 0, line), -1);
    EXPECT_EQ(pzl_get_line(pzl_state(), &f.m, 1, 2, line), -1);
    EXPECT_EQ(print.text(), "bucket number does not exist\nwindow does not include line 2\n");
    EXPECT_EQ(pzl_get_line(pzl_state(), &none, 0, 0, line), -1) << "no frames";
}

TEST_F(Pzl, NormalisedLinesUseTheMeanAndModulationMaps)
{
    const Window w{0, 0, 5, 2};
    Frames f(w, 1);
    const uint16_t raw[5] = {1000, 1000, 1000, 1000, 40000};
    std::copy(raw, raw + 5, f.row(0, 1));
    pzl_state()->pzlNormalize = 1;
    p().range = 4095;  // threshold 81
    int16_t line[5];
    // No mean map has been set since the state was cleared, so the failed normalisation makes the
    // whole line unavailable.
    EXPECT_EQ(pzl_get_line(pzl_state(), &f.m, 0, 1, line), -1);
    EXPECT_EQ(print.text(), "Normalize failed, no mean data\n");

    Map32 m(w, 2400), d(w, 800);
    auto *mv = static_cast<int32_t *>(m.m.matrix) + 5;
    auto *dv = static_cast<int32_t *>(d.m.matrix) + 5;
    mv[1] = MT_MAP32_NODATA;
    dv[2] = 80;   // below the threshold
    dv[3] = 81;
    p().mean = &m.m;
    // A mean map alone is not enough: the fixture's modulation map is empty and is refused with a
    // message of its own.
    p().mod = &mod.m;
    print.clear();
    EXPECT_EQ(pzl_normalize(&p(), 1, line, 5), 1);
    EXPECT_EQ(print.text(), "Normalize failed, no mod data\n");
    p().mod = &d.m;
    int16_t v[5] = {1000, 1000, 1000, 1000, -5};
    EXPECT_EQ(pzl_normalize(&p(), 1, v, 5), 0);
    // The first sample becomes (1000 - 600) * 16384 / 800 = 8192. A mean without data, a
    // modulation of 80 and a negative sample each give 0.
    const int16_t want[5] = {static_cast<int16_t>((1000 - 600) * 16384 / 800), 0, 0,
                             static_cast<int16_t>((1000 - 600) * 16384 / 81), 0};
    EXPECT_EQ(std::vector<int16_t>(v, v + 5), std::vector<int16_t>(want, want + 5));
}

TEST_F(Pzl, TheFftFindsTheFringeCount)
{
    // The count refers to the whole line, not to the samples transformed: 8.25 fringes over 300
    // samples are about 7.04 over a transform of 256. Two fringes are too few to be found (-1), 31
    // are too many (2), and 100 samples are too short (1).
    struct Case {
        int n;
        double fringes;
        int32_t status;
    } cases[] = {{640, 10.3, 0}, {512, 17.6, 0}, {300, 8.25, 0}, {640, 2.0, -1}, {512, 31.0, 2}, {100, 5.0, 1}};
    for (const Case &c : cases) {
        std::vector<int16_t> line(c.n);
        for (int i = 0; i < c.n; ++i)
            line[i] = static_cast<int16_t>(std::lround(2000 + 1500 * std::cos(2 * PI * c.fringes * i / c.n + 0.4)));
        double f = -1;
        float spectrum[PZL_SPECTRUM_SIZE];
        print.clear();
        EXPECT_EQ(pzl_line_fft(pzl_state(), line.data(), c.n, &f, spectrum), c.status) << c.fringes;
        if (c.status == 0) {
            EXPECT_NEAR(f, c.fringes, 0.15) << c.n;
        } else if (c.status != 1) {
            EXPECT_EQ(f, 0.0);
        }
        if (c.status == 1) {
            EXPECT_EQ(print.text(), "line too short for fft\n");
        }
    }
    verbosity(1);
    // Pretends that the last transform used 512 samples. A line of 300 needs 256, so the first
    // call reports the change and the second has nothing to report.
    pzl_state()->pzlFftSize = 512;
    std::vector<int16_t> line(300, 100);
    double f;
    float spectrum[PZL_SPECTRUM_SIZE];
    print.clear();
    pzl_line_fft(pzl_state(), line.data(), 300, &f, spectrum);
    pzl_line_fft(pzl_state(), line.data(), 300, &f, spectrum);
    EXPECT_EQ(print.text(), "fft size = 256\n") << "once, when the size changes";
}

TEST_F(Pzl, TheDftGivesTheFringePhase)
{
    // For cos(2 pi f i / n + phi) the phase is atan2(C, S) = 90 - phi degrees.
    for (double phi : {0.0, 30.0, -100.0, 170.0}) {
        for (double fr : {10.0, 10.6}) {
            const int n = 640;
            // The expression in the cosine reduces to fr fringes over n samples.
            std::vector<int16_t> line(n);
            for (int i = 0; i < n; ++i)
                line[i] = static_cast<int16_t>(std::lround(2000 + 1500 * std::cos(2 * PI * std::trunc(fr) * i / (n * std::trunc(fr) / fr) + phi * PI / 180)));
            int32_t used = 0;
            float mag = 0, phase = 0;
            pzl_dft_line(line.data(), n, &used, fr, &mag, &phase);
            // The transform takes whole fringes: for 10.6 it uses ten of them, 10 * 640 / 10.6 =
            // 603.8, rounded to 604 samples. They start (640 - 604) / 2 = 18 samples into the
            // line, where the phase has already advanced by about 107 degrees.
            EXPECT_EQ(used, static_cast<int32_t>(0.5 + std::trunc(fr) * n / fr));
            // The used samples start (n - used) / 2 into the line: the phase is taken there. Whole
            // fringes in a whole number of samples leave a small mismatch of frequency.
            double start = (n - used) / 2 * 2 * PI * fr / n * 180 / PI;
            double want = std::remainder(90.0 - phi - start, 360.0);
            // The difference is wrapped before the comparison, so 179 and -179 degrees count as 2
            // apart.
            EXPECT_NEAR(std::remainder(phase - want, 360.0), 0.0, fr == std::trunc(fr) ? 0.05 : 1.0) << phi << " " << fr;
            EXPECT_GT(mag, 0.0f);
        }
    }
}

TEST_F(Pzl, TheStepSignFollowsBucketOne)
{
    // The bucket count sets the size of the step, 90 degrees for 5 and 45 for 10 or 13; the lead
    // sets just the sign, which is opposite to it. A lead of 20 degrees gives 0, as does a count
    // of 4.
    struct Case {
        int16_t buckets;
        double lead;   // degrees bucket 1 leads bucket 0
        double want;
        const char *message;
    } cases[] = {{5, 90, -90, ""}, {5, -90, 90, ""}, {9, 20, 0, ""}, {10, 45, -45, ""}, {13, -45, 45, ""},
                 {4, 90, 0, "cannot do linearity with 4 buckets\n"}};
    for (const Case &c : cases) {
        p().n_buckets = c.buckets;
        // Three lines per bucket, so the phases of bucket 1 begin at index 3.
        p().cpfield = 3;
        float *ph = pzl_state()->pzlPhase;
        // 170 plus a lead of 90 wraps to -100, so the raw difference is -270 and must be wrapped
        // back to 90. The third line has no result in bucket 0 and has to be left out, whatever
        // bucket 1 holds.
        const float p0[3] = {170.0f, -20.0f, PZL_NO_RESULT};
        for (int i = 0; i < 3; ++i) {
            ph[i] = p0[i];
            ph[3 + i] = static_cast<float>(std::remainder(p0[i] + c.lead, 360.0));
        }
        print.clear();
        EXPECT_EQ(pzl_step_sign(pzl_state()), 0);
        EXPECT_EQ(p().dpfield, c.want) << c.buckets << " " << c.lead;
        EXPECT_EQ(print.text(), c.message);
    }
    std::fill(pzl_state()->pzlPhase, pzl_state()->pzlPhase + 3, PZL_NO_RESULT);
    p().n_buckets = 5;
    print.clear();
    EXPECT_EQ(pzl_step_sign(pzl_state()), 1);
    EXPECT_EQ(print.text(), "no good lines\n");
    EXPECT_EQ(p().dpfield, 0.0);
}

// A whole run on frames of a PZT of known gain.
class PzlRun : public Pzl {
protected:
    // The steps must run in this order, since each one needs its predecessor to have succeeded.
    // reference goes to step 6, where 2 selects the stored reference frame. Step 8 runs with
    // divisor 0, which reports results without changing the ramp.
    void run_to_results(Frames &f, int32_t reference = 0)
    {
        ASSERT_EQ(step(3, 0, &f.m), 0) << print.text();
        ASSERT_EQ(step(4, 0, &f.m), 0) << print.text();
        ASSERT_EQ(step(5, 0, &f.m), 0) << print.text();
        ASSERT_EQ(step(6, reference, &f.m), 0) << print.text();
        ASSERT_EQ(step(7, 0, &f.m), 0) << print.text();
        ASSERT_EQ(step(8, 0, &f.m), 0) << print.text();
    }
};

TEST_F(PzlRun, AnExactStepHasNoGainErrorAndATooLongOneHas)
{
    for (double gain : {1.0, 1.05, 0.95}) {
        Frames f({0, 0, 640, 480}, 5);
        f.fringes(10.4, pzt(90.0, 262.5, gain));
        print.clear();
        run_to_results(f);
        // out[1] is the gain error in percent, so a gain of 1.05 should give a magnitude of 5; the
        // sign is not checked.
        EXPECT_NEAR(std::fabs(out[1]), 100 * std::fabs(gain - 1), 0.5) << gain << print.text();
        if (gain == 1.0) {
            EXPECT_NEAR(out[2], 0.0, 0.2);
        }
        EXPECT_TRUE(has(print.text(), " Calculated: Fit RMS = ")) << print.text();
        EXPECT_NEAR(p().favg, 10.4, 0.2);
    }
}

TEST_F(PzlRun, ACorrectionMovesTheRampTermsByTheResultsOverTheDivisor)
{
    Frames f({0, 0, 640, 480}, 5);
    // The quadratic term makes the PZT respond along a curve, which provides a nonlinearity to
    // correct.
    f.fringes(10.4, pzt(90.0, 262.5, 1.0, 0.0004));
    run_to_results(f);
    ASSERT_GT(std::fabs(out[2]), 1.0) << "a curved response shows";
    EXPECT_FLOAT_EQ(ramp.rh.rampLin, 10.0f) << "divisor 0 leaves the ramp";
    // Step 8 can be repeated by itself because the line phases are still in the state. Divisor 2
    // adds half of out[2] and half of out[3] to the ramp terms.
    EXPECT_EQ(step(8, 2, &f.m), 0);
    EXPECT_FLOAT_EQ(ramp.rh.rampLin, static_cast<float>(10.0f + out[2] / 2));
    EXPECT_FLOAT_EQ(ramp.rh.rampTrim, static_cast<float>(-1.5f + out[3] / 2));
}

TEST_F(PzlRun, AReferenceFrameGivesTheSameGainError)
{
    // A still reference, then buckets whose lines drift through the frame.
    Frames still({0, 0, 640, 480}, 1);
    still.fringes(10.4, [](int, int) { return 0.0; });
    // Step 2 stores this single frame in pzlRefFrame, which step 6 needs when its argument is 2.
    ASSERT_EQ(step(2, 0, &still.m), 0);
    Frames f({0, 0, 640, 480}, 5);
    f.fringes(10.4, pzt(90.0, 262.5, 1.04));
    run_to_results(f, 2);
    EXPECT_EQ(p().movingref, 0);
    EXPECT_NEAR(std::fabs(out[1]), 4.0, 0.5) << print.text();
    EXPECT_EQ(step(99, 0, &f.m), 0);
    // Step 99 released the frame, so the same choice of reference is refused just below.
    EXPECT_EQ(pzl_state()->pzlRefFrame.matrix, nullptr);
    EXPECT_EQ(step(6, 2, &f.m), ERR_NOT_ENOUGH_DATA) << "no reference frame left";
}

TEST_F(PzlRun, TooFewFringesForTheDft)
{
    Frames f({0, 0, 640, 480}, 5);
    f.fringes(10.4, pzt(90.0, 262.5));
    ASSERT_EQ(step(3, 0, &f.m), 0);
    ASSERT_EQ(step(4, 0, &f.m), 0);
    // Overwrites the average found by step 4, so the lower limit is reached without new frames.
    p().favg = 3.9;
    print.clear();
    EXPECT_EQ(step(5, 0, &f.m), ERR_NOT_ENOUGH_DATA);
    EXPECT_EQ(print.text(), "Fewer than 4 fringes for DFT\n");
    // Step 5 may be repeated after its own failure: the second call reports the upper limit, not
    // an earlier failed step.
    p().favg = 30.5;
    print.clear();
    EXPECT_EQ(step(5, 0, &f.m), ERR_NOT_ENOUGH_DATA);
    EXPECT_EQ(print.text(), "Greater than 30 fringes for DFT\n");
}

TEST_F(PzlRun, NinetyPercentGoodLinesAreEnough)
{
    // Four bad lines of 40 leave exactly 90 percent good, which passes; five leave 87.5 percent,
    // which does not.
    struct Case {
        int bad_lines;
        double bad_fringes;   // 0: a flat line (no peak); else a count above the spectrum
        int32_t status;
        const char *message;
    } cases[] = {{4, 0.0, 0, ""},
                 {5, 0.0, ERR_NOT_ENOUGH_DATA, "Too many lines without good fringes (5)\n"},
                 {5, 31.0, ERR_NOT_ENOUGH_DATA, "Fringe frequency too high\n"}};
    for (const Case &c : cases) {
        Frames f({0, 0, 512, 400}, 5);  // 40 lines processed
        f.fringes(10.4, pzt(90.0, 262.5));
        for (int j = 0; j < c.bad_lines; ++j)
            for (int x = 0; x < 512; ++x)
                f.row(2, j * 10)[x] = static_cast<uint16_t>(std::lround(2000 + 1500 * std::cos(2 * PI * c.bad_fringes * x / 512)));
        ASSERT_EQ(step(3, 0, &f.m), 0);
        print.clear();
        EXPECT_EQ(step(4, 0, &f.m), c.status) << c.bad_lines;
        // The average stays at 10.4 in each case, so bad lines do not enter it.
        EXPECT_TRUE(has(print.text(), " Average number of fringes = 10.4\n")) << print.text();
        EXPECT_EQ(print.text().substr(print.text().find('\n') + 1), c.message);
    }
}

TEST_F(PzlRun, TheAbortHookIsAskedBeforeEveryLine)
{
    u_abort_hook = counting_abort;
    Frames f({0, 0, 640, 480}, 5);
    f.fringes(10.4, pzt(90.0, 262.5));
    ASSERT_EQ(step(3, 0, &f.m), 0);
    ASSERT_EQ(step(4, 0, &f.m), 0);
    // Step 4 reads a single bucket, 480 / 10 = 48 lines, while step 5 reads those lines in all
    // five buckets.
    EXPECT_EQ(aborts_asked, 48);
    aborts_asked = 0;
    ASSERT_EQ(step(5, 0, &f.m), 0);
    EXPECT_EQ(aborts_asked, 5 * 48);
    aborts_asked = 0;
    abort_after = 3;
    // An abort ends the step with the same status as missing data.
    EXPECT_EQ(step(5, 0, &f.m), ERR_NOT_ENOUGH_DATA);
    EXPECT_EQ(aborts_asked, 4);
    aborts_asked = 0;
    EXPECT_EQ(step(4, 0, &f.m), ERR_NOT_ENOUGH_DATA);
    EXPECT_EQ(aborts_asked, 4);
}

TEST_F(PzlRun, OneBucketFitsNothing)
{
    // Sets up ten lines by hand, seven of them with a reference phase, which gives the 70 percent
    // in the warning. With one bucket there are no later buckets to fit.
    p().cpfield = 10;
    p().n_buckets = 1;
    for (int i = 0; i < 10; ++i)
        pzl_state()->pzlRefPhase[i] = i < 7 ? 1.0f : PZL_NO_RESULT;
    EXPECT_EQ(step(10, 0, &none), 0);
    EXPECT_EQ(print.text(), "WARNING: only 70% of lines had usable data\n");
    // No lines at all must give 0 percent and not a division by zero.
    p().cpfield = 0;
    print.clear();
    EXPECT_EQ(step(10, 0, &none), 0) << "no lines processed yet";
    EXPECT_EQ(print.text(), "WARNING: only 0% of lines had usable data\n");
}

TEST_F(PzlRun, TheCorrectionTermsAreClampedIntoRange)
{
    // The limits themselves are refused: 15 and 0 reset the linear term to 10, and -3 and 0 reset
    // the trim to -1.5. Each term is judged separately, so in the first row the trim of -1
    // survives.
    struct Case {
        float lin, trim, want_lin, want_trim;
    } cases[] = {{15.0f, -1.0f, 10.0f, -1.0f}, {14.9f, -2.9f, 14.9f, -2.9f}, {0.0f, -3.0f, 10.0f, -1.5f},
                 {-2.0f, 0.0f, 10.0f, -1.5f}, {0.1f, -0.1f, 0.1f, -0.1f}};
    for (const Case &c : cases) {
        ramp.rh.rampLin = c.lin;
        ramp.rh.rampTrim = c.trim;
        EXPECT_EQ(step(17, 0, &none), 0);
        EXPECT_FLOAT_EQ(ramp.rh.rampLin, c.want_lin);
        EXPECT_FLOAT_EQ(ramp.rh.rampTrim, c.want_trim);
    }
}

TEST_F(PzlRun, TheParametersGoToPztlinTxt)
{
    scratch::Dir dir;
    auto old = std::filesystem::current_path();
    // The dump is written to the current directory, so the test moves into a scratch directory and
    // returns at the end.
    std::filesystem::current_path(dir.path());
    Frames f({32, 16, 640, 480}, 5, 4095);
    f.fringes(10.4, pzt(90.0, 262.5, 1.03, 0.0002));
    run_to_results(f);
    EXPECT_EQ(step(100, 0, &f.m), 0);
    const std::string text = scratch::read_file(dir / "pztlin.txt");
    const pzl_params_t &q = p();
    char want[2048];
    // Uses the live parameters and results with %g, so the comparison checks the layout and
    // rounding of the dump and not the measured values.
    std::snprintf(want, sizeof want,
                  "window.x        = 32\nwindow.y        = 16\nwindow.width    = 640\nwindow.height   = 480\n"
                  "n_buckets       = 5\nlp360           = 1050\nlpfield         = 262.5\ndpfield         = %g\n"
                  "cpfield         = 48\nlstep           = 10\nfavg            = %g\nrange           = 4095\n"
                  "movingref       = 1\ncameraFrameXfer = 0\nfit_rms         = %g\ngain_err        = %g\n"
                  "nonlin          = %g\ntrim            = %g\n",
                  q.dpfield, q.favg, out[0], out[1], out[2], out[3]);
    EXPECT_EQ(text, want);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
    EXPECT_NE(q.dpfield, 0.0);

    // No room for the new dump (a file-size limit, as a full disk): the step fails and says why,
    // and the dump before stays whole.
    print.clear();
    // The limit of 64 is far below the size of the dump, so writing has to fail. The message is
    // checked inside the callback, and a wrong text returns -7777, which then shows up as a wrong
    // status.
    const int32_t status = size_limit::run(64, [&] {
        const int32_t s = step(100, 0, &f.m);
        return print.text() == "Cannot write pztlin.txt: File too large\n" ? s : -7777;
    });
    EXPECT_EQ(status, ERR_CANT_WRITE_FILE);
    EXPECT_EQ(scratch::read_file(dir / "pztlin.txt"), text);
    // A single directory entry means that the failed attempt left no partial file beside the old
    // dump.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
    std::filesystem::current_path(old);
}

// ---- refusals ----

TEST_F(PzlRun, StepsBeforeTheSetUpChangeNothing)
{
    Frames f({0, 0, 640, 480}, 5);
    f.fringes(10.4, pzt(90.0, 262.5));
    p().lstep = 10;
    // Static because the state contains large arrays that would burden the stack.
    static pzl_state_t before;
    std::memcpy(static_cast<void *>(&before), static_cast<void *>(pzl_state()), sizeof before);
    for (int32_t s = 4; s <= 8; ++s) {
        EXPECT_EQ(step(s, 1, &f.m), ERR_NOT_ENOUGH_DATA) << s;
        EXPECT_EQ(out[0], -1);
    }
    // These three pointers may change even on a refused call, so they are set equal before the
    // byte comparison; any other difference fails the test.
    pzl_state()->p.ramp = before.p.ramp;
    pzl_state()->p.mean = before.p.mean;
    pzl_state()->p.mod = before.p.mod;
    EXPECT_EQ(std::memcmp(static_cast<void *>(&before), static_cast<void *>(pzl_state()), sizeof before), 0);

    // A new acquisition into another block after the set-up: the saved header is stale.
    ASSERT_EQ(step(3, 0, &f.m), 0);
    // Ten lines higher than the frames recorded by step 3, so the saved description no longer
    // matches.
    Frames again({0, 0, 640, 490}, 5);
    again.fringes(10.4, pzt(90.0, 262.5));
    EXPECT_EQ(step(4, 0, &again.m), ERR_NOT_ENOUGH_DATA);
    ASSERT_EQ(step(3, 0, &again.m), 0) << "a new set-up takes it";
    EXPECT_EQ(step(4, 0, &again.m), 0);
    EXPECT_EQ(step(3, 0, &none), ERR_NOT_ENOUGH_DATA) << "nothing acquired";
}

// A step that fails is remembered: the steps after it are refused, and change neither the ramp nor
// the results, until it succeeds.
TEST_F(PzlRun, StepsAfterAFailedStepWaitForIt)
{
    Frames flat({0, 0, 640, 480}, 5);
    // Zero fringes make every line flat, so step 4 fails on all 48.
    flat.fringes(0.0, pzt(90.0, 262.5));
    ASSERT_EQ(step(3, 0, &flat.m), 0);
    print.clear();
    EXPECT_EQ(step(4, 0, &flat.m), ERR_NOT_ENOUGH_DATA);
    EXPECT_TRUE(has(print.text(), "Too many lines without good fringes (48)\n")) << print.text();
    for (int32_t s = 5; s <= 8; ++s) {
        print.clear();
        // Argument 1 would make step 8 correct the ramp if it ran, so the unchanged terms below
        // show that it did not.
        EXPECT_EQ(step(s, 1, &flat.m), ERR_NOT_ENOUGH_DATA) << s;
        EXPECT_EQ(print.text(), "step 4 failed, run it again first\n") << s;
    }
    EXPECT_FLOAT_EQ(ramp.rh.rampLin, 10.0f);
    EXPECT_FLOAT_EQ(ramp.rh.rampTrim, -1.5f);
    EXPECT_EQ(out[0], -1);

    // A later failure of step 5 holds step 6 back after step 4 has succeeded again.
    Frames f({0, 0, 640, 480}, 5);
    f.fringes(10.4, pzt(90.0, 262.5, 1.05));
    ASSERT_EQ(step(3, 0, &f.m), 0);
    ASSERT_EQ(step(4, 0, &f.m), 0) << print.text();
    // Below the minimum of 4 fringes, so step 5 fails although step 4 has just succeeded.
    p().favg = 3.9;
    EXPECT_EQ(step(5, 0, &f.m), ERR_NOT_ENOUGH_DATA);
    print.clear();
    EXPECT_EQ(step(6, 0, &f.m), ERR_NOT_ENOUGH_DATA);
    EXPECT_EQ(print.text(), "step 5 failed, run it again first\n");

    // Once the steps succeed in turn, the results come.
    run_to_results(f);
    EXPECT_NEAR(std::fabs(out[1]), 5.0, 0.5) << print.text();
}

// Only the chain of steps 4 to 8 builds on step 4: after it failed, the line step (the setting that
// can make it pass), the line displays, the reference frame's release and the dump run.
TEST_F(PzlRun, StepsOutsideTheChainRunAfterAFailedStep)
{
    scratch::Dir dir;
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Frames flat({0, 0, 640, 480}, 5);
    flat.fringes(0.0, pzt(90.0, 262.5));
    ASSERT_EQ(step(3, 0, &flat.m), 0);
    ASSERT_EQ(step(4, 0, &flat.m), ERR_NOT_ENOUGH_DATA);
    // The line step is first set to 5 and then offered an invalid 0, which returns 0 but leaves 5
    // in place, as checked after the loop.
    for (auto [s, arg] : std::vector<std::pair<int32_t, int32_t>>{{16, 5}, {16, 0}, {12, 0}, {13, 0}, {99, 0},
                                                                   {100, 0}, {10, 0}}) {
        print.clear();
        EXPECT_EQ(step(s, arg, &flat.m), 0) << s;
        EXPECT_FALSE(has(print.text(), "failed, run it again first")) << s << print.text();
    }
    EXPECT_EQ(p().lstep, 5);
    EXPECT_TRUE(std::filesystem::exists(dir / "pztlin.txt"));
    std::filesystem::current_path(old);
    EXPECT_EQ(step(5, 0, &flat.m), ERR_NOT_ENOUGH_DATA) << "the chain still waits for step 4";
}

// Steps 4 to 8 work on the frames step 3 set up. A new acquisition since (into the same block: a
// smaller window reuses it), another window or another frame count is refused until step 3 runs
// again, and the ramp keeps its correction terms.
TEST_F(PzlRun, StepsAfterANewAcquisitionWaitForANewSetUp)
{
    // In the second row neither the window nor the frame count changes, so the acquisition counter
    // alone reveals the new data. The last two rows leave the counter alone, so the frame count or
    // the window must reveal the change.
    struct Case {
        const char *change;
        Window window;
        int frames;
        bool acquired;
    } cases[] = {{"a smaller acquisition", {0, 0, 640, 100}, 5, true},
                 {"a new acquisition of the same frames", {0, 0, 640, 480}, 5, true},
                 {"fewer frames in the block", {0, 0, 640, 480}, 4, false},
                 {"another window in the block", {0, 10, 640, 470}, 5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        Frames f({0, 0, 640, 480}, 5);
        f.fringes(10.4, pzt(90.0, 262.5, 1.0, 0.0004));
        ASSERT_EQ(step(3, 0, &f.m), 0);
        ASSERT_EQ(step(4, 0, &f.m), 0) << print.text();
        void *block = f.m.matrix;
        ASSERT_EQ(mt_resize_intens(&f.m, &c.window, c.frames, 1), 0);
        // With the same address before and after, comparing pointers could not detect the change.
        ASSERT_EQ(f.m.matrix, block) << "the block is reused";
        f.fringes(10.4, pzt(90.0, 262.5, 1.0, 0.0004));
        if (c.acquired)
            ++acquisitions;
        for (int32_t s = 4; s <= 8; ++s) {
            print.clear();
            EXPECT_EQ(step(s, 1, &f.m), ERR_NOT_ENOUGH_DATA) << s;
            EXPECT_EQ(print.text(), "the acquired frames changed since step 3, run step 3 again\n") << s;
        }
        EXPECT_EQ(out[2], -3) << "no results";
        EXPECT_FLOAT_EQ(ramp.rh.rampLin, 10.0f);
        EXPECT_FLOAT_EQ(ramp.rh.rampTrim, -1.5f);
        // Running step 3 again records the new window, frame count and counter, which reopens the
        // chain.
        ASSERT_EQ(step(3, 0, &f.m), 0);
        EXPECT_EQ(step(4, 0, &f.m), 0) << "a new set-up takes them: " << print.text();
    }
}

TEST_F(PzlRun, WithoutASelectedRampTheRampStepsChangeNothing)
{
    Frames f({0, 0, 640, 480}, 5);
    f.fringes(10.4, pzt(90.0, 262.5, 1.05));
    run_to_results(f);
    const double results[4] = {out[0], out[1], out[2], out[3]};
    // Outside the range that step 17 accepts, so it would be reset to 10 if that step ran without
    // a selected ramp.
    ramp.rh.rampLin = 20.0f;
    // No list, a negative index, and index 1, which is just past the single entry.
    for (auto [list, index] : std::vector<std::pair<rampInfo *, int32_t>>{{nullptr, 0}, {&ramp, -1}, {&ramp, 1}}) {
        si.rampInfo = list;
        si.rampIndex = index;
        const int16_t lp360 = p().lp360;
        for (int32_t s : {3, 8, 17}) {
            // Cleared before each call, so a refused step that wrote a result would be noticed.
            out[0] = out[1] = out[2] = out[3] = 0;
            EXPECT_EQ(step(s, 1, &f.m), ERR_NOT_ENOUGH_DATA) << s;
            EXPECT_EQ(out[1], 0.0);
        }
        EXPECT_EQ(p().lp360, lp360);
        EXPECT_FLOAT_EQ(ramp.rh.rampLin, 20.0f);
    }
    si.rampInfo = &ramp;
    si.rampIndex = 0;
    // The refused calls did not disturb the stored phases: once the ramp is selected again, step 8
    // gives the same gain error without rerunning the chain.
    EXPECT_EQ(step(8, 0, &f.m), 0);
    EXPECT_DOUBLE_EQ(out[1], results[1]);
}

TEST_F(PzlRun, MoreLinesThanTheBuffersHoldAreRefused)
{
    // Two limits apply: at most 600 lines per bucket, and a total over all buckets that admits
    // 7,800 but not 7,840.
    struct Case {
        Window w;
        int frames;
        int lstep;
        int32_t status;
    } cases[] = {{{0, 0, 128, 601}, 1, 1, ERR_INVALID_PARAM},   // 601 lines
                 {{0, 0, 128, 600}, 13, 1, 0},                  // 13 x 600 = 7,800
                 {{0, 0, 128, 560}, 14, 1, ERR_INVALID_PARAM},  // 14 x 560 = 7,840
                 {{0, 0, 128, 6010}, 1, 10, ERR_INVALID_PARAM}}; // 601 lines with a line step of 10
    for (const Case &c : cases) {
        Frames f(c.w, c.frames);
        f.fringes(10.4, [](int, int) { return 0.0; });
        p().lstep = static_cast<int16_t>(c.lstep);
        // A marker that a refused step 4 must leave, together with the stored line frequencies.
        p().cpfield = 7;
        ASSERT_EQ(step(3, 0, &f.m), 0);
        static float before[PZL_MAX_LINES];
        std::memcpy(before, pzl_state()->pzlLineFreq, sizeof before);
        print.clear();
        int32_t status = step(4, 0, &f.m);
        if (c.status != 0) {
            EXPECT_EQ(status, c.status) << c.w.height << " x " << c.frames;
            EXPECT_EQ(p().cpfield, 7);
            EXPECT_EQ(std::memcmp(before, pzl_state()->pzlLineFreq, sizeof before), 0);
        } else {
            // This case is about capacity, so another status from the fringe search is tolerated
            // as long as the line count was stored.
            EXPECT_NE(status, ERR_INVALID_PARAM) << c.w.height << " x " << c.frames;
            EXPECT_EQ(p().cpfield, c.w.height / c.lstep);
        }
    }
    // Buckets added by a later set-up, without a new step 4, are refused too.
    Frames few({0, 0, 128, 600}, 2);
    few.fringes(10.4, [](int, int) { return 0.0; });
    p().lstep = 1;
    ASSERT_EQ(step(3, 0, &few.m), 0);
    // The status is not checked: this call serves to store 600 lines per bucket, which fit while
    // there are two buckets.
    step(4, 0, &few.m);
    // The 600 lines kept from before times 14 buckets make 8,400 values, so each later step has to
    // check the total again.
    Frames many({0, 0, 128, 600}, 14);
    ASSERT_EQ(step(3, 0, &many.m), 0);
    for (int32_t s : {5, 6, 7, 8})
        EXPECT_EQ(step(s, 0, &many.m), ERR_INVALID_PARAM) << s;
}

TEST_F(PzlRun, AFailedFitLeavesTheRampAndResults)
{
    Frames f({0, 0, 640, 480}, 5);
    f.fringes(10.4, pzt(90.0, 262.5, 1.05));
    run_to_results(f);
    const double results[4] = {out[0], out[1], out[2], out[3]};
    const pzl_params_t kept = p();
    // Every line saturated past repair: no phase, no points.
    std::fill(pzl_state()->pzlPhase, pzl_state()->pzlPhase + PZL_MAX_VALUES, PZL_NO_RESULT);
    print.clear();
    // Divisor 1 would apply the full correction if the fit succeeded, so unchanged terms show that
    // the failure is detected before the ramp is written.
    EXPECT_EQ(step(8, 1, &f.m), ERR_NOT_ENOUGH_DATA);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], results[i]);
    EXPECT_FLOAT_EQ(ramp.rh.rampLin, 10.0f);
    EXPECT_FLOAT_EQ(ramp.rh.rampTrim, -1.5f);
    // The parameters kept in the state must hold their previous values too, not just the caller's
    // results.
    EXPECT_EQ(p().nonlin, kept.nonlin);
    EXPECT_TRUE(has(print.text(), "WARNING: only 0% of lines had usable data\n"));
}

}  // namespace
