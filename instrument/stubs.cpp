// Stand-ins of the instrument layer whose modules have not landed: the CAN gain control answers
// "not applicable" (no thread runs, so there is nothing to stop or suspend).
#include "instrument/can_agc.h"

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
