// The C entry points of the world: one world per process behind one lock.
#include "sim/sim_api.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "sim/models/bhw_model.h"
#include "sim/models/pmac_model.h"
#include "sim/models/can_bus.h"
#include "sim/render.h"
#include "sim/surface.h"
#include "sim/world.h"

// The C names of the fault kinds are the fault plan's own.
static_assert(int(SIM_FAULT_DROP) == int(FAULT_DROP) && int(SIM_FAULT_LATE) == int(FAULT_LATE) &&
              int(SIM_FAULT_GARBLE) == int(FAULT_GARBLE) && int(SIM_FAULT_ECHO) == int(FAULT_ECHO) &&
              int(SIM_FAULT_NAK) == int(FAULT_NAK) && int(SIM_FAULT_HANGUP) == int(FAULT_HANGUP) &&
              int(SIM_FAULT_NO_LINE_END) == int(FAULT_NO_LINE_END) && int(SIM_FAULT_REGISTER) == int(FAULT_REGISTER) &&
              int(SIM_FAULT_CODE) == int(FAULT_CODE) && int(SIM_FAULT_CHECKSUM) == int(FAULT_CHECKSUM) &&
              int(SIM_FAULT_LENGTH) == int(FAULT_LENGTH) && int(SIM_FAULT_REPORT) == int(FAULT_REPORT) &&
              int(SIM_FAULT_GAP) == int(FAULT_GAP) && int(SIM_FAULT_FLOOD) == int(FAULT_FLOOD) &&
              int(SIM_FAULT_TRICKLE) == int(FAULT_TRICKLE) && int(SIM_FAULT_FLOOD_AFTER) == int(FAULT_FLOOD_AFTER) &&
              int(SIM_FAULT_TRICKLE_AFTER) == int(FAULT_TRICKLE_AFTER) && int(FAULT_KIND_COUNT) == 18);

