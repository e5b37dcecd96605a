// Stand-ins for instrument operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "core/not_implemented.h"
#include "instrument/power/inst_families.h"

#define WEAK __attribute__((weak))

// The power routines of the board families still to come.
WEAK int32_t can_inst_on(sysInfo *) { return u_not_implemented("can_inst_on"); }
WEAK int32_t can_inst_off(sysInfo *) { return u_not_implemented("can_inst_off"); }
WEAK int32_t can_check_bridge_status(sysInfo *, uint8_t) { return u_not_implemented("can_check_bridge_status"); }
