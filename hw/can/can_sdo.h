// SDO access to the CAN nodes: the two transfer wrappers every node operation goes through, the
// bridge library's codes as library status codes, a node's identity and the bridge firmware
// questions.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct sysInfo;

// Reads (writes) size bytes of object index/sub of a node. A refused transfer gives the caller's
// error code, a bridge library failure its mapped code; either is reported with the caller's name.
// restart 1 restarts the sleep-mode timer (through can_sleep_reset_hook).
int32_t can_sdo_read2(uint8_t node, uint16_t index, uint8_t sub, void *buffer, uint32_t size, uint8_t restart,
                      int32_t error_code, const char *caller);
int32_t can_sdo_write2(uint8_t node, uint16_t index, uint8_t sub, const void *buffer, uint32_t size, uint8_t restart,
                       int32_t error_code, const char *caller);
// A loop that asks a node the same thing pass after pass (the ND wheel's home search reading its
// status) says a failure that repeats once, with its count, rather than at every pass: while one of
// these lives on a thread, the failure lines of that thread's transfers are held, a line like the
// one held is counted, and a different line, or the scope's end, says the held one once, with
// " (N times)" before its line end when it came N > 1 times. Other threads say theirs as they come.
struct can_sdo_repeats_t {
    std::string line;        // the failure line held, its line end included
    bool stamped = false;    // said with the time stamp (a write's failure)
    int32_t count = 0;       // how often it came
    can_sdo_repeats_t *outer = nullptr;

    can_sdo_repeats_t();
    ~can_sdo_repeats_t();
    can_sdo_repeats_t(const can_sdo_repeats_t &) = delete;
    can_sdo_repeats_t &operator=(const can_sdo_repeats_t &) = delete;
};
// Says the line the scope holds now (before a message of the loop's own, so that the order of the
// lines stays as things happened) and forgets it.
void can_sdo_repeats_say(can_sdo_repeats_t *r);
// For the transfers: false when no scope lives on this thread (the line is to be said at once);
// else the line is held or counted by the innermost one.
bool can_sdo_repeats_hold(const char *line, bool stamped);

// Sub-index 0 of an object of up to 4 bytes as a little-endian number, each transfer restarting the
// sleep-mode timer: read (*value is set only when the read succeeded) and written.
int32_t can_sdo_read_value(uint8_t node, uint16_t index, uint32_t size, int32_t error_code, const char *caller,
                           uint32_t *value);
int32_t can_sdo_write_value(uint8_t node, uint16_t index, uint32_t size, uint32_t value, int32_t error_code,
                            const char *caller);
// The bridge library's code (1, -1 to -6) as a library status code; ERR_UNKNOWN for any other.
int32_t can_err_to_wx_err(int32_t code);

// The sleep-mode timer's Reset, set by the sleep mode while its thread runs (null otherwise); read
// by whichever thread makes a transfer.
extern std::atomic<void (*)()> can_sleep_reset_hook;

// The bridge library's own version: no version resource on Linux, so both stay as they are.
void can_get_dll_version(int32_t *major, int32_t *minor);
// Identity object 0x1018 of a node: product code, revision (major high 16 bits, minor low).
int32_t can_read_productID(sysInfo *si, uint8_t node, uint32_t *product);
int32_t can_read_version(sysInfo *si, uint8_t node, uint16_t *major, uint16_t *minor);
// Bridge firmware at least the version, compared as (major, minor); false without a record or CAN
// bridge record.
bool can_bridge_fw_ge_1_12(const sysInfo *si);
bool can_bridge_fw_ge_6_6(const sysInfo *si);
bool can_bridge_fw_ge_7_3(const sysInfo *si);
bool can_bridge_fw_at_least(const sysInfo *si, int32_t major, int32_t minor);
