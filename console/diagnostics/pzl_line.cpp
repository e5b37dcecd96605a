// Lines of the linearity diagnostic: one line of a bucket frame with its saturated samples repaired,
// and its normalisation by the mean and modulation maps.
#include <cstdint>

#include "console/diagnostics/pzl_process.h"
#include "core/hooks.h"
#include "core/matrix.h"

namespace {

constexpr uint16_t LAST_GOOD_RAW = 65534;

// Whether a map holds row `line` of a line `width` samples long at the same place as the frames.
bool map_has_row(const mt_matrix_t *m, int32_t line, int32_t width)
{
    return mt_has_data(m) && m->window.width == width && line < m->window.height;
}

}  // namespace

bool pzl_has_frames(const mt_matrix_t *m)
{
    return m != nullptr && m->n_frames >= 1 && mt_has_data(m, static_cast<uint64_t>(m->n_frames));
}

int32_t pzl_get_line(pzl_state_t *s, const mt_matrix_t *m, int32_t bucket, int32_t line, int16_t *out)
{
    if (!pzl_has_frames(m) || bucket < 0 || bucket >= m->n_frames) {
        u_print_hook("bucket number does not exist\n");
        return -1;
    }
    const Window &w = m->window;
    if (line < 0 || line >= w.height) {
        u_print_hook("window does not include line %d\n", line);
        return -1;
    }
    const int32_t n = w.width;
    const uint16_t *raw = static_cast<const uint16_t *>(m->matrix) +
                          (static_cast<int64_t>(bucket) * w.height + line) * n;
    int32_t zeroed = 0;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = static_cast<int16_t>(raw[i]);
        if (out[i] >= 0)
            continue;
        bool has_next = i + 1 < n;
        if (i == 0 && has_next && raw[1] <= LAST_GOOD_RAW)
            out[i] = static_cast<int16_t>(raw[1]);
        else if (i > 0 && i == n - 1 && out[i - 1] >= 0)
            out[i] = out[i - 1];
        else if (i > 0 && has_next && out[i - 1] >= 0 && raw[i + 1] <= LAST_GOOD_RAW)
            out[i] = static_cast<int16_t>((out[i - 1] + raw[i + 1]) / 2);
        else {
            out[i] = 0;
            ++zeroed;
        }
    }
    if (s->pzlNormalize && pzl_normalize(&s->p, line, out, n) != 0)
        return -1;
    return zeroed;
}

int32_t pzl_normalize(pzl_params_t *p, int32_t line, int16_t *samples, int32_t width)
{
    // A map of another window has no row for this line: it counts as holding no data.
    if (!map_has_row(p->mean, line, width)) {
        u_print_hook("Normalize failed, no mean data\n");
        return 1;
    }
    if (!map_has_row(p->mod, line, width)) {
        u_print_hook("Normalize failed, no mod data\n");
        return 1;
    }
    const int32_t threshold = p->range / 50;
    const int32_t *mean = static_cast<const int32_t *>(p->mean->matrix) + static_cast<int64_t>(line) * width;
    const int32_t *mod = static_cast<const int32_t *>(p->mod->matrix) + static_cast<int64_t>(line) * width;
    for (int32_t i = 0; i < width; ++i) {
        int32_t v = samples[i], m = mean[i], d = mod[i];
        if (d >= threshold && d != 0 && m != MT_MAP32_NODATA && v >= 0) {
            // Signed 32-bit arithmetic as the maps hold it, wrapped rather than overflowing.
            auto scaled = static_cast<int32_t>(static_cast<uint32_t>((static_cast<int64_t>(v) - (m >> 2)) * 16384));
            samples[i] = static_cast<int16_t>(scaled / d);
        } else {
            samples[i] = 0;
        }
    }
    return 0;
}
