// Dump of the acquisition parameters: waits for the record's definition, prints its name until then.
#include "core/dump.h"
#include "core/hooks.h"

void dump_acq_params(FILE *, const ac_params_t *)
{
    u_print_hook("dump_acq_params: not implemented\n");
}
