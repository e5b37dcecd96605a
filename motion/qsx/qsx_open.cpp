// Opening the QSX connection on a worker while the caller waits in whole pauses, the worker's
// bind and open, the close, and the hand-back of CAN event processing to the program.
#include <thread>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/no_mem.h"
#include "hw/can/can_events.h"
#include "motion/mc_record.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kWaitPauseMs = 1000;

// On a CAN system the program processes CAN events itself again.
void give_can_back(sysInfo *si)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return;
    if (can_register_events(si, 1) != 0)
        u_print_hook("Error registering for QS processing of CAN events\n");
    else
        u_print_hook("QS registered for processing of CAN events\n");
}

// The bridge's MAC address, or the "none" address (255, then zeros) when the calibration gave none
// (the CAN power-off keeps it, as the calibration gave it).
void bridge_mac(const sysInfo *si, uint8_t mac[6])
{
    mac[0] = 255;
    for (int i = 1; i < 6; ++i)
        mac[i] = 0;
    if (si != nullptr && si->canInfo != nullptr) {
        for (int i = 0; i < 6; ++i)
            mac[i] = si->canInfo->mac[i];
    }
}

int32_t open_connection(mc_qsx_open_request *rq, motionCtrlInfo *mci)
{
    if (int32_t st = mc_qsx_load_dll())
        return st;
    mc_qsx.InitBrenhollow_BHW();
    if (mci->handle != MC_CLOSED)
        mc_close_comm_qsx(rq->si, mci);
    uint8_t mac[6];
    bridge_mac(rq->si, mac);
    qsx_handle_t handle = MC_CLOSED;
    int32_t st = mc_qsx_map_error(mc_qsx.OpenComm_BHW(rq->path, mac, &handle, rq->flag, rq->one));
    if (st != 0) {
        u_print_hook("mc_open_comm_qsx() error opening %s err=%d\n", rq->path, st);
        u_print_hook("mc_open_comm_qsx() error message\n%s\n", mc_qsx_error_text(handle));
        if (st == ERR_MC_KILL_SWITCH)
            return ERR_MC_KILL_SWITCH_DURING_INIT;
        if (st != ERR_MC_CONFIG_CORRUPT && st != ERR_MC_CONFIG_MISSING && st != ERR_MC_CONFIRM_INIT)
            return ERR_MC_COMM;
        return st;
    }
    mci->handle = handle;
    const char *file = mc_qsx.GetConfigurationFile_BHW != nullptr ? mc_qsx.GetConfigurationFile_BHW(handle)
                                                                  : "Unknown - Look in SystemInfo.config";
    u_print_hook("  Effective motion config file: %s\n", file != nullptr ? file : "");
    if (mc_qsx.RegisterCanEvents_BHW != nullptr &&
        mc_qsx.RegisterCanEvents_BHW(handle, can_bhw_pdo_handler, can_bhw_emcy_handler) == 0)
        u_print_hook("mc_open_comm_qsx() failed to register for PDO and EMCY events\n%s\n", mc_qsx_error_text(handle));
    return 0;
}

}  // namespace

int32_t mc_open_comm_qsx(mc_qsx_open_request *rq)
{
    auto *mci = rq->si != nullptr ? static_cast<motionCtrlInfo *>(rq->si->motionCtrlInfo) : nullptr;
    // The caller waits for the answer: memory that runs out on the way is the answer, never the end
    // of the worker without one.
    int32_t st = mci == nullptr || mci->kind != MC_KIND_QSX
                     ? ERR_MC_WRONG_MC
                     : u_status_or_no_mem([&] { return open_connection(rq, mci); });
    if (st != 0)
        u_status_or_no_mem([&] {
            give_can_back(rq->si);
            return NO_ERROR;
        });
    rq->result = st;
    rq->done.store(1, std::memory_order_release);
    return 0;
}

int32_t mc_open_comm_thread_qsx(sysInfo *si, const char *config_path, uint8_t flag, uint8_t)
{
    mc_qsx_open_request rq;
    rq.si = si;
    rq.path = config_path != nullptr ? config_path : "";
    rq.flag = flag == 1 ? 1 : 0;
    std::thread worker;
    try {
        worker = std::thread(mc_open_comm_qsx, &rq);
    } catch (...) {
        mc_open_comm_qsx(&rq);   // no thread: open on this one
    }
    while (rq.done.load(std::memory_order_acquire) == 0) {
        u_yield_hook();
        pl_sleep_ms(kWaitPauseMs);
    }
    if (worker.joinable())
        worker.join();
    return rq.result;
}

int32_t mc_close_comm_qsx(sysInfo *si, motionCtrlInfo *mci)
{
    if (mci == nullptr || mci->kind != MC_KIND_QSX)
        return ERR_MC_WRONG_MC;
    if (mci->handle == MC_CLOSED)
        return 0;
    const qsx_handle_t h = mci->handle;
    if (mc_qsx.CloseComm_BHW == nullptr)
        return ERR_MC_NOT_AVAIL;
    if (mc_qsx.UnregisterCanEvents_BHW != nullptr) {
        mc_qsx.UnregisterCanEvents_BHW(h);
        const char *text = mc_qsx_error_text(h);
        if (text[0] != '\0')
            u_print_hook("mc_close_comm_qsx() error unregistering PDO and EMCY events\n%s\n", text);
    }
    if (int32_t st = mc_qsx_map_error(mc_qsx.CloseComm_BHW(h)))
        return st;
    mci->handle = MC_CLOSED;
    mc_qsx.CloseBrenhollow_BHW();
    give_can_back(si);
    return 0;
}
