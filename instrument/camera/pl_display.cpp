// Drawing commands to the live display: raw blocks, clearing a rectangle or the whole overlay, and
// the display setting.
#include <cstring>

#include "config/sysinfo.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/pl_layer.h"

// Zeroing the whole block first means a caller fills in just the fields its command uses, and no
// stack garbage reaches the library. The three non-zero constants are common to the commands built
// here.
pl_graphics_cmd_t pl_graphics_block(int32_t command)
{
    pl_graphics_cmd_t cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.command = command;
    cmd.one8 = 1;
    cmd.two9 = 2;
    cmd.one11 = 1;
    return cmd;
}

void pl_graphics_command(pl_graphics_cmd_t *cmd)
{
    // Without the library the command is dropped silently; callers get no status.
    if (const acq_api_t *api = acq_api())
        api->AcqDeviceSet("GRAPHICS COMMAND", cmd);
}

void pl_clear_rect(sysInfo *, const Window *w)
{
    pl_graphics_cmd_t cmd = pl_graphics_block(PL_GFX_CLEAR);
    cmd.x0 = w->x;
    cmd.y0 = w->y;
    cmd.x1 = w->width;
    cmd.y1 = w->height;
    cmd.colour = 0;
    pl_graphics_command(&cmd);
}

void pl_display_size(const sysInfo *si, int16_t *size)
{
    // Falls back to the grab frame's size when the display bit is not set, so pl_clear_overlay
    // still has an extent to clear.
    wn_point_t s = (si->displayType & 2) != 0 ? si->monitorSize : si->grabSize;
    size[0] = s.x;
    size[1] = s.y;
}

void pl_clear_overlay(sysInfo *si)
{
    int16_t size[2];
    pl_display_size(si, size);
    Window w = {0, 0, size[0], size[1]};
    pl_clear_rect(si, &w);
}

void pl_display_mode(int32_t value)
{
    pl_graphics_cmd_t cmd = pl_graphics_block(PL_GFX_DISPLAY);
    cmd.setting = value;
    pl_graphics_command(&cmd);
}
