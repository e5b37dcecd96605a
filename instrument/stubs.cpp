// Stand-ins for instrument operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "core/not_implemented.h"
#include "instrument/acquire/can_agc.h"

#define WEAK __attribute__((weak))

// The CAN gain control answers "not applicable": no thread runs, so there is nothing to stop or
// suspend.
WEAK bool can_agc_applicable(const sysInfo *)
{
    return false;
}

WEAK int32_t can_agc_stop(sysInfo *)
{
    return 0;
}

WEAK int32_t can_agc_suspend(sysInfo *, uint8_t)
{
    return 0;
}

WEAK uint32_t can_agc_get_mode()
{
    return 0;
}

WEAK int32_t can_agc_start(sysInfo *, uint32_t) { return u_not_implemented("can_agc_start"); }

// Nothing to create or close while no thread can run.
WEAK int32_t can_agc_init() { return 0; }
WEAK int32_t can_agc_done() { return 0; }
