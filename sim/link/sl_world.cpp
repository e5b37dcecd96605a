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
              get(w->add_frame_time, "sim_add_frame_time") && get(w->bhw_call, "sim_bhw_call") &&
              get(w->bhw_take_can, "sim_bhw_take_can") && get(w->pmac_open, "sim_pmac_open") &&
              get(w->pmac_close, "sim_pmac_close") && get(w->pmac_get, "sim_pmac_get") &&
              get(w->pmac_set, "sim_pmac_set") && get(w->pmac_command, "sim_pmac_command") &&
              get(w->pmac_ready, "sim_pmac_ready") && get(w->pmac_next_char, "sim_pmac_next_char") &&
              get(w->pmac_push_char, "sim_pmac_push_char") && get(w->pmac_arm, "sim_pmac_arm") &&
              get(w->state, "sim_state");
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
