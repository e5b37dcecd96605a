// Opening, closing and flushing the PMAC controller: the board named by the device text opened
// through the board table, its firmware read, stand-alone mode off, the interrupt flags armed and
// the interrupt event handed to the library.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_lib.h"
#include "motion/pmac/pmac_vars.h"
#include "platform/event.h"

namespace {

// The board number of a device text: "pmac<n>" (any case; nothing after it: 0) or "<n>". False for
// anything that is no number of 32 bits, and for the free-row mark 4294967295.
bool device_number(const char *text, uint32_t *device)
{
    const char *digits = text;
    if (strncasecmp(text, "pmac", 4) == 0) {
        digits = text + 4;
        if (*digits == 0) {
            *device = 0;
            return true;
        }
    }
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long n = std::strtoull(digits, &end, 10);
    if (errno != 0 || *end != 0 || n >= PMAC_FREE_ROW)
        return false;
    *device = uint32_t(n);
    return true;
}

// A variable the firmware may lack: ERR_MC_WRONG_VERSION is no failure.
int32_t optional(int32_t st)
{
    return st == ERR_MC_WRONG_VERSION ? 0 : st;
}

}  // namespace

int32_t mc_open_comm_pmac(sysInfo *si, const char *name, uint8_t, uint8_t)
{
    auto *mci = si ? static_cast<motionCtrlInfo *>(si->motionCtrlInfo) : nullptr;
    if (mci == nullptr || mci->kind != MC_KIND_PMAC)
        return ERR_MC_WRONG_MC;
    if (mci->handle != MC_CLOSED)
        mc_close_comm_pmac(si, mci);
    const char *text = name ? name : "";
    uint32_t device = 0;
    int32_t st = device_number(text, &device) ? pmac_open_device(device, &mci->mcState) : ERR_PMAC_OPEN_DEVICE;
    if (st != 0) {
        u_print_hook("mc_open_comm_pmac() error opening %s err=%d\n", text, st);
        return ERR_MC_COMM;
    }
    mci->handle = int64_t(uint64_t(device ^ PMAC_HANDLE_TAG));
    int32_t value = 0;
    if ((st = mc_pmac_get_general_var_long(mci, PG_FW_MAJOR, &value)) != 0) {
        u_print_hook("mc_open_comm_pmac() error getting major version number for PMAC board %s err=%d\n", text, st);
        return ERR_MC_COMM;
    }
    mci->fw_major = uint16_t(value);
    value = 0;
    if ((st = mc_pmac_get_general_var_long(mci, PG_FW_MINOR, &value)) != 0) {
        u_print_hook("mc_open_comm_pmac() error getting minor version number for PMAC board %s err=%d\n", text, st);
        return ERR_MC_COMM;
    }
    mci->fw_minor = uint16_t(value);
    if ((st = mc_pmac_put_general_var_long(mci, PG_STAND_ALONE, 0)) != 0) {
        u_print_hook("mc_open_comm_pmac() error setting stand alone mode for PMAC board %s err=%d\n", text, st);
        return ERR_MC_COMM;
    }
    if (mc_pmac_lookup_interrupt_var(PI_INTR_FLAG, mci->fw_major, mci->fw_minor, nullptr, nullptr, nullptr) == 0 &&
        (st = optional(mc_pmac_put_interrupt_var_long(mci, PI_INTR_FLAG, 0))) != 0)
        return st;
    if (mc_pmac_lookup_interrupt_var(PI_INTR_ENABLE, mci->fw_major, mci->fw_minor, nullptr, nullptr, nullptr) == 0 &&
        (st = optional(mc_pmac_put_interrupt_var_long(mci, PI_INTR_ENABLE, 1))) != 0)
        return st;
    if (PlEvent *event = pl_event_create(true, false)) {
        if (pmac_interrupt_event_init(device, event))
            mci->interrupt_event = event;
        else
            pl_event_destroy(event);
    }
    return 0;
}

int32_t mc_close_comm_pmac(sysInfo *, motionCtrlInfo *mci)
{
    if (mci == nullptr || mci->kind != MC_KIND_PMAC)
        return ERR_MC_WRONG_MC;
    if (mci->handle == MC_CLOSED)
        return 0;
    // Every step runs, whichever failed before it (a board that answers no more still has its
    // interrupt event and its reference given up); the first failure is the result.
    int32_t first = 0;
    auto note = [&first](int32_t st) {
        if (first == 0)
            first = st;
    };
    if (mc_pmac_lookup_interrupt_var(PI_INTR_ENABLE, mci->fw_major, mci->fw_minor, nullptr, nullptr, nullptr) == 0)
        note(optional(mc_pmac_put_interrupt_var_long(mci, PI_INTR_ENABLE, 0)));
    note(mc_pmac_put_general_var_long(mci, PG_STAND_ALONE, 1));
    const uint32_t device = uint32_t(uint64_t(mci->handle) & 0xFFFFFFFFu) ^ PMAC_HANDLE_TAG;
    if (mci->interrupt_event) {
        pmac_interrupt_terminate(device);
        pl_event_destroy(mci->interrupt_event);
        mci->interrupt_event = nullptr;
    }
    const int32_t st = pmac_close_device(device);
    // The board reference is given up even while another controller keeps the board open: this
    // record must not use the board (nor drop another's reference) again.
    if (st == ERR_PMAC_DEVICE_STILL_OPEN || st == 0)
        mci->handle = MC_CLOSED;
    else
        note(st);
    return first;
}

int32_t mc_flush_pmac(motionCtrlInfo *mci)
{
    if (mci == nullptr || mci->handle == MC_CLOSED)
        return 0;
    pmac_flush(uint32_t(uint64_t(mci->handle) & 0xFFFFFFFFu) ^ PMAC_HANDLE_TAG);
    return 0;
}
