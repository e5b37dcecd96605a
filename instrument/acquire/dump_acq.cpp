// Dump of the acquisition parameters: one field per line under its own name.
#include "instrument/acquire/dump_acq.h"

#include "core/dump.h"
#include "core/hooks.h"

// Fields go out one by one through fprint_flush; p is only read, and f must be open for writing.
void dump_acq_params(FILE *f, const ac_params_t *p)
{
    // A null record still leaves a visible line in the dump, and returning here keeps the field
    // reads below from dereferencing it.
    if (!p) {
        fprint_flush(f, "NULL\n");
        return;
    }
    // Only the mask's address is printed, so a null or stale mask pointer does no harm here; %p
    // requires the cast to a void pointer.
    fprint_flush(f, "mask           = %p\n", static_cast<const void *>(p->mask));
    fprint_flush(f, "n_buckets      = %d\n", p->n_buckets);
    fprint_flush(f, "ramp_mux       = %d\n", p->ramp_mux);
    fprint_flush(f, "ramp_cal       = %d\n", p->ramp_cal);
    fprint_flush(f, "ramp_gain      = %d\n", p->ramp_gain);
    fprint_flush(f, "ramp_gain_dflt = %d\n", p->ramp_gain_dflt);
    fprint_flush(f, "sfac_limit     = %d\n", p->sfac_limit);
    // Three decimals are kept, so 0.12345 shows as 0.123.
    fprint_flush(f, "target_intens  = %5.3f\n", p->target_intens);
    fprint_flush(f, "target_range   = %5.3f\n", p->target_range);
    fprint_flush(f, "sw_llc         = %d\n", p->sw_llc);
    // The cast makes the argument match %d whatever the field's own integer type.
    fprint_flush(f, "light_level    = %d\n", static_cast<int>(p->light_level));
    fprint_flush(f, "min_mod        = %d\n", p->min_mod);
    fprint_flush(f, "min_mod_count  = %d\n", p->min_mod_count);
    fprint_flush(f, "n_sat_skip     = %d\n", p->n_sat_skip);
    fprint_flush(f, "n_bright_skip  = %d\n", p->n_bright_skip);
    fprint_flush(f, "do_avg         = %d\n", p->do_avg);
    fprint_flush(f, "avg_count      = %d\n", p->avg_count);
    fprint_flush(f, "avg_keep_sat   = %d\n", p->avg_keep_sat);
    fprint_flush(f, "awm_enable     = %d\n", p->awm_enable);
}
