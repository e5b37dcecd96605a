// The check of a TFX system's calibrated magnifications against the allowed ones.
#include <cmath>

#include "config/si_subrec.h"
#include "config/tfx_material.h"
#include "core/err.h"
#include "core/hooks.h"

// Matches each nominal magnification of the system against the list from tfx_get_magnifications
// and stores its list position in tfx->magIndex, where -1 means no match.
int32_t tfx_check_magnifications(sysInfo *si, tfxInfo *tfx)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (tfx == nullptr)
        return ERR_TFX_NO_TFX_INFO;
    for (int32_t &entry : tfx->magIndex)
        entry = -1;
    double allowed[TFX_N_ALLOWED_MAGS];
    tfx_get_magnifications(allowed);
    int32_t n = si->nMags < SI_MAX_MAGS ? si->nMags : SI_MAX_MAGS;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t a = 0; a < TFX_N_ALLOWED_MAGS && tfx->magIndex[i] < 0; ++a) {
            // The tolerance absorbs small rounding: 1.7004 matches 1.7 and gets index 2, while
            // 1.71 is refused. Entries matched before a refusal keep their indexes.
            if (std::fabs(si->nomMag[i] - allowed[a]) <= 0.001)
                tfx->magIndex[i] = a;
        }
        if (tfx->magIndex[i] < 0) {
            u_print_hook("Magnification %3.1f is not allowed on an TFX system\n", si->nomMag[i]);
            return ERR_TFX_INVALID_MAGNIFICATION;
        }
    }
    return 0;
}
