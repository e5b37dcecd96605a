// The half-step phase offset between the two fields of an interlaced camera, removed from a phase map:
// the rows of odd frame row number are shifted by half a frame's phase step.
#include "instrument/ramps/rr_interlace.h"

#include <cmath>

#include "analysis/phase_calc.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/ramps/ramp_records.h"

int32_t rr_remove_interlace(mt_matrix_t *map, const rr_ramp_hdr_t *rh, int32_t phase_res)
{
    if (map == nullptr || rh == nullptr)
        return ERR_INVALID_PARAM;
    if (!(rh->fringesPerFrame > 0.0f)) {
        u_print_hook("rr_remove_interlace: invalid fringesPerFrame %g\n", static_cast<double>(rh->fringesPerFrame));
        return ERR_PARAM_OUT_OF_RANGE;
    }
    // A negative grab skip would divide by zero or turn the shift round.
    if (rh->grabSkip < 0) {
        u_print_hook("rr_remove_interlace: invalid grabSkip %d\n", rh->grabSkip);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    const int64_t k = ph_phase_period(phase_res);
    const double half_step = static_cast<double>(k) * rh->fringesPerFrame / (2.0 * (int64_t(rh->grabSkip) + 1));
    const int64_t shift = static_cast<int64_t>(std::round(half_step));   // half away from zero
    const Window &w = map->window;
    if (map->matrix == nullptr || w.width <= 0 || w.height <= 0)
        return 0;
    auto *data = static_cast<int32_t *>(map->matrix);
    // Odd frame rows: map row 0 when the window starts on an odd row, else map row 1.
    for (int32_t row = (w.y & 1) ? 0 : 1; row < w.height; row += 2) {
        int32_t *v = data + static_cast<size_t>(row) * static_cast<size_t>(w.width);
        for (int32_t c = 0; c < w.width; ++c) {
            if (v[c] >= MT_MAP32_NODATA)
                continue;
            int64_t shifted = int64_t(v[c]) + shift;
            if (shifted > k)
                shifted -= k;
            v[c] = static_cast<int32_t>(shifted);
        }
    }
    return 0;
}
