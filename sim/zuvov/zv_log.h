// The call log of the acquisition-manager substitute: one line per call with its arguments.
#pragma once

// Appends a line to the file named by $WX_SIM_ZV_LOG (nothing when unset). JOIN POINT: the world's
// log of received calls takes its place.
void zv_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
