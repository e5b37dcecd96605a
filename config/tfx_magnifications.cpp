// The magnifications a TFX system allows.
#include "config/tfx_material.h"

int32_t tfx_get_magnifications(double mags[TFX_N_ALLOWED_MAGS])
{
    static const double allowed[TFX_N_ALLOWED_MAGS] = {0.8, 1.0, 1.7, 4.0};
    for (int i = 0; i < TFX_N_ALLOWED_MAGS; ++i)
        mags[i] = allowed[i];
    return 0;
}