namespace {

// One lock guards the world pointer and whatever is reached through it. world is null until
// sim_start succeeds and again after sim_stop. error is the slot's own and not the world's, so the
// message of a start that failed can be read when there is no world.
struct WorldSlot {
    std::mutex lock;
    World *world = nullptr;
    std::string error;
};

// The live-display substitute, when the process has loaded it, writes its picture beside the user's
// files through a part file renamed into place, a few times a second from a thread of its own: at the
// process's end past its bound it begins no picture more and stops the one being written, its part
// removed, so that the end leaves none behind.
void end_live_display()
{
    void *display = pl_dl_open_loaded("raravevir.dll");
    if (display == nullptr)
        return;
    // A library of that name without the entry point is left to itself.
    if (auto end = reinterpret_cast<void (*)()>(pl_dl_symbol(display, "ld_sim_end")))
        end();
    // Gives back the handle taken above, whether or not the entry point was found.
    pl_dl_close(display);
}

// The sum of the times handed to sim_add_frame_time, in microseconds of real time. It lives
// outside the world, so a new sim_start does not reset it, and it is atomic so that adding to it
// never waits for the world's lock.
std::atomic<int64_t> &frame_time_us()
{
    static std::atomic<int64_t> total{0};
    return total;
}

WorldSlot &slot()
{
    // Made in place and never destroyed (model threads may outlive static exit), never on the heap: a
    // first use short of memory takes none, where a refusal thrown out of it would end the process.
    alignas(WorldSlot) static unsigned char room[sizeof(WorldSlot)];
    // The language runs this initialisation once, even when several threads make the first call
    // together; the later ones wait and get the same slot.
    static WorldSlot *s = new (room) WorldSlot;
    return *s;
}

// Runs f(world) under the world's lock; without a world the answer is `none`, and so it is when the
// world runs out of memory doing the call (exceptions do not leave the library).
template <typename R, typename F>
R with_world(R none, F &&f)
{
    // The mutex is not recursive: f must not call an entry point that takes the lock again, or the
    // thread waits for itself. R is deduced from none, so callers cast it to the exact type they
    // return.
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    try {
        return s.world ? f(*s.world) : none;
    } catch (const std::bad_alloc &) {
        // Whatever f had done before memory ran out stays done, and the caller cannot tell this
        // answer from that of a missing world. Exceptions other than std::bad_alloc are not caught
        // here.
        return none;
    }
}

// Runs f(world, device) under the world's lock for the named device: SIM_NO_WORLD without a world,
// SIM_NO_DEVICE without such a device.
template <typename F>
int32_t with_device(const char *device, F &&f)
{
    // The device pointer is looked up anew at each call and used only while the lock is held; f
    // must not keep it, since a later sim_start or sim_stop takes the world down.
    return with_world(int32_t(SIM_NO_WORLD), [&](World &w) -> int32_t {
        WorldDevice *d = w_device(&w, device);
        return d != nullptr ? f(w, *d) : int32_t(SIM_NO_DEVICE);
    });
}

// A call of the CAN bridge's entry points: the faults of the bridge's plan (and the node's, for an
// SDO) are served first, a late answer outside the world's lock; then f does the call's work. No
// world: not connected.
template <typename F>
int32_t can_call(const char *call, int32_t node, int64_t address, SimCanSdo *sdo, F &&f)
{
    // hit and faulted stand outside the lambda because the fault is picked under the lock but
    // carried out after it is released.
    SimFault hit;
    bool faulted = false;
    if (with_world(false, [&](World &w) {
            faulted = cb_fault(&w, call, node, address, &hit);
            // The call that waits is in the logs' files at once.
            if (faulted && hit.kind == FAULT_LATE)
                w_flush_logs(&w);
            // The true says only that a world was there; whether a fault hit travels in faulted.
            // So a false from with_world means no world, or memory that ran out, and the call ends
            // with -2.
            return true;
        }) == false)
        return -2;
    if (faulted) {
        switch (hit.kind) {
        case FAULT_CODE:
            // The value itself becomes the call's return, and f never runs: a fault with value -7
            // makes the call return -7.
            return int32_t(hit.value);
        case FAULT_DROP:
            return -3;
        case FAULT_NAK:
            // A refusal has two shapes. A call without an SDO just returns -1. An SDO call returns
            // 1, as the exchange took place, and carries the refusal in its result: a value of 5
            // gives result -1 and abort_code 5.
            if (sdo == nullptr)
                return -1;
            sdo->result = -1;
            sdo->abort_code = uint32_t(hit.value);
            return 1;
        case FAULT_LATE:
            // Other entry points go on during this sleep because the lock is free. The call's own
            // work is still to come, so its effect is late as well as its answer.
            pl_sleep_ms(hit.value);
            break;
        default:
            break;
        }
    }
    // The world is looked up a second time: during a late answer it may have been stopped, which
    // gives -2, or replaced, in which case f works on the new one. No reference from the first
    // lookup may be carried over to here.
    return with_world(int32_t(-2), [&](World &w) -> int32_t { return f(w); });
}

}  // namespace

extern "C" {

int32_t sim_start(const char *scenario_path)
{
    // The lock is held for the whole start, so calls from other threads wait and then see either
    // the new world or none.
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.world) {
        // The old world goes before the new scenario is read. A start that fails therefore leaves
        // no world at all, not the previous one.
        w_stop(s.world);
        s.world = nullptr;
    }
    s.error.clear();
    // A scenario that memory cannot hold starts nothing (w_start takes down what it made).
    World *w = nullptr;
    try {
        Scenario sc;
        // The order matters: w_start runs only on a scenario that was read in full, and whichever
        // step fails writes its reason to the slot's error.
        if (!sc_read(scenario_path, &sc, &s.error) || !w_start(sc, &w, &s.error))
            return -1;
    } catch (const std::bad_alloc &) {
        // Building the message takes memory too, so it has a guard of its own. When even that
        // fails, the caller still gets -1, only without this text.
        try {
            // A null path is put in as empty text, because adding a null pointer to a std::string
            // is undefined. For the path "a.txt" the message reads "Simulator: a.txt:0: out of
            // memory".
            s.error = std::string("Simulator: ") + (scenario_path ? scenario_path : "") + ":0: out of memory";
        } catch (const std::bad_alloc &) {
        }
        return -1;
    }
    s.world = w;
    return SIM_OK;
}

