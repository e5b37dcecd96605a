// Connecting the controller: the backend chosen by the word, its connection opened and registered
// with the device poller; and taking it down again.
#include "config/sysinfo.h"
#include "core/dev_events.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"

namespace {

int32_t open_and_register(sysInfo *si, const char *name, uint8_t initialise, uint8_t option)
{
    auto *mci = static_cast<motionCtrlInfo *>(si->motionCtrlInfo);
    if (int32_t st = mc_dispatch.open_comm(si, name, initialise, option))
        return st;
    return dev_add_device(DEV_TYPE_MOTION, mci->handle, mci);
}

}  // namespace

int32_t mc_connect(sysInfo *si, const char *word, uint8_t initialise, uint8_t option)
{
    mc_select_backend(si, static_cast<motionCtrlInfo *>(si->motionCtrlInfo), word);
    return open_and_register(si, word, initialise, option);
}

int32_t mc_connect_wrapper(sysInfo *si, const char *config_path, const char *word, uint8_t initialise, uint8_t option)
{
    mc_select_backend(si, static_cast<motionCtrlInfo *>(si->motionCtrlInfo), word);
    return open_and_register(si, config_path, initialise, option);
}

int32_t mc_disconnect(sysInfo *si, motionCtrlInfo *mci)
{
    if (mci == nullptr || mci->kind < MC_KIND_TESSIL || mci->kind > MC_KIND_QSX)
        return 0;
    // A controller whose connect never registered it (a set-up that failed on the way) still has its
    // connection closed, and no removal of a row it never had is reported.
    int32_t removed = dev_device_present(mci->handle) ? dev_remove_device(mci->handle) : 0;
    int32_t st = mc_dispatch.close_comm(si, mci);
    if (st == 0)
        mc_reset_backend(si, mci);
    return st != 0 ? st : removed;
}
