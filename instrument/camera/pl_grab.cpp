// Grabs of a number of frames, stopping them, and frame copies into frame buffers.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_cmds.h"
#include "hw/serial_board/qb_family.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/camera/pl_layer.h"
#include "platform/event.h"

namespace {

// The one frame-read block of the frame copies.
pl_read_req_t read_request = {};

// Reads one frame of the given kind into frame slot of the buffer. A read waits for its frame, and a
// grab's copy is a frame period of such waits after another: each first asks whether the user wants
// to stop.
int32_t read_into(sysInfo *si, mt_frame_buf_t *fb, int32_t kind, int32_t frame, int32_t slot, int32_t timeout_ms)
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    // Checked before the wait begins, because a read can block for its whole time-out. An abort
    // thus leaves the buffer untouched.
    if (u_abort_requested() != 0)
        return ERR_WEXHAVEN_ABORTED;
    // The block is shared by successive reads, so it is reset to keep values of the previous one
    // out of fields not set below.
    read_request = pl_read_req_t{};
    read_request.kind = kind;
    read_request.frame = frame;
    read_request.timeout_ms = timeout_ms;
    read_request.x = fb->stored.x;
    read_request.y = fb->stored.y;
    read_request.width = fb->stored.width;
    read_request.height = fb->stored.height;
    read_request.count = 1;
    read_request.dest = mt_fb_frame(fb, slot);
    if (api->ReadDevice(&read_request) != 0)
        return 0;
    u_log_stamped("%s: error reading device\n", kind == PL_READ_CURRENT ? "pl_copy_fb" : "pl_copy_frame");
    // The library may hold no error code after a failed read; ERR_ACQ_READ then takes its place,
    // so that failure is not returned as 0.
    int32_t status = acq_last_error();
    if (status == 0)
        status = ERR_ACQ_READ;
    if (status == ERR_ACQ_TIMEOUT)
        can_bridge_set_pi_config_flag(si);
    return status;
}

// Frames the buffer holds: frame slots are taken modulo this, never past it. 0: no frame memory.
int32_t frame_slots(const mt_frame_buf_t *fb)
{
    if (fb == nullptr || fb->matrix == nullptr || fb->n_blocks == 0 || fb->stored.width <= 0 ||
        fb->stored.height <= 0)
        return 0;
    // The bucket count is used if it is positive and backed by memory. With 5 buckets and 3 blocks
    // the result is 3; with 0 buckets and 4 blocks it is 4.
    int32_t n = fb->n_buckets > 0 ? fb->n_buckets : 0;
    if (n == 0 || static_cast<uint32_t>(n) > fb->n_blocks)
        n = static_cast<int32_t>(fb->n_blocks);
    return n;
}

}  // namespace

// Order matters: the sampling and, on a TRU board, the exposure are set before the acquisition
// starts. The method returns once the start is accepted and copies no frames; pl_copy_frame
// fetches them.
int32_t pl_grab_frames(sysInfo *si, uint32_t count, uint32_t wait)
{
    const acq_api_t *api = acq_api();
    if (api == nullptr || si->curModeId == 0) {
        u_log_stamped("%s: acquisition device not open for grabbing\n", "pl_grab_frames");
        return ERR_ACQ_DEVICE_CLOSE;
    }
    int32_t status = pl_mode_setup(si, PL_GRAB);
    if (status != 0)
        return status;
    if (si->instrBdType == IB_TRU) {
        double period = 0.0;
        if (api->AcqInputModeQuery("MEAS INTEGRATION PERIOD", &period) != 0 && period != 0.0) {
            api->AcqDeviceSet("INTEGRATION PERIOD", &period);
            // The period is in milliseconds and the exposure in seconds: 20 becomes 0.02.
            status = pl_tru_set_exposure(si, 0.001 * period);
            if (status != 0)
                return status;
        } else {
            // A missing period is logged but does not stop the grab, which then runs with the
            // exposure set earlier.
            u_log_stamped("%s: integration period cannot be set\n", "pl_grab_frames");
        }
    }
    // This is the block live video also uses, so the fields are written afresh for the grab.
    pl_acquire_req_t *request = pl_acquire_request();
    request->kind = PL_ACQ_GRAB;
    request->zero = 0;
    request->count = static_cast<int32_t>(count);
    request->wait = static_cast<int32_t>(wait);
    if (api->AcquireStart(request) == 0)
        return acq_lib_status();
    return 0;
}

// Stops as much as it can: a failure to stop gain control does not keep the acquisition running.
// On a TRU board it also resets the shutter state that pl_tru_set_exposure set.
void pl_stop_acquire(sysInfo *si)
{
    can_agc_stop(si);
    if (const acq_api_t *api = acq_api())
        api->AcquireStop();
    if (si->instrBdType == IB_TRU)
        qb_shutterState(si, 0);
}

int32_t pl_abort(sysInfo *si)
{
    // Unlike pl_stop_acquire, this gives up and reports if gain control cannot be stopped, before
    // the acquisition is touched.
    int32_t status = can_agc_stop(si);
    if (status != 0)
        return status;
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    if (api->AcquireStop() == 0)
        return acq_last_error();
    return 0;
}

int32_t pl_copy_fb(sysInfo *si, mt_frame_buf_t *fb)
{
    PlEvent *gate = acq_state().copy_event;
    if (gate == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    // From here on the paths must run through pl_event_set below; an early return would leave
    // other threads waiting forever.
    pl_event_wait(gate, PL_WAIT_FOREVER);
    int32_t status;
    int32_t slots = frame_slots(fb);
    // A buffer with several buckets is refused because the live copy fills slot 0 alone.
    if (fb != nullptr && fb->n_buckets >= 2) {
        u_log_stamped("%s: only one frame copy allowed\n", "pl_copy_fb");
        status = ERR_PARAM_OUT_OF_RANGE;
    } else if (slots == 0) {
        status = ERR_INVALID_PARAM;
    } else {
        status = read_into(si, fb, PL_READ_CURRENT, 0, 0, 1000);
    }
    pl_event_set(gate);
    return status;
}

int32_t pl_copy_frame(sysInfo *si, mt_frame_buf_t *fb, int32_t frame, uint32_t seconds)
{
    if (frame < -1) {
        u_log_stamped("%s: invalid frame number = %d\n", "pl_copy_frame", frame);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    int32_t slots = frame_slots(fb);
    if (slots == 0)
        return ERR_INVALID_PARAM;
    // The product is formed in 64 bits because it can exceed 32: 3000000 seconds are 3000000000
    // ms, which is cut to 2147483647.
    int64_t timeout = static_cast<int64_t>(seconds) * 1000;
    if (timeout > INT32_MAX)
        timeout = INT32_MAX;
    if (frame == -1)
        return read_into(si, fb, PL_READ_CURRENT, 0, 0, static_cast<int32_t>(timeout));
    // Frames wrap round the buffer: with 5 slots, frame 12 goes to slot 2 and replaces frame 7.
    return read_into(si, fb, PL_READ_FRAME, frame, frame % slots, static_cast<int32_t>(timeout));
}