void sim_stop(void)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    w_stop(s.world);
    // From here on the entry points answer as they do without a world. Text pointers handed out
    // earlier by sim_config_dir, sim_port and sim_live_png pointed into the world's strings and
    // must not be used any more.
    s.world = nullptr;
}

void sim_remove_folder(void)
{
    {
        // The inner block exists to release the lock before the display is ended; held any longer,
        // the display's question to the world would wait for this thread while this thread waits
        // for the display.
        WorldSlot &s = slot();
        std::lock_guard<std::mutex> hold(s.lock);
        try {
            // The models stop first, so that the logs hold what reached them.
            w_halt_devices(s.world);
            w_write_logs(s.world);
        } catch (const std::bad_alloc &) {
            // The logs are lost; the folder still goes.
        }
        // The folder goes last, after the logs were written. The world stays in the slot; taking
        // it down is left to sim_stop or the next sim_start.
        w_remove_folder(s.world);
    }
    // Outside the world's lock: the display asks the world where its picture goes.
    end_live_display();
}

const char *sim_error(void)
{
    // Points into the slot's own string, which the next sim_start clears or rewrites: a caller
    // that wants to keep the message copies it first.
    return slot().error.c_str();
}

const char *sim_config_dir(void)
{
    // The pointer belongs to the world's scenario and outlives the lock, but not the world; copy
    // the text before sim_stop or another sim_start.
    return with_world<const char *>("", [](World &w) { return w.sc.config_dir.c_str(); });
}

const char *sim_port(int32_t com)
{
    return with_world<const char *>(nullptr, [com](World &w) -> const char * {
        for (const WorldDevice &d : w.devices) {
            // Port number 0 matches nothing, even when a device carries com 0, so asking for it
            // gives null and not the first such device.
            if (d.com == com && com != 0)
                return d.port.c_str();
        }
        return nullptr;
    });
}

int32_t sim_camera(SimCamera *camera)
{
    return with_world(int32_t(SIM_NO_WORLD), [camera](World &w) -> int32_t {
        // Tested inside the lambda, so without a world the answer is SIM_NO_WORLD even for a null
        // pointer. The other entry points that check their arguments under the lock keep the same
        // order.
        if (camera == nullptr)
            return SIM_BAD_ARGUMENT;
        const ScCamera &c = w.sc.camera;
        camera->width = c.width;
        camera->height = c.height;
        camera->bits = c.bits;
        camera->devices = c.devices;
        camera->cameras = c.cameras;
        // The number of modes is also the bound for sim_camera_mode, whose index runs from 0 to
        // one less than this.
        camera->modes = int32_t(c.modes.size());
        camera->frame_rate = c.frame_rate;
        camera->pixel_um = c.pixel_um;
        // A scenario value of zero or less means the whole frame time in microseconds: at 25
        // frames a second, 1e6 / 25 = 40000.
        camera->shutter_full = c.shutter_full > 0 ? c.shutter_full : 1e6 / c.frame_rate;
        camera->noise = c.noise;
        camera->row_timing = c.row_timing ? 1 : 0;
        camera->interlaced = c.interlaced ? 1 : 0;
        return SIM_OK;
    });
}

