// Functions of other interpreter modules that the read-eval loop, program loading and the
// value code call; declared here until those modules publish headers of their own.
#pragma once

#include <cstdint>

// Run state.
void ExecImmediate();
int ResetRun(int keep);

// Workspace.
void AllocFastTab();
void FreeFastTab();
void ClearWorkspace();
void ClearChanged();

// Serial ports (core services).
#include "core/serial_port.h"
