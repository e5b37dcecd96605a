// In-process register devices: handlers that take the register requests of one board number in
// place of the host's register driver (the simulated boards and the test doubles register here).
#pragma once

#include <cstdint>

#include "core/rtio.h"

// An in-process register device: performs the one access the request describes (fills value on a
// read); returns 0, or an errno-style error number that stands for the failure.
using rtio_device_fn = int (*)(void *context, uint32_t control_code, rtioRequest *request);

// Registers (or replaces) the device of a board number; a null handler unregisters it.
void rtio_register_device(int32_t device_number, rtio_device_fn handler, void *context);
void rtio_unregister_device(int32_t device_number);
// Hands the request to the registered device of that number; ENODEV when there is none.
int rtio_device_call(int32_t device_number, uint32_t control_code, rtioRequest *request);

// ---- internals of the register access ----

// The device registered for a board number; false when there is none.
bool rtio_find_device(int32_t device_number, rtio_device_fn *handler, void **context);
