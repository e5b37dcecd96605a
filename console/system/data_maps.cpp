// The console's 32-bit data maps as measurements: their phase resolutions and emptying a map a
// failed step left unfilled, or the frames, map and figures of a failed acquisition.
#include "console/system/data_maps.h"

#include "console/startup/host_glue.h"
#include "console/symbols/console_data.h"
#include "console/symbols/diag_records.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/matrix.h"

namespace {

// Remembers a phase resolution beside each of four global maps, matched by address, and one for
// the fit terms. The setters only record a number; scaling happens when a caller passes it to
// AngstromPerCount. ForgetAcquiredFrames empties the buffers and then clears the figures through
// ForgetMeasuredFigures, as CheckMapFilled does for gl_data_mat.
constexpr int32_t DEFAULT_PHASE_RES = 1;

struct MapRes {
    const mt_matrix_t *map;
    int32_t res;
};

MapRes map_res[] = {{&gl_data_mat, DEFAULT_PHASE_RES},
                    {&gl_data2_mat, DEFAULT_PHASE_RES},
                    {&gl_ref_mat, DEFAULT_PHASE_RES},
                    {&gl_ref2_mat, DEFAULT_PHASE_RES}};

int32_t fit_res = DEFAULT_PHASE_RES;

MapRes *entry(const mt_matrix_t *map)
{
    for (MapRes &e : map_res)
        if (e.map == map)
            return &e;
    return nullptr;
}

}  // namespace

int32_t MapPhaseRes(const mt_matrix_t *map)
{
    // A map outside the table reads as HI, while SetMapPhaseRes ignores it silently.
    const MapRes *e = entry(map);
    return e != nullptr ? e->res : DEFAULT_PHASE_RES;
}

void SetMapPhaseRes(const mt_matrix_t *map, int32_t res)
{
    if (MapRes *e = entry(map))
        e->res = res;
}

double AngstromPerCount(int32_t res)
{
    // A fringe is 3164 Angstrom, so HI gives 3164 / 32768, about 0.0966 per count; values other
    // than 0 and 1 take the SUPER scale.
    double counts = res == 0 ? 4096.0 : res == 1 ? 32768.0 : 131072.0;
    return 5.0 * 0.6328 / (counts / 1000.0);
}

void CheckMapFilled(mt_matrix_t *map, int32_t status, bool written)
{
    if (status == NO_ERROR && written)
        return;
    // Freeing comes before CheckLibError, which does not come back when it raises an error.
    mt_free_map32(map);
    if (map == &gl_data_mat)
        ForgetMeasuredFigures();
    CheckLibError(status);
}

int32_t FitPhaseRes()
{
    return fit_res;
}

void SetFitPhaseRes(int32_t res)
{
    fit_res = res;
}

void ForgetMeasuredFigures()
{
    const int32_t type = re.fit.type;
    re.fit = fit_terms_t{};
    re.fit.type = type;
    re.pv = pv_result_t{};
}

void ForgetAcquiredFrames()
{
    mt_free_fb(&gl_fb_mat);
    mt_free_intens(&gl_ac_mat);
    mt_free_map32(&gl_data_mat);
    ForgetMeasuredFigures();
}
