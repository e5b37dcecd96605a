// Stand-ins of the instrument layer whose modules have not landed: the CAN gain control answers
// "not applicable" (no thread runs, so there is nothing to stop or suspend); the ramp wait reports
// that it is missing.
#include "core/not_implemented.h"
#include "instrument/can_agc.h"
#include "instrument/rr_wait.h"

__attribute__((weak)) bool can_agc_applicable(const sysInfo *)
{
    return false;
}

__attribute__((weak)) int32_t can_agc_stop(sysInfo *)
{
    return 0;
}

__attribute__((weak)) int32_t can_agc_suspend(sysInfo *, uint8_t)
{
    return 0;
}

__attribute__((weak)) int32_t rr_wait_ramp_done(sysInfo *, int32_t)
{
    return u_not_implemented("rr_wait_ramp_done");
}
