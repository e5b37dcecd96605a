// The live-display module named in the acquisition manager's INI file: loading it and binding its
// five entry points (fringe count, phase resolution, scale, minimum area, free commands).
#pragma once

#include <cstdint>

// The module's entry points; their signatures are this system's choice (nothing calls them yet).
extern "C" {
using qs_ld_int_fn = int (*)(int value);
using qs_ld_double_fn = int (*)(double value);
using qs_ld_command_fn = int (*)(const char *command);
}

struct qs_ld_api_t {
    qs_ld_int_fn SetLDNFringes;
    qs_ld_int_fn SetLDPhaseRes;
    qs_ld_double_fn SetLDVarnScale;
    qs_ld_int_fn SetLDMinArea;
    qs_ld_command_fn RunLDCommand;
};

// Loads the module named by [ACQDEVICE1] MODULE of "ZuVov.ini" in the configuration folder (at most
// 255 characters; default "raravevir.dll") and binds the five entry points. 0, or
// ERR_ACQ_INVALID_DLL (not loadable, or an entry point missing: the module then stays loaded for
// the caller to drop with qs_ld_done).
int32_t qs_ld_init();
// Clears the entry points and unloads the module; 0.
int32_t qs_ld_done();
// The bound entry points, or null when the module is not bound.
const qs_ld_api_t *qs_ld_api();
// The module name the INI file gives (the default when it gives none).
void qs_ld_module_name(char *name, unsigned size);
