// Writes the demo instrument's ramps: 5-, 7-, 11- and 13-bucket PMI ramps for its Dunlin board and
// the ramp configuration file that lists them, through the library's ramp file and configuration
// writers, and the ramps of each serial-board demo, of the CAN demos and the PIFOC demos' scanning and
// PMI ramps with their own configuration files (below). Usage: make_demo_ramps [folder] (default
// demo/ramps); prints the gains it chose.
//
// The ramps have the shape of generated PMI ramps: one point per camera line, a smooth rise to the
// board's top value, a linear descent through nBuckets + 1 frames, smooth transitions, the trigger
// flag on the first bucket's point, five trailing zeros. The demo camera: 30 Hz, 525 lines of
// 800 pixel clocks at 12.6 MHz (15.75 kHz line rate), not interlaced, grab skip 0. The camera's
// vertical period counts half lines (1050), so a frame of the ramp is the camera's whole frame.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_config.h"
#include "instrument/ramps/rr_file.h"
#include "instrument/ramps/rr_gen.h"
#include "instrument/ramps/rr_slots.h"

namespace {

constexpr int32_t DEMO_SERIAL = 999999;    // the demo system's serial number: its PZT id
constexpr int32_t DUNLIN_BOARD = 5;
constexpr int32_t DUNLIN_TOP = 15883;      // the Dunlin board's largest scaled ramp value
constexpr uint16_t DUNLIN_TRIGGER = 0x8000;
constexpr double CAMERA_RATE = 30.0;
constexpr double PIXEL_CLOCK = 12.6;       // MHz
constexpr int32_t LINE_PERIOD = 800;       // pixel clocks per line
constexpr int32_t FRAME_PERIOD = 1050;     // half lines per frame: 525 lines
constexpr double WAVELENGTH = 0.6328e-6;   // metres: the demo calibration's helium-neon laser
constexpr double BOARD_TICK_US = 0.1;      // the Dunlin board plays a point every updateRate ticks
constexpr int32_t FIVE_BUCKET_GAIN = 2048; // the gain that makes a quarter fringe per frame

struct Ramp {
    rr_ramp_hdr_t h{};
    std::vector<uint16_t> points;
    double step_per_frame = 0.0;  // ramp value per frame in the linear part, at full gain
};

// Writes a ramp under its standard name, and the PMI configuration line that finds it for any system:
// the name with its PZT or PIFOC id as '*' (the registry puts the system's id in its place). 0, or 1
// with its message.
int write_listed_ramp(const std::string &folder, const rr_ramp_hdr_t &h, const uint16_t *points,
                      rr_ramp_spec_t *spec, std::string *file)
{
    char *name = nullptr;
    if (rr_get_std_ramp_filename(&h, &name) != 0) {
        std::fprintf(stderr, "make_demo_ramps: no standard name for the %d-bucket ramp\n", h.nBuckets);
        return 1;
    }
    *file = name;
    if (rr_write_ramp_file((folder + "/" + *file).c_str(), &h, points) != 0) {
        std::fprintf(stderr, "make_demo_ramps: cannot write %s/%s\n", folder.c_str(), file->c_str());
        return 1;
    }
    *spec = rr_ramp_spec_t{};
    spec->rampType = RAMP_PMI;
    const std::string stem = file->substr(0, file->find('.') + 2);
    std::snprintf(spec->fileName, sizeof spec->fileName, "%s*", stem.c_str());
    spec->cameraRate = h.cameraRate;
    spec->fringesPerFrame = h.fringesPerFrame;
    return 0;
}

// A PMI ramp of nb buckets for the demo's Dunlin board and camera.
Ramp make_ramp(int32_t nb)
{
    Ramp r;
    rr_ramp_hdr_t &h = r.h;
    h.magicNumber = RR_MAGIC;
    h.rampType = RAMP_PMI;
    h.pztID = DEMO_SERIAL;
    h.cameraRate = static_cast<float>(CAMERA_RATE);
    h.grabSkip = 0;
    h.cameraPClock = static_cast<float>(PIXEL_CLOCK);
    h.cameraHPeriod = LINE_PERIOD;
    h.cameraVPeriod = FRAME_PERIOD;
    h.cameraInterlace = 0;
    h.instrBdType = DUNLIN_BOARD;
    h.nBuckets = nb;
    h.rampMux = 0;
    h.rampTriple[0] = h.rampTriple[1] = h.rampTriple[2] = 1.0f;
    const int32_t lines = FRAME_PERIOD / 2;
    const bool eighth = nb == 11 || nb == 13;
    const int32_t lp = (eighth ? 8 : 4) * lines;  // points per 360 degrees
    h.polar = eighth ? 'P' : 'p';
    h.fringesPerFrame = eighth ? 0.125f : 0.25f;

    // One point per camera line; the board's timer gives the nearest rate below.
    h.sampleClkFreq = static_cast<float>(PIXEL_CLOCK / LINE_PERIOD * 1000.0);
    h.updateRate = static_cast<int32_t>(10000.0f / h.sampleClkFreq);
    const double ratio = static_cast<double>(10000 / h.updateRate) / h.sampleClkFreq;
    const double rh = ratio * lines;
    h.rampUp = static_cast<int32_t>(2.5 * rh);
    h.rampStart = static_cast<int32_t>(0.5 * rh) - 50;
    h.rampEnd = static_cast<int32_t>(rh) - 50;
    h.rampLinear = static_cast<int32_t>(rh * (h.grabSkip + 1) * (nb + 1) + 50);
    h.trigStartAddr = static_cast<int32_t>((h.rampUp + h.rampStart) + rh * (h.grabSkip + 1));
    h.trigEndAddr = h.rampUp + h.rampStart + h.rampLinear - 50;
    h.scanLen = static_cast<float>(0.75 * WAVELENGTH);
    h.nPoints = h.rampUp + h.rampStart + h.rampLinear + h.rampEnd + 6;

    // The linear part falls 360 degrees per lp points; the transitions bend into and out of it.
    const int32_t U = h.rampUp, S = h.rampStart, Ln = h.rampLinear, E = h.rampEnd;
    double c1 = -360.0 / lp;
    const double span = -c1 * Ln;
    double a = c1 / (2.0 * S);
    double b = c1 / (2.0 * E);
    const double total = span - a * S * S - b * E * E;
    const double scale = DUNLIN_TOP / total;
    const int32_t u1 = U / 3, u3 = U / 3, u2 = U - u1 - u3;
    double v = 2.0 * total / (2.0 * u2 + u1 + u3);
    v *= scale;
    a *= scale;
    b *= scale;
    c1 *= scale;
    r.step_per_frame = -c1 * rh * (h.grabSkip + 1);

    double acc = 0.0;
    auto put = [&] { r.points.push_back(static_cast<uint16_t>(acc + 0.5)); };
    for (int32_t i = 0; i < u1; ++i, put())
        acc += (v / u1) * (i + 0.5);
    for (int32_t i = 0; i < u2; ++i, put())
        acc += v;
    for (int32_t i = u3 - 1; i >= 0; --i, put())
        acc += (v / u3) * (i + 0.5);
    if (r.points.back() != DUNLIN_TOP)
        std::fprintf(stderr, "make_demo_ramps: peak %d should be %d\n", r.points.back(), DUNLIN_TOP);
    for (int32_t i = 0; i < S; ++i, put())
        acc += 2.0 * a * (i + 0.5);
    for (int32_t i = 0; i < Ln; ++i, put())
        acc += c1;
    for (int32_t i = -E; i <= 0; ++i, put())
        acc -= 2.0 * b * (i + 0.5);
    if (r.points.back() != 0)
        std::fprintf(stderr, "make_demo_ramps: end %d should be zero\n", r.points.back());
    r.points.insert(r.points.end(), 5, 0);
    r.points[h.trigStartAddr] |= DUNLIN_TRIGGER;
    return r;
}

// The serial-board demos (demo/scenarios/vovegp, hvt, lmw, wshvt, tru): PMI ramps made by the
// library's generator for each demo's board and serial number, on the same 30 Hz camera, named as the
// configuration's "p5c30.p*" lines expect. The default gain makes a quarter fringe per camera frame
// (an eighth for 11 and 13 buckets) as the board plays the points on its own clock, at the demos' PZT
// gain. The TRU board's clock plays a 7-bucket ramp too slowly for the generator at 30 Hz: the TRU demo
// has its own configuration file without it.
struct SerialDemo {
    const char *name;
    int32_t board;
    int32_t serial;
    double wavelength_um;
    int32_t buckets[4];   // 0: none
    const char *config;   // its own configuration file, or null for rampcfg.txt
};

constexpr SerialDemo kSerialDemos[] = {
    {"vovegp", IB_VOVE, 4712, 0.6328, {5, 7, 11, 13}, nullptr},
    {"hvt", IB_HVT, 2024, 0.6328, {5, 7, 11, 13}, nullptr},
    {"lmw", IB_HVT, 2025, 0.6328, {5, 7, 11, 13}, nullptr},
    {"wshvt", IB_HVT, 2026, 0.6328, {5, 7, 11, 13}, nullptr},
    {"tru", IB_TRU, 12345, 0.67, {5, 11, 13, 0}, "trucfg.txt"},
};
constexpr double SERIAL_PZT_NM_PER_COUNT = 0.0636;  // the scenarios' [pzt] gain
constexpr double SERIAL_PZT_COUNTS = 16383.0;       // the displacement scale that gain is given in
constexpr double SERIAL_GAIN_SCALE = 4095.0;        // a ramp gain of 4095 plays the points at full size

// The time a board plays one point at its update rate, in microseconds: its family's clock.
double serial_point_us(int32_t board, int32_t update_rate)
{
    switch (board) {
    case IB_VOVE:   // a 4 MHz timer counting up to 65536
        return (65536.0 - update_rate) / 4.0;
    case IB_HVT:    // every (rate + 1)th camera line
        return (update_rate + 1.0) * LINE_PERIOD / PIXEL_CLOCK;
    default:        // TRU: a 23.97 kHz clock divided by the rate
        return update_rate * 1000.0 / 23.97;
    }
}

// One ramp of a serial demo, its default gain set; 0 or 1 after its message.
int write_serial_ramp(const std::string &folder, const SerialDemo &d, int32_t nb, rr_ramp_spec_t *spec)
{
    sysInfo si{};
    si.instrBdType = d.board;
    si.systemSerial = d.serial;
    si.cameraType = CAMERA_XC77CE;
    si.cameraRate = CAMERA_RATE;
    si.cameraPClock = PIXEL_CLOCK;
    si.cameraHPeriod = LINE_PERIOD;
    si.cameraVPeriod = FRAME_PERIOD;
    si.wavelen[0].mean = d.wavelength_um;
    rr_ramp_hdr_t h{};
    h.nBuckets = nb;
    h.rampTriple[0] = h.rampTriple[1] = h.rampTriple[2] = 1.0f;   // the gain goes whole to each PZT
    uint16_t *points = nullptr;
    if (rr_gen_pmi_ramp(&si, &h, &points) != 0) {
        u_free_hook(points);
        std::fprintf(stderr, "make_demo_ramps: cannot generate the %d-bucket ramp of %s\n", nb, d.name);
        return 1;
    }
    // The linear part's fall per point, away from its ends, as the board's DAC sees it.
    const int32_t top = rr_gen_top_value(&si);
    const int32_t first = h.rampUp + h.rampStart + 10, last = h.rampUp + h.rampStart + h.rampLinear - 10;
    const double per_point = double((points[first] & top) - (points[last] & top)) / (last - first) / top;
    const double per_frame = per_point * (1e6 / CAMERA_RATE) / serial_point_us(d.board, h.updateRate);
    const double step_nm = d.wavelength_um * 1000.0 * h.fringesPerFrame / 2.0;
    const double gain = step_nm / (SERIAL_PZT_NM_PER_COUNT * SERIAL_PZT_COUNTS * per_frame) * SERIAL_GAIN_SCALE;
    h.rampGainDflt = static_cast<int32_t>(std::floor(gain + 0.5));
    std::string file;
    const int status = write_listed_ramp(folder, h, points, spec, &file);
    u_free_hook(points);
    if (status != 0)
        return 1;
    std::printf("%-16s %2d buckets  gain %4d  (%s)\n", file.c_str(), nb, h.rampGainDflt, d.name);
    return 0;
}

int write_serial_ramps(const std::string &folder)
{
    for (const SerialDemo &d : kSerialDemos) {
        std::vector<rr_ramp_spec_t> specs;
        for (int32_t nb : d.buckets) {
            if (nb == 0)
                continue;
            rr_ramp_spec_t spec{};
            if (write_serial_ramp(folder, d, nb, &spec) != 0)
                return 1;
            specs.push_back(spec);
        }
        if (d.config == nullptr)
            continue;
        const std::string path = folder + "/" + d.config;
        if (rr_write_ramp_config(path.c_str(), specs.data(), static_cast<int32_t>(specs.size())) != 0) {
            std::fprintf(stderr, "make_demo_ramps: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// The CAN demos (demo/kq700p.cal, hvtcan.cal, rdxcan.cal, wshvtcan.cal, serial number 3025): the same
// PMI ramps for the PZT node behind the CAN bridge, which plays one point per camera line at the
// header's sample rate and takes its trigger point from the header, not from a flag in the points.
// They are listed in their own configuration file, canrampcfg.txt.
constexpr int32_t CAN_DEMO_SERIAL = 3025;
constexpr int32_t CAN_BOARD = 8;

int32_t write_can_ramps(const std::string &folder)
{
    std::vector<rr_ramp_spec_t> specs;
    for (int32_t nb : {5, 7, 11, 13}) {
        Ramp r = make_ramp(nb);
        const Ramp five = make_ramp(5);
        r.h.instrBdType = CAN_BOARD;
        r.h.pztID = CAN_DEMO_SERIAL;
        r.points[r.h.trigStartAddr] &= static_cast<uint16_t>(~DUNLIN_TRIGGER);
        const double gain = FIVE_BUCKET_GAIN * (r.h.fringesPerFrame / 0.25) * five.step_per_frame / r.step_per_frame;
        r.h.rampGainDflt = static_cast<int32_t>(std::floor(gain + 0.5));
        std::string file;
        rr_ramp_spec_t spec{};
        if (write_listed_ramp(folder, r.h, r.points.data(), &spec, &file) != 0)
            return 1;
        specs.push_back(spec);
        std::printf("%-16s %2d buckets  gain %4d  (CAN PZT node)\n", file.c_str(), r.h.nBuckets, r.h.rampGainDflt);
    }
    if (rr_write_ramp_config((folder + "/canrampcfg.txt").c_str(), specs.data(), static_cast<int32_t>(specs.size())) !=
        0) {
        std::fprintf(stderr, "make_demo_ramps: cannot write %s/canrampcfg.txt\n", folder.c_str());
        return 1;
    }
    return 0;
}

// ---- The PIFOC demos' ramps (demo/pifoc.cal on its VOVE board, demo/tfx.cal on its TFX board) ----
//
// Each system has a configuration file of its own (its calibration's Ramp Config). The scanning ramps
// play on the boards' 4 MHz point clock at 1 kHz: they rise smoothly from the ramp's offset to the start
// of the scan, hold, fall linearly through the offset (the camera is triggered through the fall) and
// return to the offset. The PIFOC moves 100 um over the DAC's 65536 counts, as the demo scenarios say.
constexpr int32_t PIFOC_VOVE_ID = 31415;   // demo/pifoc.cal's Pifoc id
constexpr int32_t PIFOC_VOVE_SERIAL = 4713; // its system serial: the PZT id of its PMI ramp
constexpr int32_t PIFOC_TFX_ID = 777;      // demo/tfx.cal's Pifoc id
constexpr double PIFOC_COUNTS_PER_UM = 65536.0 / 100.0;
constexpr double PIFOC_KHZ = 1.0;          // 4000 / (65536 - updateRate)
constexpr int32_t PIFOC_UPDATE_RATE = 65536 - 4000;
constexpr int32_t PIFOC_BIPOLAR_OFFSET = 34000;
constexpr int32_t PIFOC_UNIPOLAR_OFFSET = 30000;
// The compensated ramp's readings at generation: the leakage and the mid-scan reading, 2000000 counts
// apart, which the demo boards' compensation gives at gain 1.
constexpr int32_t PIFOC_COMP_LEAKAGE = -1000000;
constexpr int32_t PIFOC_COMP_MID = 1000000;

struct PifocRamp {
    const char *what;
    int32_t board;
    int32_t id;
    char polar;
    int32_t offset;
    float scan_um;
    float slope_nm;     // per camera frame
    bool compensated;
};

// A smooth step of n points from a to b (a half cosine).
void smooth(std::vector<uint16_t> &points, double a, double b, int32_t n)
{
    for (int32_t i = 1; i <= n; ++i)
        points.push_back(static_cast<uint16_t>(a + (b - a) * (1.0 - std::cos(M_PI * i / n)) / 2.0 + 0.5));
}

Ramp make_pifoc_ramp(const PifocRamp &spec)
{
    Ramp r;
    rr_ramp_hdr_t &h = r.h;
    h.magicNumber = RR_MAGIC;
    h.rampType = RAMP_SWLI;
    h.pztID = spec.id;
    h.instrBdType = spec.board;
    h.cameraRate = static_cast<float>(CAMERA_RATE);
    h.grabSkip = 0;
    h.cameraPClock = static_cast<float>(PIXEL_CLOCK);
    h.cameraHPeriod = LINE_PERIOD;
    h.cameraVPeriod = FRAME_PERIOD;
    h.sampleClkFreq = static_cast<float>(PIFOC_KHZ);
    h.updateRate = PIFOC_UPDATE_RATE;
    h.scanLen = spec.scan_um;
    h.rampSlope = spec.slope_nm;
    h.fringesPerFrame = 0.25f;   // 81 nm a frame: a quarter fringe of the demos' light
    h.polar = spec.polar;
    h.offset = spec.offset;
    h.scanCal = 1.0f;
    h.rampTriple[0] = h.rampTriple[1] = h.rampTriple[2] = 1.0f;
    const double frames = spec.scan_um * 1000.0 / spec.slope_nm;
    h.nBuckets = static_cast<int32_t>(frames + 0.5);
    if (spec.compensated) {
        h.compGain = 2;
        h.compFilter = 625;
        h.leakage = PIFOC_COMP_LEAKAGE;
        h.adcMid = PIFOC_COMP_MID;
        h.adcFirst = h.adcMin = PIFOC_COMP_LEAKAGE + 40000;
        h.adcLast = h.adcMax = PIFOC_COMP_MID + 960000;
    }
    const double half = spec.scan_um * PIFOC_COUNTS_PER_UM / 2.0;
    const double top = spec.offset + half, bottom = spec.offset - half;
    const int32_t points_per_frame = static_cast<int32_t>(PIFOC_KHZ * 1000.0 / CAMERA_RATE + 0.5);
    const int32_t fall = static_cast<int32_t>(frames * points_per_frame + 0.5);
    std::vector<uint16_t> &p = r.points;
    p.push_back(static_cast<uint16_t>(spec.offset));
    smooth(p, spec.offset, top, 300);
    p.insert(p.end(), 200, static_cast<uint16_t>(top + 0.5));
    h.rampUp = 301;
    h.rampStart = 200;
    h.trigStartAddr = static_cast<int32_t>(p.size());
    for (int32_t i = 1; i <= fall; ++i)
        p.push_back(static_cast<uint16_t>(top - (top - bottom) * i / fall + 0.5));
    h.rampLinear = fall;
    h.trigEndAddr = static_cast<int32_t>(p.size()) - 1;
    smooth(p, bottom, spec.offset, 300);
    h.rampEnd = 300;
    p.insert(p.end(), 5, static_cast<uint16_t>(spec.offset));
    h.nPoints = static_cast<int32_t>(p.size());
    return r;
}

// The VOVE board's 5-bucket PMI ramp for its PZT: 100 points a frame on the 3 kHz point clock, a quarter
// fringe a frame at gain 2048 with the demo PZT (9948 counts a frame).
Ramp make_vove_pmi_ramp()
{
    Ramp r;
    rr_ramp_hdr_t &h = r.h;
    h.magicNumber = RR_MAGIC;
    h.rampType = RAMP_PMI;
    h.pztID = PIFOC_VOVE_SERIAL;
    h.instrBdType = 1;   // VOVE
    h.cameraRate = static_cast<float>(CAMERA_RATE);
    h.cameraPClock = static_cast<float>(PIXEL_CLOCK);
    h.cameraHPeriod = LINE_PERIOD;
    h.cameraVPeriod = FRAME_PERIOD;
    h.sampleClkFreq = 3.0f;
    h.updateRate = 65536 - 1333;
    h.nBuckets = 5;
    h.polar = 'p';
    h.fringesPerFrame = 0.25f;
    h.rampGainDflt = FIVE_BUCKET_GAIN;
    h.rampTriple[0] = h.rampTriple[1] = h.rampTriple[2] = 1.0f;
    h.scanLen = static_cast<float>(0.75 * WAVELENGTH);
    const int32_t frame = 100;
    const double step = 9948.0, top = 62000.0;
    std::vector<uint16_t> &p = r.points;
    p.push_back(0);
    smooth(p, 0.0, top, frame);
    p.insert(p.end(), frame / 2, static_cast<uint16_t>(top));
    h.rampUp = frame + 1;
    h.rampStart = frame / 2;
    h.trigStartAddr = static_cast<int32_t>(p.size());
    const int32_t fall = frame * (h.nBuckets + 1);
    for (int32_t i = 1; i <= fall; ++i)
        p.push_back(static_cast<uint16_t>(top - step * i / frame + 0.5));
    h.rampLinear = fall;
    h.trigEndAddr = static_cast<int32_t>(p.size()) - 1;
    smooth(p, top - step * (h.nBuckets + 1), 0.0, frame);
    h.rampEnd = frame;
    p.insert(p.end(), 5, 0);
    h.nPoints = static_cast<int32_t>(p.size());
    return r;
}

// Writes the ramps of one PIFOC system and its configuration file.
bool write_pifoc_system(const std::string &folder, const char *config, std::vector<Ramp> ramps)
{
    std::vector<rr_ramp_spec_t> specs;
    for (Ramp &r : ramps) {
        std::string file;
        rr_ramp_spec_t s{};
        if (write_listed_ramp(folder, r.h, r.points.data(), &s, &file) != 0)
            return false;
        s.rampType = r.h.rampType == RAMP_SWLI ? RAMP_SWLI : RAMP_PMI;
        s.scanLen = r.h.rampType == RAMP_SWLI ? r.h.scanLen : 0.0f;
        s.cameraRate = r.h.cameraRate;
        s.fringesPerFrame = r.h.fringesPerFrame;
        s.rampSlope = r.h.rampSlope;
        s.scanCal = r.h.scanCal;
        specs.push_back(s);
        std::printf("%-20s %5d points  %s\n", file.c_str(), r.h.nPoints, config);
    }
    if (rr_write_ramp_config((folder + "/" + config).c_str(), specs.data(), static_cast<int32_t>(specs.size())) != 0) {
        std::fprintf(stderr, "make_demo_ramps: cannot write %s/%s\n", folder.c_str(), config);
        return false;
    }
    return true;
}

bool write_pifoc_ramps(const std::string &folder)
{
    const PifocRamp vove[] = {
        {"bipolar, compensated", 1, PIFOC_VOVE_ID, 'b', PIFOC_BIPOLAR_OFFSET, 10.2f, 81.0f, true},
        {"bipolar", 1, PIFOC_VOVE_ID, 'b', PIFOC_BIPOLAR_OFFSET, 25.0f, 81.0f, false},
        {"unipolar", 1, PIFOC_VOVE_ID, 'u', PIFOC_UNIPOLAR_OFFSET, 5.0f, 81.0f, false},
    };
    const PifocRamp tfx[] = {
        {"bipolar", 7, PIFOC_TFX_ID, 'b', PIFOC_BIPOLAR_OFFSET, 10.2f, 81.0f, false},
        {"unipolar", 7, PIFOC_TFX_ID, 'u', PIFOC_UNIPOLAR_OFFSET, 5.0f, 81.0f, false},
    };
    std::vector<Ramp> vove_ramps, tfx_ramps;
    for (const PifocRamp &spec : vove)
        vove_ramps.push_back(make_pifoc_ramp(spec));
    vove_ramps.push_back(make_vove_pmi_ramp());
    for (const PifocRamp &spec : tfx)
        tfx_ramps.push_back(make_pifoc_ramp(spec));
    return write_pifoc_system(folder, "pifoccfg.txt", vove_ramps) && write_pifoc_system(folder, "tfxcfg.txt", tfx_ramps);
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : "demo/ramps";
    const int32_t buckets[] = {5, 7, 11, 13};
    std::vector<Ramp> ramps;
    for (int32_t nb : buckets)
        ramps.push_back(make_ramp(nb));

    // A quarter fringe per frame (an eighth for 11 and 13 buckets) at the PZT gain that gives a
    // quarter fringe at gain 2048 with 5 buckets.
    const double five_step = ramps[0].step_per_frame;
    std::vector<rr_ramp_spec_t> specs;
    for (Ramp &r : ramps) {
        const double fringes = r.h.fringesPerFrame;
        const double gain = FIVE_BUCKET_GAIN * (fringes / 0.25) * five_step / r.step_per_frame;
        r.h.rampGainDflt = static_cast<int32_t>(std::floor(gain + 0.5));
        std::string file;
        rr_ramp_spec_t spec{};
        if (write_listed_ramp(folder, r.h, r.points.data(), &spec, &file) != 0)
            return 1;
        specs.push_back(spec);
        std::printf("%-16s %2d buckets  gain %4d  %7.1f counts per frame at that gain\n", file.c_str(), r.h.nBuckets,
                    r.h.rampGainDflt, r.step_per_frame * r.h.rampGainDflt / 4095.0);
    }
    if (rr_write_ramp_config((folder + "/rampcfg.txt").c_str(), specs.data(), static_cast<int32_t>(specs.size())) != 0) {
        std::fprintf(stderr, "make_demo_ramps: cannot write %s/rampcfg.txt\n", folder.c_str());
        return 1;
    }
    if (write_can_ramps(folder) != 0)
        return 1;
    const double counts_per_quarter = five_step * FIVE_BUCKET_GAIN / 4095.0;
    std::printf("PZT gain: %.6g nm per DAC count (a quarter fringe, %.4g nm at %.4g um, is %.1f counts)\n",
                WAVELENGTH * 1e9 / 8.0 / counts_per_quarter, WAVELENGTH * 1e9 / 8.0, WAVELENGTH * 1e6,
                counts_per_quarter);
    // The board plays the points a little faster than the generator's whole-kilohertz rate assumes:
    // a camera frame holds more of them than a frame of the ramp.
    const rr_ramp_hdr_t &five = ramps[0].h;
    const double ramp_frame_points = five.cameraVPeriod / 2 * (10000 / five.updateRate) / five.sampleClkFreq;
    const double camera_frame_points = 1e6 / CAMERA_RATE / (five.updateRate * BOARD_TICK_US);
    const double counts_per_camera_frame = counts_per_quarter * camera_frame_points / ramp_frame_points;
    std::printf("On the board: %.1f counts per camera frame, a quarter fringe at %.6g nm per DAC count\n",
                counts_per_camera_frame, WAVELENGTH * 1e9 / 8.0 / counts_per_camera_frame);
    if (write_serial_ramps(folder) != 0)
        return 1;
    if (!write_pifoc_ramps(folder))
        return 1;
    return 0;
}
