// The substitute's frames: output geometry, exposure and gain from the parameters, and the
// world's render of a window of a frame.
#include "sim/zuvov/zv_frames.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "sim/link/sl_world.h"
#include "sim/zuvov/zv_state.h"

namespace {

// A part of [0, 1]: a fraction that is not a number counts as none.
double fraction(double v)
{
    return v > 1.0 ? 1.0 : v > 0.0 ? v : 0.0;
}

}  // namespace

void zv_output_size(const zv_state_t &s, int32_t *w, int32_t *h)
{
    const zv_mode_t *m = zv_mode_of(s, s.mode);
    if (m == nullptr) {
        *w = *h = 0;
        return;
    }
    double fx = zv_param(s, "X DATA SCALE", m->scale), fy = zv_param(s, "Y DATA SCALE", m->scale);
    *w = int32_t(double(m->width) / (fx >= 1.0 ? fx : 1.0));
    *h = int32_t(double(m->height) / (fy >= 1.0 ? fy : 1.0));
    *w = *w < 1 ? 1 : *w;
    *h = *h < 1 ? 1 : *h;
}

zv_frame_job_t zv_frame_job(const zv_state_t &s, int64_t start_us)
{
    zv_frame_job_t job;
    const zv_mode_t *m = zv_mode_of(s, s.mode);
    zv_output_size(s, &job.grid_w, &job.grid_h);
    job.bits = m != nullptr ? m->bits : 8;
    double period = s.acq.period_us > 0 ? s.acq.period_us : 1e6 / (m != nullptr ? m->rate : 30.0);
    // The exposure: the manual shutter against its full value, the integration period against the
    // frame period, each at most the whole period.
    double part = fraction(zv_param(s, "MAN SHUTTER", s.camera.shutter_full) / s.camera.shutter_full);
    if (s.params.count("INTEGRATION PERIOD"))
        part *= fraction(zv_param(s, "INTEGRATION PERIOD", 0.0) * 1000.0 / period);
    double gain_db = zv_param(s, "CHAB_GAIN", 0.0);
    job.start_us = start_us;
    job.exposure_us = int64_t(std::llround(part * period));
    job.light_scale = part * std::pow(10.0, gain_db / 20.0);
    double number = std::floor(double(start_us) / period + 0.5);
    job.number = number > 0 ? uint64_t(number) : 0;
    if (m != nullptr && s.camera.row_timing) {
        const int32_t lines = zv_frame_lines(*m);
        job.line_us = period / lines;
        job.rows_per_grid = double(m->height) / double(job.grid_h);
        job.interlaced = s.camera.interlaced;
        job.field_us = job.line_us * double(lines / 2);
    }
    return job;
}

int64_t zv_row_offset_us(const zv_frame_job_t &job, int32_t grid_row)
{
    if (job.line_us <= 0.0)
        return 0;
    const int64_t row = int64_t(std::floor(double(grid_row) * job.rows_per_grid));
    if (!job.interlaced)
        return int64_t(std::llround(double(row) * job.line_us));
    return int64_t(std::llround(double(row % 2) * job.field_us + double(row / 2) * job.line_us));
}

namespace {

// Renders a window that lies inside the grid: in one piece, or with row timing row by row, each
// row at its own exposure time.
bool render_inside(const SlWorld *world, const zv_frame_job_t &job, void *out, int32_t x, int32_t y, int32_t w,
                   int32_t h)
{
    if (job.line_us <= 0.0)
        return world->render_window(out, job.grid_w, job.grid_h, x, y, w, h, job.bits, job.start_us, job.exposure_us,
                                    job.light_scale, job.number) == SIM_OK;
    const size_t row_bytes = size_t(w) * size_t(job.bits > 8 ? 2 : 1);
    for (int32_t r = 0; r < h; ++r) {
        uint8_t *dest = static_cast<uint8_t *>(out) + size_t(r) * row_bytes;
        if (world->render_window(dest, job.grid_w, job.grid_h, x, y + r, w, 1, job.bits,
                                 job.start_us + zv_row_offset_us(job, y + r), job.exposure_us, job.light_scale,
                                 job.number) != SIM_OK)
            return false;
    }
    return true;
}

}  // namespace

bool zv_frame_write(const zv_frame_job_t &job, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t *dest)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return false;
    const int bytes = job.bits > 8 ? 2 : 1;
    // The part of the window inside the frame; past its edges the pixels stay 0.
    int64_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    int64_t x1 = int64_t(x) + w < job.grid_w ? int64_t(x) + w : job.grid_w;
    int64_t y1 = int64_t(y) + h < job.grid_h ? int64_t(y) + h : job.grid_h;
    if (x1 <= x0 || y1 <= y0) {
        std::memset(dest, 0, size_t(w) * size_t(h) * size_t(bytes));
        return true;
    }
    int32_t iw = int32_t(x1 - x0), ih = int32_t(y1 - y0);
    if (iw == w && ih == h && (bytes == 1 || std::endian::native == std::endian::little))
        return render_inside(world, job, dest, x, y, w, h);
    std::memset(dest, 0, size_t(w) * size_t(h) * size_t(bytes));
    std::vector<uint8_t> part(size_t(iw) * size_t(ih) * size_t(bytes));
    if (!render_inside(world, job, part.data(), int32_t(x0), int32_t(y0), iw, ih))
        return false;
    for (int32_t r = 0; r < ih; ++r) {
        uint8_t *out = dest + (size_t(y0 - y + r) * size_t(w) + size_t(x0 - x)) * size_t(bytes);
        const uint8_t *in = part.data() + size_t(r) * size_t(iw) * size_t(bytes);
        if (bytes == 1) {
            std::memcpy(out, in, size_t(iw));
            continue;
        }
        // Two bytes per pixel, low byte first, whatever the host's order.
        for (int32_t c = 0; c < iw; ++c) {
            uint16_t v;
            std::memcpy(&v, in + 2 * size_t(c), 2);
            out[2 * size_t(c)] = uint8_t(v & 0xFF);
            out[2 * size_t(c) + 1] = uint8_t(v >> 8);
        }
    }
    return true;
}

bool zv_frame_whole(const zv_frame_job_t &job, std::vector<uint16_t> *out)
{
    const SlWorld *world = sl_world();
    if (world == nullptr || job.grid_w < 1 || job.grid_h < 1)
        return false;
    size_t n = size_t(job.grid_w) * size_t(job.grid_h);
    out->resize(n);
    if (job.bits > 8)
        return render_inside(world, job, out->data(), 0, 0, job.grid_w, job.grid_h);
    std::vector<uint8_t> bytes(n);
    if (!render_inside(world, job, bytes.data(), 0, 0, job.grid_w, job.grid_h))
        return false;
    for (size_t i = 0; i < n; ++i)
        (*out)[i] = bytes[i];
    return true;
}
