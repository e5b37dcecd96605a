// Instrument operations the console session calls that do not have headers of their own yet;
// declared here until their modules publish them.
#pragma once

#include <cstdint>

struct sysInfo;

extern uint8_t pifocCookEnabled;
extern uint8_t pifocDeglitchEnabled;
int32_t sb_inst_off(sysInfo *record);
