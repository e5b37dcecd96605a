// The C entry points of the world: one world per process behind one lock.
#include "sim/sim_api.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "sim/render.h"
#include "sim/surface.h"
#include "sim/world.h"

// The C names of the fault kinds are the fault plan's own.
static_assert(int(SIM_FAULT_DROP) == int(FAULT_DROP) && int(SIM_FAULT_LATE) == int(FAULT_LATE) &&
              int(SIM_FAULT_GARBLE) == int(FAULT_GARBLE) && int(SIM_FAULT_ECHO) == int(FAULT_ECHO) &&
              int(SIM_FAULT_NAK) == int(FAULT_NAK) && int(SIM_FAULT_HANGUP) == int(FAULT_HANGUP) &&
              int(SIM_FAULT_NO_LINE_END) == int(FAULT_NO_LINE_END) && int(SIM_FAULT_REGISTER) == int(FAULT_REGISTER) &&
              int(SIM_FAULT_CODE) == int(FAULT_CODE) && int(FAULT_KIND_COUNT) == 10);

namespace {

struct WorldSlot {
    std::mutex lock;
    World *world = nullptr;
    std::string error;
};

std::atomic<int64_t> &frame_time_us()
{
    static std::atomic<int64_t> total{0};
    return total;
}

WorldSlot &slot()
{
    static WorldSlot *s = new WorldSlot;   // never destroyed: model threads may outlive static exit
    return *s;
}

}  // namespace

extern "C" {

int32_t sim_start(const char *scenario_path)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.world) {
        w_stop(s.world);
        s.world = nullptr;
    }
    s.error.clear();
    Scenario sc;
    if (!sc_read(scenario_path, &sc, &s.error))
        return -1;
    World *w = nullptr;
    if (!w_start(sc, &w, &s.error))
        return -1;
    s.world = w;
    return SIM_OK;
}

void sim_stop(void)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    w_stop(s.world);
    s.world = nullptr;
}

const char *sim_error(void)
{
    return slot().error.c_str();
}

const char *sim_config_dir(void)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.world ? s.world->sc.config_dir.c_str() : "";
}

const char *sim_port(int32_t com)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.world) {
        for (const WorldDevice &d : s.world->devices) {
            if (d.com == com && com != 0)
                return d.port.c_str();
        }
    }
    return nullptr;
}

int32_t sim_camera(SimCamera *camera)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    if (camera == nullptr)
        return SIM_BAD_ARGUMENT;
    const ScCamera &c = s.world->sc.camera;
    camera->width = c.width;
    camera->height = c.height;
    camera->bits = c.bits;
    camera->devices = c.devices;
    camera->cameras = c.cameras;
    camera->modes = int32_t(c.modes.size());
    camera->frame_rate = c.frame_rate;
    camera->pixel_um = c.pixel_um;
    camera->shutter_full = c.shutter_full > 0 ? c.shutter_full : 1e6 / c.frame_rate;
    camera->noise = c.noise;
    camera->row_timing = c.row_timing ? 1 : 0;
    camera->interlaced = c.interlaced ? 1 : 0;
    return SIM_OK;
}

int32_t sim_camera_mode(int32_t index, SimCameraMode *mode)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    const std::vector<ScMode> &modes = s.world->sc.camera.modes;
    if (mode == nullptr || index < 0 || size_t(index) >= modes.size())
        return SIM_BAD_ARGUMENT;
    const ScMode &m = modes[size_t(index)];
    std::memset(mode, 0, sizeof *mode);
    std::snprintf(mode->name, sizeof mode->name, "%s", m.name.c_str());
    mode->width = m.width;
    mode->height = m.height;
    mode->bits = m.bits;
    mode->frame_rate = m.frame_rate;
    mode->scale = m.scale;
    return SIM_OK;
}

const char *sim_live_png(void)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.world ? s.world->sc.live_png.c_str() : "";
}

double sim_time_scale(void)
{
    return pl_time_scale();
}

int64_t sim_world_us(void)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.world ? w_now_us(s.world) : 0;
}

int64_t sim_frame_number(void)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return -1;
    return int64_t(std::floor(double(w_now_us(s.world)) * 1e-6 * s.world->sc.camera.frame_rate));
}

int32_t sim_fault(const char *device, const char *kind, int64_t from, int64_t times, int64_t value, int64_t address)
{
    return sim_fault_call(device, nullptr, kind, from, times, value, address);
}

