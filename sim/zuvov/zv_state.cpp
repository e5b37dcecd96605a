// The substitute's one state record and its small helpers.
#include "sim/zuvov/zv_state.h"

#include "platform/clock.h"
#include "sim/sim_api.h"
#include "sim/zuvov/zv_display.h"
#include "sim/zuvov/zv_log.h"

namespace {

// Ends the display thread before the state it reads goes away (the library unloaded, the program
// ending) when nothing has freed the device resources.
struct DisplayJanitor {
    zv_state_t &s;
    ~DisplayJanitor() { zv_display_stop(s); }
};

}  // namespace

zv_state_t &zv_state()
{
    static zv_state_t state;
    static DisplayJanitor janitor{state};   // made after the state, so it goes first
    return state;
}

const zv_mode_t *zv_mode_of(const zv_state_t &s, uint32_t id)
{
    uint32_t camera = id / 10, m = id % 10, device = camera / 10, c = camera % 10;
    if (m < 1 || m > s.camera.modes.size() || c < 1 || int32_t(c) > s.camera.cameras || device < 1 ||
        int32_t(device) > s.camera.devices)
        return nullptr;
    return &s.camera.modes[m - 1];
}

int32_t zv_line_clocks(const zv_mode_t &m)
{
    return m.width + m.width / 4;
}

int32_t zv_frame_lines(const zv_mode_t &m)
{
    return m.height + m.height * 3 / 32;
}

int zv_refuse(zv_state_t &s, int code, int result)
{
    s.last_error = code;
    return result;
}

bool zv_refused(zv_state_t &s, const zv_fault_t &fault)
{
    if (fault.kind == SIM_FAULT_CODE) {
        zv_refuse(s, int(fault.value));
        return true;
    }
    if (fault.kind == SIM_FAULT_LATE)
        pl_sleep_ms(fault.value);
    return false;
}

double zv_param(const zv_state_t &s, const char *name, double fallback)
{
    auto it = s.params.find(name);
    return it != s.params.end() ? it->second : fallback;
}