int32_t sim_camera_mode(int32_t index, SimCameraMode *mode)
{
    return with_world(int32_t(SIM_NO_WORLD), [index, mode](World &w) -> int32_t {
        const std::vector<ScMode> &modes = w.sc.camera.modes;
        if (mode == nullptr || index < 0 || size_t(index) >= modes.size())
            return SIM_BAD_ARGUMENT;
        const ScMode &m = modes[size_t(index)];
        // Clears the whole struct first, so that the bytes after a short name are zero and not
        // what the caller had there. snprintf then cuts a name that is too long and still ends it
        // with a zero.
        std::memset(mode, 0, sizeof *mode);
        std::snprintf(mode->name, sizeof mode->name, "%s", m.name.c_str());
        mode->width = m.width;
        mode->height = m.height;
        mode->bits = m.bits;
        mode->frame_rate = m.frame_rate;
        mode->scale = m.scale;
        return SIM_OK;
    });
}

const char *sim_live_png(void)
{
    return with_world<const char *>("", [](World &w) { return w.sc.live_png.c_str(); });
}

double sim_time_scale(void)
{
    return pl_time_scale();
}

int64_t sim_world_us(void)
{
    return with_world(int64_t(0), [](World &w) { return w_now_us(&w); });
}

int64_t sim_frame_number(void)
{
    return with_world(int64_t(-1), [](World &w) {
        // Counts whole frames since world time zero: 2520000 us at 30 frames a second is 75.6, so
        // frame 75. As frame 0 is a real one, a missing world answers -1.
        return int64_t(std::floor(double(w_now_us(&w)) * 1e-6 * w.sc.camera.frame_rate));
    });
}

int32_t sim_fault(const char *device, const char *kind, int64_t from, int64_t times, int64_t value, int64_t address)
{
    // The null means that no call name is given; sim_fault_call stores it as an empty name.
    return sim_fault_call(device, nullptr, kind, from, times, value, address);
}

int32_t sim_fault_call(const char *device, const char *call, const char *kind, int64_t from, int64_t times,
                       int64_t value, int64_t address)
{
    return with_device(device, [&](World &, WorldDevice &d) -> int32_t {
        SimFault f;
        f.kind = fp_kind_of(kind);
        f.from = from;
        f.times = times;
        f.value = value;
        f.address = address;
        f.call = call != nullptr ? call : "";
        // Everything is checked before fp_arm, so a refused fault leaves the plan as it was. from
        // counts from 1, times may be 0, and -1 is the lowest address, the one used by calls that
        // have none. value is not checked here, since its meaning depends on the kind.
        if (f.kind == FAULT_NONE || from < 1 || times < 0 || address < -1)
            return SIM_BAD_ARGUMENT;
        fp_arm(d.faults, f);
        return SIM_OK;
    });
}

int32_t sim_fault_next(const char *device, const char *call, int64_t address, int64_t *value)
{
    return with_device(device, [&](World &, WorldDevice &d) -> int32_t {
        SimFault hit;
        // Without a hit, *value is left untouched, so the caller should read it only after a kind
        // came back.
        if (!fp_next_call(d.faults, call, address, &hit))
            return SIM_FAULT_NONE;
        if (value != nullptr)
            *value = hit.value;
        // The plan's own number can go out as a C fault kind because the static_assert at the top
        // ties the two lists together. This call only reports the fault; carrying it out is the
        // caller's work.
        return hit.kind;
    });
}

int32_t sim_log_add(const char *device, const char *text)
{
    return with_device(device, [text](World &, WorldDevice &d) -> int32_t {
        if (text == nullptr)
            return SIM_BAD_ARGUMENT;
        ml_add(d.log, text);
        return SIM_OK;
    });
}

int32_t sim_fault_clear(const char *device)
{
    return with_device(device, [](World &, WorldDevice &d) -> int32_t {
        fp_clear(d.faults);
        return SIM_OK;
    });
}

int32_t sim_log(const char *device, char *text, int32_t size)
{
    return with_device(device, [text, size](World &, WorldDevice &d) -> int32_t {
        std::string all = ml_text(d.log);
        if (text != nullptr && size > 0) {
            // Keeps one byte for the closing zero. With size 4 and the log "abcdef", the caller
            // gets "abc" and the return value 6.
            size_t n = all.size() < size_t(size) - 1 ? all.size() : size_t(size) - 1;
            std::memcpy(text, all.data(), n);
            text[n] = '\0';
        }
        // The full length of the log, not the part copied: a caller can ask with a null text first
        // and then bring a buffer of that length plus one. The log may grow between the two calls,
        // so the second answer has to be checked as well.
        return int32_t(all.size() > INT32_MAX ? INT32_MAX : all.size());
    });
}

