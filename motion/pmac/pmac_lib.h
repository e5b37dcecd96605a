// The PMAC communication library as the backend binds it (loaded at run time, seventeen entry
// points, every one required), the wrappers that collect the board's unsolicited control characters
// before each variable access or command, and the table of the open boards shared by reference count.
#pragma once

#include <cstdint>

struct PlEvent;

// The library's name as messages show it; the loader turns it into libPComm32.so.
constexpr const char *PMAC_LIBRARY = "PComm32.dll";
// The handle of a PMAC controller is its device number XOR this tag ("PMAC").
constexpr uint32_t PMAC_HANDLE_TAG = 0x919F1677;
constexpr uint32_t PMAC_FREE_ROW = 0xFFFFFFFF;
constexpr int32_t PMAC_MAX_BOARDS = 3;
constexpr int32_t PMAC_DRAIN_CAPACITY = 1024;
// Full drains the state check takes before it gives up on a board that never stops sending.
constexpr int32_t PMAC_DRAIN_ROUNDS = 4;
// The mask of the board's interrupt sources the event is armed for.
constexpr uint32_t PMAC_INTERRUPT_MASK = 223;

// Loads the library and resolves its entry points: ERR_PMAC_NO_DLL, ERR_PMAC_FUNCTION_MAP.
int32_t pmac_load_library();
bool pmac_library_loaded();
// Unloads it and clears every entry point.
void pmac_unload_library();

// Collects pending unsolicited characters (buffer: capacity + 3 bytes), zero-terminated; re-arms
// the board's interrupt flag when anything came. Returns how many were collected.
int32_t pmac_drain_responses(uint32_t device, char *buffer, int32_t capacity);
// Drains and applies control characters 3 (reset) and 5 (e-stop) to *state. A board still sending
// after PMAC_DRAIN_ROUNDS full drains is ERR_MC_COMM (with a line); the user's abort request ends
// the drain with ERR_WEXHAVEN_ABORTED. The wrappers below neither read, write nor send after a
// failed check: the reads give their default and their optional *status the check's code, the
// others return it.
int32_t pmac_check_state(uint32_t device, uint32_t *state);
int32_t pmac_get_variable_long(uint32_t device, char letter, uint32_t number, int32_t fallback, uint32_t *state,
                               int32_t *status = nullptr);
double pmac_get_variable_double(uint32_t device, char letter, uint32_t number, double fallback, uint32_t *state,
                                int32_t *status = nullptr);
int32_t pmac_set_variable_long(uint32_t device, char letter, uint32_t number, int32_t value, uint32_t *state);
int32_t pmac_set_variable_double(uint32_t device, char letter, uint32_t number, double value, uint32_t *state);
// Sends one command; *reply (when given) receives a heap copy of the reply, freed with free().
int32_t pmac_get_response(uint32_t device, const char *command, char **reply, uint32_t *state);
bool pmac_interrupt_event_init(uint32_t device, PlEvent *event);
int32_t pmac_interrupt_terminate(uint32_t device);
int32_t pmac_flush(uint32_t device);

// The board table.
int32_t pmac_open_device(uint32_t device, uint32_t *state);
int32_t pmac_close_device(uint32_t device);
// The firmware of the board's row (false when the device has none).
bool pmac_board_firmware(uint32_t device, uint16_t *major, uint16_t *minor);
// Forgets every row (tests start from an empty table).
void pmac_reset_boards();

// ---- private: the bound entry points, shared by the library's files ----

struct pmac_api_t {
    int32_t (*get_long)(uint32_t, char, uint32_t, int32_t);
    double (*get_double)(uint32_t, char, uint32_t, double);
    void (*set_long)(uint32_t, char, uint32_t, int32_t);
    void (*set_double)(uint32_t, char, uint32_t, double);
    int32_t (*get_response)(uint32_t, char *, uint32_t, const char *);
    int32_t (*open)(uint32_t);
    int32_t (*close)(uint32_t);
    int32_t (*get_line)(uint32_t, char *, uint32_t);
    int32_t (*read_ready)(uint32_t);
    int32_t (*intr_fire_event_init)(uint32_t, void *, uint32_t);
    int32_t (*intr_terminate)(uint32_t);
    int32_t (*flush)(uint32_t);
    void *intr_func_call_init;
    void *download;
    void *abort_download;
    void *set_max_download_errors;
    void *configure;
};
extern pmac_api_t pmac_api;
