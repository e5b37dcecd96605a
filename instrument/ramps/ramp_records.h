// The ramp list's records live with the configuration (config/ramp_records.h), where the hardware
// layer that plays ramps can read them too.
#pragma once

#include "config/ramp_records.h"