int32_t sim_log_clear(const char *device)
{
    return with_device(device, [](World &, WorldDevice &d) -> int32_t {
        ml_clear(d.log);
        return SIM_OK;
    });
}

int32_t sim_device_set(const char *device, const char *setting, double value)
{
    return with_device(device, [setting, value](World &, WorldDevice &d) -> int32_t {
        // Each device brings its own set function and model pointer, so this code needs no
        // knowledge of the device's type; the answer is passed on as it comes.
        return setting ? d.set(d.model, setting, value) : int32_t(SIM_BAD_ARGUMENT);
    });
}

int32_t sim_state(const char *device, const char *name, double *value)
{
    return with_device(device, [name, value](World &, WorldDevice &d) -> int32_t {
        return name && value ? d.state(d.model, name, value) : int32_t(SIM_BAD_ARGUMENT);
    });
}

double sim_pzt_nm(void)
{
    // The 0.0 for a missing world looks the same as a true position of zero; a caller that must
    // tell them apart needs another call, such as sim_camera, which answers SIM_NO_WORLD.
    return with_world(0.0, [](World &w) { return w_pzt_nm(&w); });
}

double sim_light_level(void)
{
    return with_world(0.0, [](World &w) { return w_light_factor(&w); });
}

double sim_pzt_nm_at(int64_t world_us)
{
    return with_world(0.0, [world_us](World &w) { return w_pzt_nm_at(&w, world_us); });
}

void sim_add_frame_time(int64_t real_us)
{
    frame_time_us().fetch_add(real_us);
}

int64_t sim_frame_time_us(void)
{
    return frame_time_us().load();
}

int64_t sim_trigger_us(void)
{
    return with_world(int64_t(-1), [](World &w) { return w_trigger_us(&w); });
}

int32_t sim_surface_heights(int32_t x, int32_t y, int32_t width, int32_t height, double *heights)
{
    return with_world(int32_t(SIM_NO_WORLD), [&](World &w) -> int32_t {
        const ScCamera &cam = w.sc.camera;
        // The window must lie wholly inside the camera's picture: at a width of 640, x 600 with
        // width 40 passes and width 41 does not. The sums are made in 64 bits, since x + width
        // near the top of int32_t would overflow.
        if (heights == nullptr || x < 0 || y < 0 || width < 1 || height < 1 || int64_t(x) + width > cam.width ||
            int64_t(y) + height > cam.height)
            return SIM_BAD_ARGUMENT;
        sf_height_map(w.sc.surface, cam.width, cam.height, x, y, width, height, heights);
        return SIM_OK;
    });
}

int32_t sim_render_frame(void *frame, int32_t width, int32_t height, int32_t bits, double z_nm, uint64_t seed)
{
    return with_world(int32_t(SIM_NO_WORLD), [&](World &w) -> int32_t {
        // Light and focus are read under the same hold of the lock as the rendering, so no other
        // entry point can change the world between them and the frame.
        RenderState state{w_camera_light(&w), w_focus(&w)};
        return rd_frame(w.sc, state, frame, width, height, bits, z_nm, seed) == 0 ? SIM_OK : SIM_BAD_ARGUMENT;
    });
}

int32_t sim_render_window(void *frame, int32_t grid_w, int32_t grid_h, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t bits, int64_t exposure_start_us, int64_t exposure_us, double light_scale,
                          uint64_t frame_number)
{
    // The world is called world here and not w, because w is the window's width in this function.
    return with_world(int32_t(SIM_NO_WORLD), [&](World &world) -> int32_t {
        return w_render_window(&world, frame, grid_w, grid_h, x, y, w, h, bits, exposure_start_us, exposure_us,
                               light_scale, frame_number) == 0
                   ? SIM_OK
                   : SIM_BAD_ARGUMENT;
    });
}

