// Finding the world library among the loaded ones and binding its entry points once.
#include "sim/link/sl_world.h"

#include <mutex>

#ifndef TINKRA_SIM_LINKED
#include "platform/dynlib.h"
#endif

// A loaded world is reached by name only: the substitute must not need its symbols to load.
#ifdef TINKRA_SIM_LINKED
#define SL_FN(name) &name
#else
// The null only fills the third argument of get: the unlinked binder ignores it and takes the
// function's type from the slot itself.
#define SL_FN(name) nullptr
#endif

namespace {

// Every entry point through one binder: get(slot, name) for each, true when all were found.
template <typename Get>
bool bind_all(SlWorld *w, Get &&get)
{
    // The chain stops at the first get that returns false, so the slots before it are filled and
    // those after it untouched; the table may be used only when the whole chain gave true. A new
    // SlWorld member needs its own line here, or its slot stays null while the binding still
    // counts as complete.
    return get(w->camera, "sim_camera", SL_FN(sim_camera)) &&
           get(w->camera_mode, "sim_camera_mode", SL_FN(sim_camera_mode)) &&
           get(w->live_png, "sim_live_png", SL_FN(sim_live_png)) &&
           get(w->world_us, "sim_world_us", SL_FN(sim_world_us)) &&
           get(w->trigger_us, "sim_trigger_us", SL_FN(sim_trigger_us)) &&
           get(w->render_window, "sim_render_window", SL_FN(sim_render_window)) &&
           get(w->log_add, "sim_log_add", SL_FN(sim_log_add)) &&
           get(w->fault_next, "sim_fault_next", SL_FN(sim_fault_next)) &&
           get(w->add_frame_time, "sim_add_frame_time", SL_FN(sim_add_frame_time)) &&
           get(w->bhw_call, "sim_bhw_call", SL_FN(sim_bhw_call)) &&
           get(w->bhw_take_can, "sim_bhw_take_can", SL_FN(sim_bhw_take_can)) &&
           get(w->pmac_open, "sim_pmac_open", SL_FN(sim_pmac_open)) &&
           get(w->pmac_close, "sim_pmac_close", SL_FN(sim_pmac_close)) &&
           get(w->pmac_get, "sim_pmac_get", SL_FN(sim_pmac_get)) &&
           get(w->pmac_set, "sim_pmac_set", SL_FN(sim_pmac_set)) &&
           get(w->pmac_command, "sim_pmac_command", SL_FN(sim_pmac_command)) &&
           get(w->pmac_ready, "sim_pmac_ready", SL_FN(sim_pmac_ready)) &&
           get(w->pmac_next_char, "sim_pmac_next_char", SL_FN(sim_pmac_next_char)) &&
           get(w->pmac_push_char, "sim_pmac_push_char", SL_FN(sim_pmac_push_char)) &&
           get(w->pmac_arm, "sim_pmac_arm", SL_FN(sim_pmac_arm)) &&
           get(w->state, "sim_state", SL_FN(sim_state)) &&
           get(w->can_enumerate, "sim_can_enumerate", SL_FN(sim_can_enumerate)) &&
           get(w->can_connect, "sim_can_connect", SL_FN(sim_can_connect)) &&
           get(w->can_disconnect, "sim_can_disconnect", SL_FN(sim_can_disconnect)) &&
           get(w->can_firmware, "sim_can_firmware", SL_FN(sim_can_firmware)) &&
           get(w->can_get_config, "sim_can_get_config", SL_FN(sim_can_get_config)) &&
           get(w->can_set_config, "sim_can_set_config", SL_FN(sim_can_set_config)) &&
           get(w->can_last_error, "sim_can_last_error", SL_FN(sim_can_last_error)) &&
           get(w->can_reset, "sim_can_reset", SL_FN(sim_can_reset)) &&
           get(w->can_nodes, "sim_can_nodes", SL_FN(sim_can_nodes)) &&
           get(w->can_sdo, "sim_can_sdo", SL_FN(sim_can_sdo)) &&
           get(w->can_take_pdos, "sim_can_take_pdos", SL_FN(sim_can_take_pdos)) &&
           get(w->can_take_emcy, "sim_can_take_emcy", SL_FN(sim_can_take_emcy)) &&
           get(w->can_log, "sim_can_log", SL_FN(sim_can_log));
}

#ifdef TINKRA_SIM_LINKED
bool bind(SlWorld *w)
{
    // The lambda is generic because every slot has a function pointer type of its own.
    return bind_all(w, [](auto &slot, const char *, auto function) {
        slot = function;
        return true;
    });
}
#else
// Binds all or nothing: one name the library lacks, say sim_can_log, makes the result false even
// though every other slot was found.
bool bind(SlWorld *w)
{
    void *lib = pl_dl_open_loaded("libTinkraSim.so");
    if (lib == nullptr)
        return false;
    bool ok = bind_all(w, [&](auto &slot, const char *name, auto) {
        // decltype(slot) is a reference type, so the reference is stripped to get the pointer type
        // the symbol's address is cast to.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(pl_dl_symbol(lib, name));
        return slot != nullptr;
    });
    // The handle is given back on failure only. After a success it is deliberately kept open and
    // stored nowhere, since the bound pointers lead into the library's code.
    if (!ok)
        pl_dl_close(lib);
    return ok;
}
#endif

}  // namespace

// Binds on the first call that finds a world and hands out the same static table from then on. A
// failure is not remembered: a call made before the world is loaded gets null, and a later one
// tries again.
const SlWorld *sl_world()
{
    static std::mutex lock;
    static SlWorld world;
    static bool bound = false;
    // Held across the binding, so two threads never fill the table at once; once bound is true the
    // table is not written again, and callers read it without the lock.
    std::lock_guard<std::mutex> hold(lock);
    if (!bound)
        bound = bind(&world);
    return bound ? &world : nullptr;
}
