// The frame grabber facade: opening and closing the acquisition manager for a system.
#pragma once

#include <cstdint>

struct sysInfo;

// Closes the frame grabber of the system (the console calls it at shut-down and before a new reset).
int32_t fg_done(sysInfo *si);