int32_t sim_bhw_call(const char *entry, SimBhwCall *call)
{
    return with_world(int32_t(SIM_NO_WORLD), [entry, call](World &w) -> int32_t {
        // A scenario without this device leaves w.bhw null, which is answered as a bad argument
        // and not as a missing device.
        if (entry == nullptr || call == nullptr || w.bhw == nullptr)
            return SIM_BAD_ARGUMENT;
        return bhw_call(static_cast<BhwModel *>(w.bhw), entry, call);
    });
}

int32_t sim_bhw_take_can(SimBhwCan *message)
{
    return with_world(int32_t(0), [message](World &w) -> int32_t {
        return message && w.bhw ? bhw_take_can(static_cast<BhwModel *>(w.bhw), message) : 0;
    });
}

}  // extern "C"

// ---- the PMAC board ----

namespace {

// Runs f(board) under the world's lock for the board "PMAC<device>".
template <typename F>
int32_t with_pmac(uint32_t device, F &&f)
{
    // The board is found by number and not by name, so this goes around with_device; the lock and
    // the answer without a world are the same.
    return with_world(int32_t(SIM_NO_WORLD), [&](World &w) -> int32_t {
        PmacModel *m = pmac_model_of(&w, device);
        return m != nullptr ? f(m) : int32_t(SIM_NO_DEVICE);
    });
}

}  // namespace

