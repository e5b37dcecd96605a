// Stand-ins for configuration operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "config/cb_bad_info.h"
#include "core/not_implemented.h"

#define WEAK __attribute__((weak))
