// Finding the world library among the loaded ones and binding its entry points once.
#include "sim/link/sl_world.h"

#include <mutex>

#include "platform/dynlib.h"

namespace {

bool bind(SlWorld *w)
{
    void *lib = pl_dl_open_loaded("libTinkraSim.so");
    if (lib == nullptr)
        return false;
    auto get = [&](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(pl_dl_symbol(lib, name));
        return slot != nullptr;
    };
    bool ok = get(w->camera, "sim_camera") && get(w->camera_mode, "sim_camera_mode") &&
              get(w->live_png, "sim_live_png") && get(w->world_us, "sim_world_us") &&
              get(w->trigger_us, "sim_trigger_us") && get(w->render_window, "sim_render_window") &&
              get(w->log_add, "sim_log_add") && get(w->fault_next, "sim_fault_next") &&
              get(w->add_frame_time, "sim_add_frame_time") && get(w->state, "sim_state");
    if (!ok)
        pl_dl_close(lib);
    return ok;
}

}  // namespace

const SlWorld *sl_world()
{
    static std::mutex lock;
    static SlWorld world;
    static bool bound = false;
    std::lock_guard<std::mutex> hold(lock);
    if (!bound)
        bound = bind(&world);
    return bound ? &world : nullptr;
}
