// PIFOC support: the set-up steps of instrument power-on that the console can switch off.
#pragma once

#include <cstdint>

// Non-zero: power-on runs the PIFOC cook step / the deglitch step (both 1 at start; the console
// switches both off).
extern uint8_t pifocCookEnabled;
extern uint8_t pifocDeglitchEnabled;
