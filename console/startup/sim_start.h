// The simulated instrument at start-up: when WX_SIM names a scenario, the world is loaded and
// started before the library starts, and stopped after the instrument has been shut down.
#pragma once

// No world when WX_SIM is unset or empty (real hardware). Otherwise loads libTinkraSim.so with the
// platform loader and starts the world of the scenario; its configuration folder becomes
// WX_CONFIG_DIR unless the user has set that. False, after printing why on standard error
// ("Simulator: <file>:<line>: <cause>"), when the world cannot be started. While the world runs,
// SIGTERM and SIGHUP remove the world's folder (and the copy of the configuration folder in it)
// before they end the process; with or without a world, they remove the temporary file of a write
// going on (pl_end_signal_install).
bool StartSimulator();
// Stops the world started by StartSimulator, if any, and puts back the handling of the end signals.
void StopSimulator();