int32_t sim_fault_call(const char *device, const char *call, const char *kind, int64_t from, int64_t times,
                       int64_t value, int64_t address)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    WorldDevice *d = w_device(s.world, device);
    if (d == nullptr)
        return SIM_NO_DEVICE;
    SimFault f;
    f.kind = fp_kind_of(kind);
    f.from = from;
    f.times = times;
    f.value = value;
    f.address = address;
    f.call = call != nullptr ? call : "";
    if (f.kind == FAULT_NONE || from < 1 || times < 0 || address < -1)
        return SIM_BAD_ARGUMENT;
    fp_arm(d->faults, f);
    return SIM_OK;
}

int32_t sim_fault_next(const char *device, const char *call, int64_t address, int64_t *value)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    WorldDevice *d = w_device(s.world, device);
    if (d == nullptr)
        return SIM_NO_DEVICE;
    SimFault hit;
    if (!fp_next_call(d->faults, call, address, &hit))
        return SIM_FAULT_NONE;
    if (value != nullptr)
        *value = hit.value;
    return hit.kind;
}

int32_t sim_log_add(const char *device, const char *text)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    WorldDevice *d = w_device(s.world, device);
    if (d == nullptr)
        return SIM_NO_DEVICE;
    if (text == nullptr)
        return SIM_BAD_ARGUMENT;
    ml_add(d->log, text);
    return SIM_OK;
}

int32_t sim_fault_clear(const char *device)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    WorldDevice *d = w_device(s.world, device);
    if (d == nullptr)
        return SIM_NO_DEVICE;
    fp_clear(d->faults);
    return SIM_OK;
}

int32_t sim_log(const char *device, char *text, int32_t size)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    WorldDevice *d = w_device(s.world, device);
    if (d == nullptr)
        return SIM_NO_DEVICE;
    std::string all = ml_text(d->log);
    if (text != nullptr && size > 0) {
        size_t n = all.size() < size_t(size) - 1 ? all.size() : size_t(size) - 1;
        std::memcpy(text, all.data(), n);
        text[n] = '\0';
    }
    return int32_t(all.size() > INT32_MAX ? INT32_MAX : all.size());
}

int32_t sim_log_clear(const char *device)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    WorldDevice *d = w_device(s.world, device);
    if (d == nullptr)
        return SIM_NO_DEVICE;
    ml_clear(d->log);
    return SIM_OK;
}

int32_t sim_device_set(const char *device, const char *setting, double value)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    WorldDevice *d = w_device(s.world, device);
    if (d == nullptr)
        return SIM_NO_DEVICE;
    return setting ? d->set(d->model, setting, value) : SIM_BAD_ARGUMENT;
}

int32_t sim_state(const char *device, const char *name, double *value)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    WorldDevice *d = w_device(s.world, device);
    if (d == nullptr)
        return SIM_NO_DEVICE;
    return name && value ? d->state(d->model, name, value) : SIM_BAD_ARGUMENT;
}

double sim_pzt_nm(void)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.world ? w_pzt_nm(s.world) : 0.0;
}

double sim_light_level(void)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.world ? w_light_factor(s.world) : 0.0;
}

double sim_pzt_nm_at(int64_t world_us)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.world ? w_pzt_nm_at(s.world, world_us) : 0.0;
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
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.world ? w_trigger_us(s.world) : -1;
}

int32_t sim_surface_heights(int32_t x, int32_t y, int32_t width, int32_t height, double *heights)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    const ScCamera &cam = s.world->sc.camera;
    if (heights == nullptr || x < 0 || y < 0 || width < 1 || height < 1 || int64_t(x) + width > cam.width ||
        int64_t(y) + height > cam.height)
        return SIM_BAD_ARGUMENT;
    sf_height_map(s.world->sc.surface, cam.width, cam.height, x, y, width, height, heights);
    return SIM_OK;
}

int32_t sim_render_frame(void *frame, int32_t width, int32_t height, int32_t bits, double z_nm, uint64_t seed)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    RenderState state{w_light_factor(s.world), w_focus(s.world)};
    return rd_frame(s.world->sc, state, frame, width, height, bits, z_nm, seed) == 0 ? SIM_OK : SIM_BAD_ARGUMENT;
}

int32_t sim_render_window(void *frame, int32_t grid_w, int32_t grid_h, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t bits, int64_t exposure_start_us, int64_t exposure_us, double light_scale,
                          uint64_t frame_number)
{
    WorldSlot &s = slot();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.world)
        return SIM_NO_WORLD;
    return w_render_window(s.world, frame, grid_w, grid_h, x, y, w, h, bits, exposure_start_us, exposure_us,
                           light_scale, frame_number) == 0
               ? SIM_OK
               : SIM_BAD_ARGUMENT;
}

}  // extern "C"
