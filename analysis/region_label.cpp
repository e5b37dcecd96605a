// Region labelling: the 4-connected regions of valid pixels of a map, copied without unwrapping.
#include "analysis/region_label.h"

#include "analysis/cn_join.h"
#include "analysis/cn_search.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"

// Checks the windows, searches the output window for regions using a private label map, then
// orders and reports them. The label map is separate from `labels`, so the search works the same
// whether or not the caller wants labels.
int cn_find_tagged_regions(mt_matrix_t *in, mt_matrix_t *out, const cn_params_t *params, cn_result_t *result,
                           mt_matrix_t *labels, uint16_t label_base)
{
    // Cleared before any check, so every error return leaves an empty result.
    if (result) {
        result->n_regions = 0;
        result->regions = nullptr;
    }
    const int rel = wn_relation(&out->window, &in->window);
    if (rel != WN_EQUAL && rel != WN_INSIDE)
        return ERR_IMPROPER_WINDOW;
    if (!in->matrix || !out->matrix)
        return ERR_INVALID_PARAM;
    if (labels) {
        if (!labels->matrix)
            return ERR_INVALID_PARAM;
        const int lrel = wn_relation(&out->window, &labels->window);
        if (lrel != WN_EQUAL && lrel != WN_INSIDE)
            return ERR_IMPROPER_WINDOW;
    }
    mt_matrix_t lab;
    mt_init_map32(&lab);
    lab.window = out->window;
    cn_work_t work{};
    cn_scratch_t scratch{};
    int status = cn_scratch_take(&scratch, &lab, &work);
    if (status != 0)
        return status;
    // From here on every path must reach cn_scratch_give, so errors are kept in status instead of
    // returned.
    if (u_abort_hook(nullptr)) {
        status = ERR_WEXHAVEN_ABORTED;
    } else {
        cn_grid_t grid;
        cn_grid_set(&grid, in, out, &lab);
        int32_t count = 0;
        status = cn_search_tagged_regions(&grid, &work, &count, params->min_area_pixels,
                                          params->max_area_pixels, label_base);
        // After a failed search the result stays empty, yet the labels are still exported below.
        if (status != 0) {
            cn_drop_unconnected(&grid);
        } else {
            // Ordering works on work.regions and must precede the copy into result. A single
            // region needs no ordering.
            if (count >= 2)
                cn_order_regions(&lab, count, work.regions, params);
            cn_copy_results(&out->window, work.regions, count, result);
        }
        if (labels)
            cn_export_labels(&grid, labels, &out->window);
    }
    cn_scratch_give(&scratch);
    return status;
}

int cn_find_tagged_regions0(mt_matrix_t *in, mt_matrix_t *out, const cn_params_t *params, cn_result_t *result,
                            mt_matrix_t *labels)
{
    return cn_find_tagged_regions(in, out, params, result, labels, 0);
}
