// Connect: the unwrapping operation cn_fconn — checks, the discontinuity loop, ordering, joining, results.
#include "analysis/connect.h"

#include "analysis/cn_discon.h"
#include "analysis/cn_join.h"
#include "analysis/cn_search.h"
#include "analysis/phase_calc.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"

namespace {

// A 16-bit label map given by the caller must cover the output window.
int check_label_map(const mt_matrix_t *labels16, const Window *win)
{
    if (!labels16->matrix)
        return ERR_INVALID_PARAM;
    // The relation is asked of the output window against the map's, so WN_INSIDE means the output
    // lies within the label map. A map smaller than the output is refused.
    const int rel = wn_relation(win, &labels16->window);
    return rel == WN_EQUAL || rel == WN_INSIDE ? 0 : ERR_IMPROPER_WINDOW;
}

bool aborted()
{
    return u_abort_requested() != 0;
}

}  // namespace

// The record itself must exist, while its list may be null. Clearing both fields means a second
// call finds no list and frees nothing.
void cn_free_result(cn_result_t *result)
{
    if (result->regions)
        u_free_hook(result->regions);
    result->regions = nullptr;
    result->n_regions = 0;
}

int cn_fconn(mt_matrix_t *in, mt_matrix_t *out, cn_params_t *params, cn_result_t *result, mt_matrix_t *labels16)
{
    // Cleared before the checks, so a refused call still leaves an empty list. A list already held
    // here is overwritten, not freed; the caller must free it first.
    if (result) {
        result->n_regions = 0;
        result->regions = nullptr;
    }
    // -1 means that no filter level has been used. It lies below the smallest accepted
    // discon_filter, 0, so the first search runs without the discontinuity filter.
    float level = -1.0f;
    int status = 0;
    mt_matrix_t lab;
    mt_init_map32(&lab);
    cn_work_t work{};
    cn_scratch_t scratch{};
    cn_grid_t grid{};
    bool grid_ready = false;
    bool searched = false;
    int32_t count = 0;

    do {
        const int rel = wn_relation(&out->window, &in->window);
        if (rel != WN_EQUAL && rel != WN_INSIDE) {
            status = ERR_IMPROPER_WINDOW;
            break;
        }
        if (!in->matrix || !out->matrix) {
            status = ERR_INVALID_PARAM;
            break;
        }
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(params->discon_filter >= 0.0f && params->discon_filter <= 100.0f)) {
            status = ERR_PARAM_OUT_OF_RANGE;
            break;
        }
        const int32_t P = ph_phase_period(params->phase_res);
        if (labels16 && (status = check_label_map(labels16, &out->window)) != 0)
            break;
        lab.window = out->window;
        if ((status = cn_scratch_take(&scratch, &lab, &work)) != 0)
            break;
        if (params->pre_filter > 0.0f &&
            (status = cn_pre_filter(in, out, params->pre_filter, params->phase_res)) != 0)
            break;
        cn_grid_set(&grid, in, out, &lab);

        for (;;) {
            if (aborted()) {
                status = ERR_WEXHAVEN_ABORTED;
                break;
            }
            if (params->discon_action == CN_DELETE_DISCONTINUITIES && level >= params->discon_filter) {
                // The filter uses the output map as scratch, so the last search is gone.
                searched = false;
                if ((status = cn_pre_filter(in, out, level, params->phase_res)) != 0)
                    break;
            }
            // Asked again because the filter may have run since the last question.
            if (aborted()) {
                status = ERR_WEXHAVEN_ABORTED;
                break;
            }
            // Set before the search, so the labels are exported even when the search fails part
            // way.
            grid_ready = true;
            status = cn_find_regions(&grid, P, &work, &count, params->min_area_pixels, params->max_area_pixels);
            if (status != 0) {
                // CN_UNCONNECTED is a working value, so a failed search must clear it from the
                // grid before returning.
                cn_drop_unconnected(&grid);
                break;
            }
            searched = true;
            status = params->discon_action == CN_IGNORE_DISCONTINUITIES
                         ? 0
                         : cn_check_discontinuities(&grid, work.regions, params->discon_action,
                                                    params->phase_res, &count);
            // Another round is worthwhile only when discontinuities are to be filtered away and
            // one was found; other outcomes are final.
            if (params->discon_action != CN_DELETE_DISCONTINUITIES || status != ERR_EXITED_WITH_DISCONTINUITY)
                break;
            // With no higher level left, the discontinuity status stands: joining is skipped, but
            // the regions found are still reported.
            if (!cn_raise_filter_level(&level, &params->discon_filter))
                break;
        }
        // Only a finished search with no discontinuity left goes on to the joining.
        if (!searched || (status != 0 && status != ERR_DELETED_DISCONTINUOUS_REGIONS))
            break;
        // A single region has no neighbour to join, so ordering and joining need at least two.
        if (count >= 2) {
            cn_order_regions(&lab, count, work.regions, params);
            if (params->type != CN_JOIN_NONE)
                status = cn_join_regions(out, &lab, count, work.regions, params);
        }
    } while (false);

    // work.regions is still read here, so the scratch must be given back afterwards.
    if (searched)
        cn_copy_results(&out->window, work.regions, count, result);
    if (grid_ready && labels16)
        cn_export_labels(&grid, labels16, &out->window);
    cn_scratch_give(&scratch);
    // The -1 start value is not shown to the caller: a run without this filter reports 0.
    params->discon_filter = level >= 0.0f ? level : 0.0f;
    if (status != 0)
        u_print_hook("cn_fconn: %s\n", err_name(status));
    return status;
}
