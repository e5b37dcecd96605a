/* The PMAC communication library's entry points as this substitute gives them (C linkage): board
 * variables read and written by letter and number, text commands with their replies, the board's
 * unsolicited output line by line, the interrupt event, and the download and configuration calls
 * a host may bind but this system never calls. Boolean results are 1 (done) or 0 (refused). */
#pragma once

#include <stdint.h>

#define PCOMM_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

PCOMM_EXPORT int32_t OpenPmacDevice(uint32_t device);
PCOMM_EXPORT int32_t ClosePmacDevice(uint32_t device);
PCOMM_EXPORT int32_t PmacGetVariableLong(uint32_t device, char letter, uint32_t number, int32_t fallback);
PCOMM_EXPORT double PmacGetVariableDouble(uint32_t device, char letter, uint32_t number, double fallback);
PCOMM_EXPORT void PmacSetVariableLong(uint32_t device, char letter, uint32_t number, int32_t value);
PCOMM_EXPORT void PmacSetVariableDouble(uint32_t device, char letter, uint32_t number, double value);
/* Sends the command and copies its reply (at most max_chars characters and a zero); the reply's length. */
PCOMM_EXPORT int32_t PmacGetResponseA(uint32_t device, char *reply, uint32_t max_chars, const char *command);
/* Whether the board has output waiting; one line of it (at most max_chars characters and a zero),
 * its length. */
PCOMM_EXPORT int32_t PmacReadReady(uint32_t device);
PCOMM_EXPORT int32_t PmacGetLineA(uint32_t device, char *line, uint32_t max_chars);
/* The event (the program's own event object) is signalled when the board sends output unasked for a
 * source in the mask. */
PCOMM_EXPORT int32_t PmacINTRFireEventInit(uint32_t device, void *event, uint32_t mask);
PCOMM_EXPORT int32_t PmacINTRTerminate(uint32_t device);
PCOMM_EXPORT int32_t PmacFlush(uint32_t device);
PCOMM_EXPORT int32_t PmacINTRFuncCallInit(uint32_t device, void *function, uint32_t mask);
PCOMM_EXPORT int32_t PmacDownloadA(uint32_t device, void *message, void *get_line, void *progress,
                                   const char *file, int32_t macro, int32_t map, int32_t log, int32_t download);
PCOMM_EXPORT void PmacAbortDownload(uint32_t device);
PCOMM_EXPORT void PmacSetMaxDownloadErrors(uint32_t max_errors);
PCOMM_EXPORT int32_t PmacConfigure(void *window, uint32_t device);

#ifdef __cplusplus
}
#endif
