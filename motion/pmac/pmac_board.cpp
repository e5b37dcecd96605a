// The table of open PMAC boards: up to three, each shared by reference count; the first open of a
// board opens it and reads its firmware, the last close closes it, and the library is unloaded
// when no board is left open.
#include "core/err.h"
#include "core/hooks.h"
#include "motion/pmac/pmac_lib.h"
#include "motion/pmac/pmac_vars.h"

namespace {

struct Row {
    uint32_t device = PMAC_FREE_ROW;
    uint32_t count = 0;
    uint16_t major = 0, minor = 0;
};

Row rows[PMAC_MAX_BOARDS];

Row *row_of(uint32_t device)
{
    for (Row &r : rows) {
        if (r.device == device)
            return &r;
    }
    return nullptr;
}

// A general variable of the row's firmware: false where it lacks it.
bool general(const Row &r, uint32_t index, char *letter, uint16_t *number)
{
    return mc_pmac_lookup_general_var(index, r.major, r.minor, letter, number, nullptr) == 0;
}

// The board's power-on switches (M1008 bit 0 automatic clamp, bit 1 automatic focus) copied into
// the switches the board program follows.
void power_on_switches(uint32_t device, const Row &r, uint32_t *state)
{
    char letter = 0;
    uint16_t number = 0;
    if (mc_pmac_lookup_config_var(PC_POWER_ON, r.major, r.minor, &letter, &number, nullptr) != 0)
        return;
    const int32_t bits = pmac_get_variable_long(device, letter, number, 0, state);
    if (general(r, PG_AUTO_CLAMP, &letter, &number))
        pmac_set_variable_long(device, letter, number, bits & 1, state);
    if (general(r, PG_AUTO_FOCUS, &letter, &number))
        pmac_set_variable_long(device, letter, number, (bits >> 1) & 1, state);
}

}  // namespace

int32_t pmac_open_device(uint32_t device, uint32_t *state)
{
    // The free-row mark is no board number: taking it would make a free row look like its board's.
    if (device == PMAC_FREE_ROW)
        return ERR_PMAC_OPEN_DEVICE;
    Row *r = row_of(device);
    if (r == nullptr) {
        r = row_of(PMAC_FREE_ROW);
        if (r == nullptr)
            return ERR_PMAC_TOO_MANY_PMAC_BOARDS;
        r->count = 0;
    }
    if (!pmac_library_loaded()) {
        if (int32_t st = pmac_load_library())
            return st;
    }
    if (r->count == 0) {
        if (!pmac_api.open(device)) {
            u_print_hook("Failed to open PMAC Device %d\n", int(device));
            return ERR_PMAC_OPEN_DEVICE;
        }
        Row probe;   // the version rows that exist before the firmware is known
        char letter = 0;
        uint16_t number = 0;
        if (general(probe, PG_I64, &letter, &number))
            pmac_set_variable_long(device, letter, number, 0, state);
        general(probe, PG_FW_MAJOR, &letter, &number);
        r->major = uint16_t(pmac_get_variable_long(device, letter, number, 0, state));
        general(probe, PG_FW_MINOR, &letter, &number);
        r->minor = uint16_t(pmac_get_variable_long(device, letter, number, 0, state));
        power_on_switches(device, *r, state);
    }
    ++r->count;
    r->device = device;
    return 0;
}

int32_t pmac_close_device(uint32_t device)
{
    if (!pmac_library_loaded())
        return 0;
    Row *r = row_of(device);
    if (r == nullptr || device == PMAC_FREE_ROW)
        return ERR_PMAC_DEVICE_NOT_OPENED;
    if (r->count == 1) {
        power_on_switches(device, *r, nullptr);
        pmac_api.intr_terminate(device);
        if (!pmac_api.close(device)) {
            u_print_hook("Failed to close PMAC Device %d\n", int(device));
            return ERR_PMAC_CLOSE_DEVICE;
        }
        r->device = PMAC_FREE_ROW;
    }
    if (r->count > 0)
        --r->count;
    for (const Row &other : rows) {
        if (other.device != PMAC_FREE_ROW)
            return ERR_PMAC_DEVICE_STILL_OPEN;
    }
    pmac_unload_library();
    return 0;
}

bool pmac_board_firmware(uint32_t device, uint16_t *major, uint16_t *minor)
{
    const Row *r = device == PMAC_FREE_ROW ? nullptr : row_of(device);
    if (r == nullptr)
        return false;
    *major = r->major;
    *minor = r->minor;
    return true;
}

void pmac_reset_boards()
{
    for (Row &r : rows)
        r = Row{};
}
