// Stand-ins: the one way a function whose subsystem has not landed yet reports that it is missing.
#pragma once

#include <cstdint>

// Prints "<name> failed: ERR_NOT_IMPLEMENTED" through the print hook and returns ERR_NOT_IMPLEMENTED.
int32_t u_not_implemented(const char *name);
