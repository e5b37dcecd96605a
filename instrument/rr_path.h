// Paths of ramp files: a name joined to the ramps directory with '/'.
#pragma once

#include <string>

// The path of a ramp file name: a name that starts with '.', '/' or '\' stays as it is; any other is
// put in the directory (or in "." when there is none). Backslashes are read as slashes.
std::string rr_ramp_path(const char *dir, const char *name);
