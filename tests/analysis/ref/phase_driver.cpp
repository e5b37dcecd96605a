// Test driver for the independent reference check: reads inputs written by the reference script, runs our phase
// analysis on them and writes the results back (little-endian raw values).
//
// usage: phase_driver CMD INPUT OUTPUT [CMD INPUT OUTPUT ...], CMD one of phase, sfactor, calvert, fit, stats.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/map_stats.h"
#include "analysis/phase_calc.h"
#include "analysis/phase_step.h"
#include "analysis/surface_fit.h"
#include "core/framebuf.h"
#include "core/matrix.h"

namespace {

// Runs one analysis for each CMD INPUT OUTPUT triple: run_one loads the input into a Reader, picks
// the run_ function by name and saves the Writer's bytes once that function succeeds. Values are
// raw and unpadded in host byte order, so the sequence of get and put calls is the file format and
// has to agree with the reference script. A short input does not stop the reading; it clears ok
// and yields zeros, and ok is tested after the bulk data. The first triple that fails ends the
// program.
struct Reader {
    std::vector<unsigned char> data;
    size_t at = 0;
    // Nothing sets this back to true, so one test after a run of reads covers them all.
    bool ok = true;
    template <typename T>
    T get()
    {
        T v{};
        if (at + sizeof v > data.size()) {
            ok = false;
            return v;
        }
        // memcpy because the read position need not be aligned for T.
        std::memcpy(&v, data.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    template <typename T>
    void get_n(T *out, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = get<T>();
    }
};

struct Writer {
    std::vector<unsigned char> data;
    // The size of T decides how many bytes go out, so callers name the type, as in put<int32_t>,
    // wherever the field width matters.
    template <typename T>
    void put(T v)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(&v);
        data.insert(data.end(), p, p + sizeof v);
    }
    template <typename T>
    void put_n(const T *v, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            put(v[i]);
    }
};

bool read_file(const char *path, Reader *r)
{
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        r->data.insert(r->data.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool write_file(const char *path, const Writer &w)
{
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(w.data.data(), 1, w.data.size(), f) == w.data.size();
    // fclose runs first so that the file is closed even after a short write; its own result counts
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// The file holds x, y, width and height as four int32 values, 16 bytes, which are narrowed to the
// int16_t members.
Window read_window(Reader &r)
{
    Window w;
    w.x = static_cast<int16_t>(r.get<int32_t>());
    w.y = static_cast<int16_t>(r.get<int32_t>());
    w.width = static_cast<int16_t>(r.get<int32_t>());
    w.height = static_cast<int16_t>(r.get<int32_t>());
    return w;
}

// n frames of w x h values, then the options.
bool run_phase(Reader &r, Writer &out)
{
    // In the file the count, the window and the four options all come before the pixel values.
    const int32_t n = r.get<int32_t>();
    const Window win = read_window(r);
    const int32_t full_scale = r.get<int32_t>();
    const int32_t min_mod = r.get<int32_t>();
    const int32_t res = r.get<int32_t>();
    const int32_t want_mod = r.get<int32_t>();
    mt_matrix_t in, ph, mod;
    mt_init_intens(&in);
    mt_init_map32(&ph);
    mt_init_map32(&mod);
    if (mt_resize_intens(&in, &win, static_cast<int16_t>(n), 0) != 0 || mt_resize_map32(&ph, &win, 0) != 0 ||
        mt_resize_map32(&mod, &win, 0) != 0)
        return false;
    in.max_value = static_cast<uint16_t>(full_scale);
    const size_t pixels = static_cast<size_t>(win.width) * win.height;
    // Frames lie one after another in the matrix, so a single read of pixels * n values fills them
    // all.
    r.get_n(static_cast<uint16_t *>(in.matrix), pixels * n);
    if (!r.ok)
        return false;
    // The modulation map is passed and written only on request, so the output length depends on
    // want_mod: a 10 x 5 window gives 4 + 200 bytes without it and 4 + 400 with it. The status
    // goes first and the maps follow whatever its value.
    const int st = ph_calc_phase(&in, &ph, want_mod ? &mod : nullptr, min_mod, res);
    out.put<int32_t>(st);
    out.put_n(static_cast<const int32_t *>(ph.matrix), pixels);
    if (want_mod)
        out.put_n(static_cast<const int32_t *>(mod.matrix), pixels);
    mt_free_intens(&in);
    mt_free_map32(&ph);
    mt_free_map32(&mod);
    return true;
}

// A frame buffer of n frames (8- or 16-bit pixels), measured at one step.
bool run_sfactor(Reader &r, Writer &out)
{
    const int32_t n = r.get<int32_t>();
    const Window win = read_window(r);
    const int32_t elem_size = r.get<int32_t>();
    const int32_t elem_res = r.get<int32_t>();
    const int32_t step = r.get<int32_t>();
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    if (mt_alloc_frame_buf(&fb, &win, n, elem_size, elem_res) != 0)
        return false;
    for (int32_t k = 0; k < n; ++k) {
        uint8_t *frame = mt_fb_frame(&fb, k);
        for (int32_t y = 0; y < win.height; ++y) {
            // The stored area can be larger than the window, so the row is found from the stored
            // origin and stride. With a window at (3, 4), storage at (0, 4) 16 wide and 2-byte
            // pixels, row 1 starts (1 * 16 + 3) * 2 = 38 bytes into the frame.
            uint8_t *row = frame + (static_cast<size_t>(y + win.y - fb.stored.y) * fb.stored.width +
                                    (win.x - fb.stored.x)) * elem_size;
            for (int32_t x = 0; x < win.width; ++x) {
                // The input has 16 bits per pixel even for an 8-bit buffer, which keeps just the
                // low byte.
                const uint16_t v = r.get<uint16_t>();
                if (elem_size == 1)
                    row[x] = static_cast<uint8_t>(v);
                else
                    std::memcpy(row + 2 * x, &v, 2);
            }
        }
    }
    if (!r.ok)
        return false;
    out.put<int32_t>(ac_ramp_cal_phase_step(&fb, nullptr, step));
    mt_free_fb(&fb);
    return true;
}

// The frames are written out again after the map, so any change ph_calvert_map makes to them shows
// in the comparison.
bool run_calvert(Reader &r, Writer &out)
{
    const int32_t n = r.get<int32_t>();
    const Window win = read_window(r);
    const int32_t min_mod = r.get<int32_t>();
    mt_matrix_t in, map;
    mt_init_intens(&in);
    mt_init_map32(&map);
    if (mt_resize_intens(&in, &win, static_cast<int16_t>(n), 0) != 0 || mt_resize_map32(&map, &win, 0) != 0)
        return false;
    const size_t pixels = static_cast<size_t>(win.width) * win.height;
    r.get_n(static_cast<uint16_t *>(in.matrix), pixels * n);
    if (!r.ok)
        return false;
    out.put<int32_t>(ph_calvert_map(&in, min_mod, &map));
    out.put_n(static_cast<const int32_t *>(map.matrix), pixels);
    out.put_n(static_cast<const uint16_t *>(in.matrix), pixels * n);
    mt_free_intens(&in);
    mt_free_map32(&map);
    return true;
}

// Initialises the map itself, so callers pass a bare struct, and after a true result they have to
// free it.
bool read_map(Reader &r, mt_matrix_t *map)
{
    const Window win = read_window(r);
    mt_init_map32(map);
    if (mt_resize_map32(map, &win, 0) != 0)
        return false;
    r.get_n(static_cast<int32_t *>(map->matrix), static_cast<size_t>(win.width) * win.height);
    return r.ok;
}

bool run_fit(Reader &r, Writer &out)
{
    mt_matrix_t map;
    if (!read_map(r, &map))
        return false;
    const Window fw = read_window(r);
    const int32_t type = r.get<int32_t>();
    fit_terms_t fit;
    // A mean square root cannot be negative, so -1 in the output tells that the fit left rms
    // alone.
    double rms = -1;
    out.put<int32_t>(mt_fit_poly_surf(&map, &fw, type, &fit, &rms));
    // The last two entries are the rms kept in the record and the one returned through the
    // pointer, written side by side so both can be checked. With the status and three integers the
    // output is 4 + 72 + 12 = 88 bytes.
    const double values[] = {fit.offset, fit.x_coef, fit.y_coef, fit.x2y2_coef, fit.xy_coef,
                             fit.x2_coef, fit.y2_coef, fit.rms, rms};
    out.put_n(values, 9);
    out.put<int32_t>(fit.center_x);
    out.put<int32_t>(fit.center_y);
    out.put<int32_t>(fit.npoints);
    mt_free_map32(&map);
    return true;
}

bool run_stats(Reader &r, Writer &out)
{
    mt_matrix_t map;
    if (!read_map(r, &map))
        return false;
    const Window sw = read_window(r);
    pv_result_t pv;
    // The fields are packed: the status and three integers take 16 bytes, the mean 8 and the last
    // five integers 20, 44 in all, with no padding around the double.
    out.put<int32_t>(mt_map_stats(&map, &sw, &pv));
    out.put<int32_t>(pv.pv);
    out.put<int32_t>(pv.peak);
    out.put<int32_t>(pv.valley);
    out.put<double>(pv.mean);
    out.put<int32_t>(pv.peak_x);
    out.put<int32_t>(pv.peak_y);
    out.put<int32_t>(pv.valley_x);
    out.put<int32_t>(pv.valley_y);
    out.put<int32_t>(pv.npoints);
    mt_free_map32(&map);
    return true;
}

bool run_one(const char *cmd_text, const char *in_path, const char *out_path)
{
    Reader in;
    if (!read_file(in_path, &in)) {
        std::fprintf(stderr, "phase_driver: cannot read %s\n", in_path);
        return false;
    }
    Writer out;
    const std::string cmd = cmd_text;
    bool ok;
    if (cmd == "phase")
        ok = run_phase(in, out);
    else if (cmd == "sfactor")
        ok = run_sfactor(in, out);
    else if (cmd == "calvert")
        ok = run_calvert(in, out);
    else if (cmd == "fit")
        ok = run_fit(in, out);
    else if (cmd == "stats")
        ok = run_stats(in, out);
    else
        ok = false;
    // An unknown command ends here too. The output file is opened only after success, so a failed
    // analysis leaves an existing one untouched.
    if (!ok || !write_file(out_path, out)) {
        std::fprintf(stderr, "phase_driver: %s on %s failed\n", cmd.c_str(), in_path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    // The first test is needed because a call without arguments has (1 - 1) % 3 == 0 and would
    // pass the second.
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: phase_driver CMD INPUT OUTPUT [CMD INPUT OUTPUT ...]\n");
        return 2;
    }
    for (int i = 1; i < argc; i += 3)
        if (!run_one(argv[i], argv[i + 1], argv[i + 2]))
            return 1;
    return 0;
}
