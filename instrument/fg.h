// The frame-grabber operation the ramp statements use: switching live video.
#pragma once

#include <cstdint>

struct sysInfo;

// Switches live video on (non-zero) or off.
int32_t fg_grab_live(sysInfo *si, uint32_t on);
