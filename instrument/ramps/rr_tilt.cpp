// The phase plane a ramp, or an external scan, leaves in a phase map when the camera exposes its rows
// one after another: the phase moves on while the rows are read out.
#include "instrument/ramps/rr_gen.h"

#include <cstring>

#include "analysis/phase_calc.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_registry.h"

namespace {

// Cameras that expose their rows one after another.
bool rows_exposed_in_turn(int32_t camera_type)
{
    switch (camera_type) {
    case 3: case 4: case 5: case 10: case 11: case 16: return true;
    default: return false;
    }
}

void fill_plane(const sysInfo *si, int32_t phase_res, double sign, double fringes_per_frame, fit_terms_t *out)
{
    // The grab mode's integration period (ms), as the acquisition manager reported it.
    const double period = si->curIntPeriod;
    const double f = period > 0.0 ? si->cameraRate * period / 1000.0 : 1.0;
    const double phi = sign * 360.0 * fringes_per_frame * f;
    // No under-sampling is a factor of 1; a camera without periods leaves the plane flat.
    const double under = si->grabUnder >= 1 ? si->grabUnder : 1;
    const double rows = si->cameraVPeriod / under;
    const double pixels = si->cameraHPeriod / under;
    const double k = ph_phase_period(phase_res);
    out->type = PLANE_POLY_SURF;
    if (rows > 0.0 && pixels > 0.0) {
        out->x_coef = k * phi / (rows * pixels) / 360.0;
        out->y_coef = k * phi / rows / 360.0;
    }
    out->center_x = out->center_y = static_cast<int16_t>(-1);   // 65535
}

}  // namespace

int32_t rr_get_ramp_tilt_info(const sysInfo *si, const rr_ramp_hdr_t *rh, int32_t phase_res, fit_terms_t *out)
{
    if (si == nullptr || rh == nullptr || out == nullptr)
        return ERR_INVALID_PARAM;
    std::memset(static_cast<void *>(out), 0, sizeof *out);
    if (!rows_exposed_in_turn(si->cameraType))
        return 0;
    if (!(rh->fringesPerFrame > 0.0f)) {
        u_print_hook("rr_get_ramp_tilt_info: invalid fringesPerFrame %g\n", static_cast<double>(rh->fringesPerFrame));
        return ERR_INVALID_PARAM;
    }
    double sign = -1.0;
    if (rr_is_scan_type(rh->rampType))
        sign = rr_get_scan_dir(si, rh->rampDir) == 1 ? -1.0 : 1.0;
    fill_plane(si, phase_res, sign, rh->fringesPerFrame, out);
    return 0;
}

int32_t rr_get_ext_scan_tilt_info(const sysInfo *si, int32_t phase_res, int32_t dir, double fringes_per_frame,
                                  fit_terms_t *out)
{
    if (si == nullptr || out == nullptr)
        return ERR_INVALID_PARAM;
    std::memset(static_cast<void *>(out), 0, sizeof *out);
    if (!rows_exposed_in_turn(si->cameraType))
        return 0;
    if (!(fringes_per_frame > 0.0)) {
        u_print_hook("rr_get_ext_scan_tilt_info: invalid fringes_per_frame %g\n", fringes_per_frame);
        return ERR_INVALID_PARAM;
    }
    fill_plane(si, phase_res, dir == 1 ? -1.0 : 1.0, fringes_per_frame, out);
    return 0;
}
