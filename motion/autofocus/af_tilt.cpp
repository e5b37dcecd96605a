// The tilt of the plane through a map: a plane fit, its y slope turned to rows that grow upward, the
// slopes turned into angles.
#include "analysis/surface_fit.h"
#include "core/err.h"
#include "motion/autofocus/af_focus.h"

int32_t u_surf_tilt(const mt_matrix_t *map, double lateral_res, double out[4])
{
    if (!(lateral_res > 0.0))
        return ERR_LATERAL_RES_UNKNOWN;
    fit_terms_t fit{};
    double rms = 0.0;
    if (int32_t st = mt_fit_poly_surf(map, nullptr, PLANE_POLY_SURF, &fit, &rms))
        return st;
    fit.y_coef = -fit.y_coef;
    u_plane_tilt_angles(&fit, lateral_res, out);
    return 0;
}
