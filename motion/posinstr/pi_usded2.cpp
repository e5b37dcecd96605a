// The USDED2 encoder display through its serial encoder interface library, loaded at run time: the
// binding of its nine entry points, opening in one of two modes, the position, reset and origin.
#include <cmath>
#include <cstring>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/posinstr/pi_drivers.h"
#include "platform/dynlib.h"

namespace {

// Drives the display through one library binding that is shared by the functions here. Opening
// loads the library if needed, takes the device number from the record's text, optionally resets,
// initialises, and stores the number as the record's handle. Position, reset and origin calls need
// the library loaded, and turn a nonzero library result into ERR_POS_INSTR_COMM. Closing ends the
// session but leaves the library loaded, so unloading is a separate step that comes after it.
constexpr int32_t kUsded2 = 7;
constexpr int32_t kModeFresh = 44, kModeReset = 4;

// The library's binding: the module, its entry points and whether all were found.
struct SeiBinding {
    // Owned by the binding: closed when a lookup fails and on unload, and both times the whole
    // struct is then reset.
    void *module = nullptr;
    int32_t (*InitializeSEI)(int32_t device, int32_t mode) = nullptr;
    int32_t (*IsInitialized)() = nullptr;
    int32_t (*CloseSEI)() = nullptr;
    int32_t (*ResetSEI)() = nullptr;
    int32_t (*ED2SetOrigin)(int32_t device) = nullptr;
    int32_t (*ED2GetPosition1)(int32_t device, float *position) = nullptr;
    int32_t (*ED2GetPosition2)(int32_t device, float *position) = nullptr;
    int32_t (*ED2SetPosition1)(int32_t device, float position) = nullptr;
    int32_t (*ED2SetPosition2)(int32_t device, float position) = nullptr;
    // Set only after the nine lookups succeeded, so the other functions test this flag instead of
    // single pointers.
    bool loaded = false;
};

SeiBinding g_sei;

// The slot's own type gives the cast, so a wrong signature in SeiBinding would not be noticed
// here.
template <typename Fn>
bool bind(Fn *slot, const char *name)
{
    *slot = reinterpret_cast<Fn>(pl_dl_symbol(g_sei.module, name));
    return *slot != nullptr;
}

// The device number: the last character of the device text, a digit; -1 otherwise (said).
int32_t device_number(const sysInfo *si)
{
    // A null device text is handled as an empty one, which the length test below rejects before
    // text[n - 1] is read.
    const char *text = si->posInstrDevice ? si->posInstrDevice : "";
    const size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] < '0' || text[n - 1] > '9') {
        u_print_hook("\"%s\" does not end with a digit\r\n", text);
        return -1;
    }
    // Only one digit counts: a text ending in "12" gives device 2.
    return text[n - 1] - '0';
}

}  // namespace

int32_t usded2_load_lib(sysInfo *si)
{
    // A record of another type is an error here and in open, while position, reset, origin and
    // close return NO_ERROR for it.
    if (si == nullptr || si->posInstrType != kUsded2)
        return ERR_INVALID_PARAM;
    // A repeated load opens nothing, so there is one module reference and a single unload releases
    // it.
    if (g_sei.loaded)
        return NO_ERROR;
    g_sei.module = pl_dl_open("SEIDrv32.DLL");
    if (g_sei.module == nullptr)
        return ERR_USDED2_UNABLE_TO_LOAD_LIB;
    // The chain stops at the first name not found, leaving the later slots null.
    const bool all = bind(&g_sei.InitializeSEI, "InitializeSEI") && bind(&g_sei.IsInitialized, "IsInitialized") &&
                     bind(&g_sei.CloseSEI, "CloseSEI") && bind(&g_sei.ResetSEI, "ResetSEI") &&
                     bind(&g_sei.ED2SetOrigin, "ED2SetOrigin") && bind(&g_sei.ED2GetPosition1, "ED2GetPosition1") &&
                     bind(&g_sei.ED2GetPosition2, "ED2GetPosition2") &&
                     bind(&g_sei.ED2SetPosition1, "ED2SetPosition1") && bind(&g_sei.ED2SetPosition2, "ED2SetPosition2");
    if (!all) {
        pl_dl_close(g_sei.module);
        // Clears the slots already filled, which would otherwise point into the closed module.
        g_sei = SeiBinding{};
        return ERR_USDED2_UNABLE_TO_LOAD_LIB;
    }
    g_sei.loaded = true;
    return NO_ERROR;
}

