// Register devices of the host: the register driver's device nodes "/dev/wrtdev<N>", opened,
// sent one control request and closed.
#pragma once

#include <cstddef>
#include <cstdint>

// The device node of board n ("/dev/wrtdev<n>") into buf; false when it does not fit.
bool pl_regdev_path(int32_t device_number, char *buf, size_t size);
// Opens board n's device node for control requests only, held exclusively (another open of the
// same node fails with EWOULDBLOCK); *fd receives the descriptor, -1 on failure. 0 or an errno value.
int pl_regdev_open(int32_t device_number, int64_t *fd);
// Issues one control request whose block is both input and output; 0 or an errno value.
int pl_regdev_control(int64_t fd, uint32_t control_code, void *block);
// Closes the descriptor; 0 or an errno value.
int pl_regdev_close(int64_t fd);
