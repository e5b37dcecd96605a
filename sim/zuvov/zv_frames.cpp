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
    return job;
}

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
        return world->render_window(dest, job.grid_w, job.grid_h, x, y, w, h, job.bits, job.start_us, job.exposure_us,
                                    job.light_scale, job.number) == SIM_OK;
    std::memset(dest, 0, size_t(w) * size_t(h) * size_t(bytes));
    std::vector<uint8_t> part(size_t(iw) * size_t(ih) * size_t(bytes));
    if (world->render_window(part.data(), job.grid_w, job.grid_h, int32_t(x0), int32_t(y0), iw, ih, job.bits,
                             job.start_us, job.exposure_us, job.light_scale, job.number) != SIM_OK)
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
        return world->render_window(out->data(), job.grid_w, job.grid_h, 0, 0, job.grid_w, job.grid_h, job.bits,
                                    job.start_us, job.exposure_us, job.light_scale, job.number) == SIM_OK;
    std::vector<uint8_t> bytes(n);
    if (world->render_window(bytes.data(), job.grid_w, job.grid_h, 0, 0, job.grid_w, job.grid_h, job.bits,
                             job.start_us, job.exposure_us, job.light_scale, job.number) != SIM_OK)
        return false;
    for (size_t i = 0; i < n; ++i)
        (*out)[i] = bytes[i];
    return true;
}
