// The hook of the PIFOC diagnostic log and its default, until the PIFOC support fills it.
#include "hw/serial_board/qb_pifoc.h"

#include "core/not_implemented.h"

namespace {

int32_t missing_log(sysInfo *, const char *)
{
    return u_not_implemented("xr_log_pifoc_diagnostic");
}

}  // namespace

qb_pifoc_log_hooks_t qb_pifoc_log_hooks = {missing_log};
