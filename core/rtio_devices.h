// In-process register devices: the registry that register access consults before it opens a
// device file, so that a simulated board can stand where the driver's device would be.
#pragma once

#include <cstdint>

#include "core/rtio.h"

// An in-process register device: performs the one access the request describes (fills value on
// a read); returns 0, or an errno-style error number that stands for the failure.
using rtio_device_fn = int (*)(void *context, uint32_t control_code, rtioRequest *request);

// Registers (or replaces) the device of that number.
void rtio_register_device(int32_t device_number, rtio_device_fn handler, void *context);
// Forgets the device of that number; nothing when none is registered.
void rtio_unregister_device(int32_t device_number);

// Hands the request to the registered device of that number; ENODEV when there is none.
int rtio_device_call(int32_t device_number, uint32_t control_code, rtioRequest *request);