extern "C" {

int32_t sim_pmac_open(uint32_t device)
{
    return with_pmac(device, [](PmacModel *m) { return pmac_open(m); });
}

int32_t sim_pmac_close(uint32_t device)
{
    return with_pmac(device, [](PmacModel *m) { return pmac_close(m); });
}

int32_t sim_pmac_get(uint32_t device, char letter, uint32_t number, double fallback, double *value)
{
    return with_pmac(device, [&](PmacModel *m) {
        // With a null value nothing is read, yet the answer is still SIM_OK: it tells only that
        // the board exists.
        if (value)
            *value = pmac_get(m, letter, number, fallback);
        return int32_t(SIM_OK);
    });
}

int32_t sim_pmac_set(uint32_t device, char letter, uint32_t number, double value)
{
    return with_pmac(device, [&](PmacModel *m) {
        pmac_set(m, letter, number, value);
        return int32_t(SIM_OK);
    });
}

int32_t sim_pmac_command(uint32_t device, const char *command, char *reply, int32_t size)
{
    return with_pmac(device, [&](PmacModel *m) -> int32_t {
        // The command is carried out before the reply buffer is looked at, so a null reply does
        // not make this a harmless question about the size; asking again runs the command again.
        const std::string text = pmac_command(m, command ? command : "");
        if (reply == nullptr || size <= 0)
            return int32_t(text.size());
        const size_t n = std::min(text.size(), size_t(size - 1));
        std::memcpy(reply, text.data(), n);
        reply[n] = 0;
        // Unlike sim_log, this is the number of characters copied. A reply of 10 characters with
        // size 8 gives 7 characters, a zero and the return value 7, so a return of size - 1 may
        // mean that the reply was cut.
        return int32_t(n);
    });
}

int32_t sim_pmac_ready(uint32_t device)
{
    return with_pmac(device, [](PmacModel *m) { return int32_t(pmac_ready(m) ? 1 : 0); });
}

int32_t sim_pmac_next_char(uint32_t device)
{
    return with_pmac(device, [](PmacModel *m) { return pmac_next_char(m); });
}

int32_t sim_pmac_push_char(uint32_t device, int32_t character)
{
    return with_pmac(device, [&](PmacModel *m) {
        pmac_push_char(m, character);
        return int32_t(SIM_OK);
    });
}

int32_t sim_pmac_arm(uint32_t device, void *event)
{
    return with_pmac(device, [&](PmacModel *m) {
        pmac_arm(m, event);
        return int32_t(SIM_OK);
    });
}

// ---- CAN bus ----

int32_t sim_can_enumerate(uint8_t *entries, int32_t capacity)
{
    int32_t r = can_call("CAN_EnumerateBridges", -1, -1, nullptr,
                         [&](World &w) { return cb_enumerate(&w, entries, capacity); });
    // To the caller, no world means no bridges found, so -2 becomes 0. Other negative answers,
    // such as the -3 of a dropped call, pass through.
    return r == -2 ? 0 : r;
}

int32_t sim_can_connect(uint32_t ip)
{
    // The two -1 stand for no node and no address, and the null for no SDO, so a refusal fault on
    // this call comes back as a plain -1. The other bridge calls below that have no SDO do the
    // same.
    return can_call("CAN_Connect", -1, -1, nullptr, [&](World &w) { return cb_connect(&w, ip); });
}

int32_t sim_can_disconnect(void)
{
    return can_call("CAN_Disconnect", -1, -1, nullptr, [&](World &w) { return cb_disconnect(&w); });
}

int32_t sim_can_firmware(uint8_t *major, uint8_t *minor)
{
    return can_call("CAN_GetFirmwareVersion", -1, -1, nullptr, [&](World &w) { return cb_firmware(&w, major, minor); });
}

int32_t sim_can_get_config(uint8_t *node, uint32_t *rate)
{
    return can_call("CAN_GetBridgeConfiguration", -1, -1, nullptr,
                    [&](World &w) { return cb_get_config(&w, node, rate); });
}

int32_t sim_can_set_config(uint8_t node, uint32_t rate)
{
    return can_call("CAN_SetBridgeConfiguration", -1, -1, nullptr,
                    [&](World &w) { return cb_set_config(&w, node, rate); });
}

int32_t sim_can_last_error(int32_t *error)
{
    return can_call("CAN_GetLastBridgeError", -1, -1, nullptr, [&](World &w) { return cb_last_error(&w, error); });
}

int32_t sim_can_reset(void)
{
    return can_call("CAN_ResetBridge", -1, -1, nullptr, [&](World &w) { return cb_reset(&w); });
}

int32_t sim_can_nodes(uint8_t *states)
{
    return can_call("CAN_EnumerateNodes", -1, -1, nullptr, [&](World &w) { return cb_nodes(&w, states); });
}

int32_t sim_can_sdo(const char *call, int32_t node, int32_t index, int32_t sub, uint8_t *data, int32_t size,
                    int32_t write, SimCanSdo *result)
{
    // Cleared before the faults are served, so that a call that ends early, dropped or without a
    // world, leaves zeros and not the result of the call before. result must not be null.
    result->result = 0;
    result->abort_code = 0;
    // The object index serves as the fault's address, so a fault can be aimed at one object of one
    // node; sub is not passed to the fault plan.
    return can_call(call, node, index, result, [&](World &w) {
        return cb_sdo(&w, call, node, index, sub, data, size, write != 0, result);
    });
}

int32_t sim_can_take_pdos(SimCanPdo *pdos, int32_t capacity, int32_t *overrun)
{
    *overrun = 0;
    // Goes straight to with_world and not through can_call, so the bridge's faults neither hit
    // this call nor count it; the same holds for sim_can_take_emcy. Without a world it answers 0
    // messages, with overrun already cleared.
    return with_world(int32_t(0), [&](World &w) { return cb_take_pdos(&w, pdos, capacity, overrun); });
}

int32_t sim_can_take_emcy(SimCanEmcy *emcy, int32_t capacity)
{
    return with_world(int32_t(0), [&](World &w) { return cb_take_emcy(&w, emcy, capacity); });
}

int32_t sim_can_log(const char *text)
{
    return with_world(int32_t(SIM_NO_WORLD), [&](World &w) {
        cb_log(&w, text);
        return int32_t(SIM_OK);
    });
}

}  // extern "C"
