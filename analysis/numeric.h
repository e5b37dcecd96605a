// Numeric routines: the reflection phase at a surface (the integer power is in ipow.h).
#pragma once

#include <cstdint>

// Mean of the s and p reflection phase shifts (degrees) at a surface of
// complex index n + ik met at angle (degrees) from the ambient air; the two
// phases are stored where asked.
double u_reflection_phase(double n, double k, double angle, double *s_phase, double *p_phase);

// Reflection phase (radians) at normal incidence: atan2(2k, n^2 + k^2 - 1),
// 0 when both n and k are negligible or the phase is undefined.
double u_reflection_phase_normal(double n, double k);