bool usded2_lib_loaded()
{
    return g_sei.loaded;
}

int32_t usded2_unload_lib()
{
    // CloseSEI is not called here. Close the instrument first, because pi_usded2_close does
    // nothing once loaded is false.
    if (!g_sei.loaded)
        return ERR_USDED2_LIB_NOT_LOADED;
    pl_dl_close(g_sei.module);
    g_sei = SeiBinding{};
    return NO_ERROR;
}

int32_t pi_usded2_open(sysInfo *si, uint8_t reset)
{
    if (si == nullptr || si->posInstrType != kUsded2)
        return ERR_INVALID_PARAM;
    if (!g_sei.loaded) {
        // Returns directly, since without the library there is no session to close.
        if (int32_t status = usded2_load_lib(si))
            return status;
    }
    // From here a failure is kept in status and skips the remaining steps, so that they all end in
    // the one cleanup below.
    int32_t status = NO_ERROR;
    const int32_t device = device_number(si);
    if (device < 0)
        status = ERR_INVALID_PARAM;
    int32_t mode = kModeFresh;
    if (status == NO_ERROR && reset == 1) {
        mode = kModeReset;
        // The reset is sent only if the library already reports a session; InitializeSEI follows
        // in either case, with the reset mode.
        if (g_sei.IsInitialized() != 0)
            status = pi_usded2_reset(si);
    }
    if (status == NO_ERROR && g_sei.InitializeSEI(device, mode) != 0) {
        u_print_hook("InitializeSEI() failed\n");
        status = ERR_POS_INSTR_COMM;
    }
    // The two results read in opposite senses: InitializeSEI returns 0 for success, IsInitialized
    // returns 0 for not initialised.
    if (status == NO_ERROR && g_sei.IsInitialized() == 0) {
        u_print_hook("IsInitialized() returned NOT INITIALIZED\n");
        status = ERR_POS_INSTR_COMM;
    }
    if (status != NO_ERROR) {
        pi_usded2_close(si);
        return status;
    }
    // Stored only after both checks passed; the other calls work the device number out again from
    // the text.
    si->posInstrHandle = device;
    return NO_ERROR;
}

int32_t pi_usded2_pos(sysInfo *si, double *position)
{
    // On this path, and when the library is not loaded, *position is not written; later failures
    // leave HUGE_VAL in it.
    if (si == nullptr || si->posInstrType != kUsded2)
        return NO_ERROR;
    if (!g_sei.loaded)
        return ERR_USDED2_LIB_NOT_LOADED;
    *position = HUGE_VAL;
    const int32_t device = device_number(si);
    if (device < 0)
        return ERR_INVALID_PARAM;
    // The library delivers a float, which is widened to double only after the read succeeded.
    float value = 0;
    if (g_sei.ED2GetPosition1(device, &value) != 0) {
        u_print_hook("pi_usded2_pos() failed\n");
        return ERR_POS_INSTR_COMM;
    }
    *position = value;
    return NO_ERROR;
}

int32_t pi_usded2_reset(sysInfo *si)
{
    if (si == nullptr || si->posInstrType != kUsded2)
        return NO_ERROR;
    if (!g_sei.loaded)
        return ERR_USDED2_LIB_NOT_LOADED;
    // ResetSEI takes no device number, so the device text is not examined here as it is for the
    // origin.
    if (g_sei.ResetSEI() != 0) {
        u_print_hook("pi_usded2_reset() failed\n");
        return ERR_POS_INSTR_COMM;
    }
    return NO_ERROR;
}

int32_t pi_usded2_zero(sysInfo *si)
{
    if (si == nullptr || si->posInstrType != kUsded2)
        return NO_ERROR;
    if (!g_sei.loaded)
        return ERR_USDED2_LIB_NOT_LOADED;
    const int32_t device = device_number(si);
    if (device < 0)
        return ERR_INVALID_PARAM;
    if (g_sei.ED2SetOrigin(device) != 0) {
        u_print_hook("pi_usded2_zero() failed\n");
        return ERR_POS_INSTR_COMM;
    }
    return NO_ERROR;
}

int32_t pi_usded2_close(sysInfo *si)
{
    if (si == nullptr || si->posInstrType != kUsded2 || !g_sei.loaded)
        return NO_ERROR;
    // The result is not examined: the handle is marked closed whatever the library answers.
    g_sei.CloseSEI();
    si->posInstrHandle = SI_HANDLE_CLOSED;
    return NO_ERROR;
}
