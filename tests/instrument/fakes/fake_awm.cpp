// An interface library of the wavelength meter that lacks AWM_GetVacuumWavelength, loaded by the
// product through the real loader to show that a missing required function fails the load.
#include <cstdint>

#define AWM_EXPORT extern "C" __attribute__((visibility("default")))

AWM_EXPORT int32_t AWM_GetInterfaceVersion() { return 1; }
AWM_EXPORT int32_t AWM_Acquire(double) { return 0; }
