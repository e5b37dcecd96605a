// Dumps of the analysis records: connect parameters, fit terms, peak-to-valley results, regions.
#include "analysis/dump_analysis.h"

#include "core/dump.h"
#include "core/hex_text.h"
#include "core/hooks.h"

// Turns parameter and result records into aligned text, one labelled line per field, on a stream
// the caller has opened. The functions keep no state between calls and can be used in any order.
// Those for a single record stop after printing NULL for a null pointer, while the region list is
// walked by its count alone. Output goes through fprint_flush, except the reference mask, which
// dump_mask8 prints between brackets.
void dump_cn_params(FILE *f, const cn_params_t *p)
{
    if (!p) {
        fprint_flush(f, "NULL\n");
        return;
    }
    fprint_flush(f, "algorithm       = %d\n", p->algorithm);
    fprint_flush(f, "type            = %d\n", p->type);
    fprint_flush(f, "phase_res       = %s\n", u_phase_res_name(p->phase_res));
    fprint_flush(f, "min_area_pixels = %d\n", p->min_area_pixels);
    fprint_flush(f, "max_area_pixels = %d\n", p->max_area_pixels);
    // Floats appear twice because %g keeps six significant digits: 0.1f and the next float above
    // it both print as 0.1, and the text from u_hex_float stands beside it.
    fprint_flush(f, "pre_filter      = %g (%s)\n", double(p->pre_filter), u_hex_float(p->pre_filter));
    fprint_flush(f, "discon_action   = %d\n", p->discon_action);
    fprint_flush(f, "discon_filter   = %g (%s)\n", double(p->discon_filter), u_hex_float(p->discon_filter));
    fprint_flush(f, "noise_thresh    = %g (%s)\n", double(p->noise_thresh), u_hex_float(p->noise_thresh));
    fprint_flush(f, "order_by_size   = %d\n", p->order_by_size);
    fprint_flush(f, "ref_mask:[\n");
    dump_mask8(f, p->ref_mask);
    fprint_flush(f, "]\n");
}

void dump_fit_terms(FILE *f, const fit_terms_t *t)
{
    if (!t) {
        fprint_flush(f, "NULL\n");
        return;
    }
    // Indexed by the numeric fit type, so the order of the words must follow the type values 0 to
    // 3.
    static const char *const words[] = {"piston", "plane", "sphere", "cylinder"};
    // As unsigned, a negative type becomes a large number: -1 turns into 4294967295, fails the
    // test against 4 and prints as unknown.
    uint32_t type = uint32_t(t->type);
    fprint_flush(f, "type      = %10s\n", type < 4 ? words[type] : "unknown");
    fprint_flush(f, "offset    = %10.4f\n", t->offset);
    fprint_flush(f, "x_coef    = %10.4f\n", t->x_coef);
    fprint_flush(f, "y_coef    = %10.4f\n", t->y_coef);
    fprint_flush(f, "x2y2_coef = %10.4f\n", t->x2y2_coef);
    fprint_flush(f, "xy_coef   = %10.4f\n", t->xy_coef);
    fprint_flush(f, "x2_coef   = %10.4f\n", t->x2_coef);
    fprint_flush(f, "y2_coef   = %10.4f\n", t->y2_coef);
    fprint_flush(f, "center_x  = %10d\n", t->center_x);
    fprint_flush(f, "center_y  = %10d\n", t->center_y);
}

void dump_pv_result(FILE *f, const pv_result_t *r)
{
    if (!r) {
        fprint_flush(f, "NULL\n");
        return;
    }
    fprint_flush(f, "pv       = %8d\n", r->pv);
    fprint_flush(f, "peak     = %8d\n", r->peak);
    fprint_flush(f, "valley   = %8d\n", r->valley);
    fprint_flush(f, "mean     = %8g\n", r->mean);
    fprint_flush(f, "peak_x   = %8d\n", r->peak_x);
    fprint_flush(f, "peak_y   = %8d\n", r->peak_y);
    fprint_flush(f, "valley_x = %8d\n", r->valley_x);
    fprint_flush(f, "valley_y = %8d\n", r->valley_y);
    fprint_flush(f, "npoints  = %8d\n", r->npoints);
}

// A count of 0 or less prints nothing, so an empty result list with a null pointer is accepted.
void dump_regions(FILE *f, const cn_region_t *regions, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        const cn_region_t &r = regions[i];
        fprint_flush(f, "region=%3d  npoints=%5d  xmin=%3d  ymin=%3d  xmax=%3d  ymax=%3d  dist=%3d", int32_t(r.region),
                     r.npoints, r.xmin, r.ymin, r.xmax, r.ymax, r.dist);
        // The newline is a separate call, so each region's line is completed by a second write.
        fprint_flush(f, "\n");
    }
}
