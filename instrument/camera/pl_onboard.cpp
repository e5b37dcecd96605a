// On-board processing in the acquisition hardware: starting it (on the caller's thread or its own)
// and reading its results.
#include <new>

#include "core/err.h"
#include "core/no_mem.h"
#include "core/util_time.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/pl_layer.h"
#include "platform/thread.h"

namespace {

// Parameters kept from the start for the processing run.
struct OnboardParams {
    int32_t argument;   // stored, not used
    int32_t count;
    Window window;
};
OnboardParams params = {};

struct OnboardRun {
    PlThread *thread;
    int32_t status;
};

void run_on_thread(void *arg)
{
    auto *run = static_cast<OnboardRun *>(arg);
    // Joined for its status: memory that runs out on the way is that status.
    run->status = u_status_or_no_mem([] { return pl_onboard_proc_thread(); });
}

}  // namespace

int32_t pl_read_onboard_result(sysInfo *, pl_read_req_t *request)
{
    if (request == nullptr || request->kind < PL_READ_ONBOARD_5 || request->kind > PL_READ_ONBOARD_7)
        return ERR_INVALID_PARAM;
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    if (api->ReadDevice(request) != 0)
        return 0;
    u_log_stamped("%s: error reading device\n", "pl_read_onboard_result");
    int32_t status = acq_last_error();
    return status != 0 ? status : ERR_ACQ_READ;
}

int32_t pl_onboard_proc_thread()
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    pl_acquire_req_t *request = pl_acquire_request();
    *request = pl_acquire_req_t{PL_ACQ_ONBOARD, 0, params.count, 0, params.window.x, params.window.y,
                                params.window.width, params.window.height};
    if (api->AcquireStart(request) == 0)
        return acq_last_error();
    return 0;
}

int32_t pl_start_onboard_proc(sysInfo *, int32_t argument, int32_t count, Window *window, void **handle)
{
    if (acq_state().onboard == 0)
        return ERR_INVALID_PARAM;
    params.argument = argument;
    params.count = count;
    params.window = window != nullptr ? *window : Window{0, 0, 0, 0};
    if (handle == nullptr)
        return pl_onboard_proc_thread();
    auto *run = new (std::nothrow) OnboardRun{nullptr, 0};
    if (run == nullptr) {
        *handle = nullptr;   // nothing runs: no handle to join
        return ERR_NO_MEM;
    }
    run->thread = pl_thread_start(run_on_thread, run);
    if (run->thread == nullptr) {
        delete run;
        *handle = nullptr;
        return ERR_INVALID_PARAM;
    }
    *handle = run;
    return 0;
}

int32_t pl_onboard_proc_join(void *handle)
{
    auto *run = static_cast<OnboardRun *>(handle);
    if (run == nullptr)
        return ERR_INVALID_PARAM;
    pl_thread_join(run->thread);
    int32_t status = run->status;
    delete run;
    return status;
}
