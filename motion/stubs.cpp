// Stand-ins for the parts of the motion layer that have not landed yet: the PMAC board and the
// motion wrapper library (their controllers are chosen by the controller word but cannot be
// opened) and the position instruments. Each is weak, so the real
// one replaces it at link time; delete one when it lands.
#include "core/not_implemented.h"
#include "motion/mc_backends.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/poll_ready.h"
#include "motion/posinstr/pi_ctrl.h"

namespace {

int32_t open_pmac(sysInfo *, const char *, uint8_t, uint8_t)
{
    return u_not_implemented("mc_open_comm_pmac");
}

int32_t open_qsx(sysInfo *, const char *, uint8_t, uint8_t)
{
    return u_not_implemented("mc_open_comm_thread_qsx");
}

uint32_t pmac_kind()
{
    return MC_KIND_PMAC;
}

uint32_t qsx_kind()
{
    return MC_KIND_QSX;
}

int32_t eight_axes()
{
    return 8;
}

int32_t six_axes()
{
    return 6;
}

}  // namespace

// The PMAC board's slots: its kind and axis count; its connection cannot be opened yet.
__attribute__((weak)) void mc_install_pmac(mc_dispatch_t *table)
{
    table->get_type = pmac_kind;
    table->get_num_axes = eight_axes;
    table->open_comm = open_pmac;
}

// The motion wrapper library's slots: its kind and axis count; its connection cannot be opened yet.
__attribute__((weak)) void mc_install_qsx(mc_dispatch_t *table)
{
    table->get_type = qsx_kind;
    table->get_num_axes = six_axes;
    table->open_comm = open_qsx;
}

__attribute__((weak)) int32_t mc_load_config_bhw(motionCtrlInfo *)
{
    return u_not_implemented("mc_load_config_bhw");
}

// Whether the motion wrapper library has an event pending: never, until it is bound.
__attribute__((weak)) int32_t mc_poll_bhw_has_event(void *, int64_t)
{
    return 0;
}

// ---- position instruments ----

__attribute__((weak)) int32_t pi_dmiCtrl_readPos(sysInfo *, uint32_t, double *)
{
    return u_not_implemented("pi_dmiCtrl_readPos");
}
