// Binding the PMAC communication library and the wrappers of its variable, command and interrupt
// calls, each of which first collects the unsolicited characters the board has sent.
#include "motion/pmac/pmac_lib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/pmac/pmac_vars.h"
#include "platform/dynlib.h"
#include "platform/priority.h"

// Every slot is null until pmac_load_library() has run and again after an unload, so callers test
// pmac_library_loaded() before they go through it.
pmac_api_t pmac_api;

namespace {

// Doubles as the loaded flag: null means no library.
void *module = nullptr;

// The slot's own type is deduced and used for the cast, so one template serves the typed function
// pointers and the plain void pointers alike.
template <typename Slot>
bool bind(Slot &slot, const char *name)
{
    slot = reinterpret_cast<Slot>(pl_dl_symbol(module, name));
    return slot != nullptr;
}

// Applies the control characters of a text to the state word: the last 3 or 5 wins.
void scan(const char *text, size_t length, uint32_t *state)
{
    // Each hit replaces the whole state word: 5 followed by 3 leaves MC_STATE_RESET. With a null
    // state the text is passed over.
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == 3 && state)
            *state = MC_STATE_RESET;
        else if (text[i] == 5 && state)
            *state = MC_STATE_ESTOP;
    }
}

}  // namespace

int32_t pmac_load_library()
{
    module = nullptr;
    // Cleared so that the message below can't show a number left by an earlier call; if the loader
    // sets none, ENOENT is shown.
    errno = 0;
    module = pl_dl_open(PMAC_LIBRARY);
    if (module == nullptr) {
        u_print_hook("Error: %d in loading PMAC library %s.\n", errno ? errno : ENOENT, PMAC_LIBRARY);
        return ERR_PMAC_NO_DLL;
    }
    pmac_api_t &a = pmac_api;
    bool ok = bind(a.get_long, "PmacGetVariableLong");
    // bind() stands left of && so that it runs for every name even after a miss. With ok first,
    // the remaining slots would stay unbound.
    ok = bind(a.get_double, "PmacGetVariableDouble") && ok;
    ok = bind(a.set_long, "PmacSetVariableLong") && ok;
    ok = bind(a.set_double, "PmacSetVariableDouble") && ok;
    ok = bind(a.get_response, "PmacGetResponseA") && ok;
    ok = bind(a.open, "OpenPmacDevice") && ok;
    ok = bind(a.close, "ClosePmacDevice") && ok;
    ok = bind(a.get_line, "PmacGetLineA") && ok;
    ok = bind(a.read_ready, "PmacReadReady") && ok;
    ok = bind(a.intr_fire_event_init, "PmacINTRFireEventInit") && ok;
    ok = bind(a.intr_terminate, "PmacINTRTerminate") && ok;
    ok = bind(a.flush, "PmacFlush") && ok;
    ok = bind(a.intr_func_call_init, "PmacINTRFuncCallInit") && ok;
    ok = bind(a.download, "PmacDownloadA") && ok;
    ok = bind(a.abort_download, "PmacAbortDownload") && ok;
    ok = bind(a.set_max_download_errors, "PmacSetMaxDownloadErrors") && ok;
    ok = bind(a.configure, "PmacConfigure") && ok;
    if (!ok) {
        u_print_hook("Error: %d in loading PMAC library functions from %s.\n", ENOENT, PMAC_LIBRARY);
        // Drops the slots already bound and the module, so pmac_library_loaded() is false after a
        // failed load.
        pmac_unload_library();
        return ERR_PMAC_FUNCTION_MAP;
    }
    return 0;
}

bool pmac_library_loaded()
{
    return module != nullptr;
}

void pmac_unload_library()
{
    if (module)
        pl_dl_close(module);
    module = nullptr;
    pmac_api = pmac_api_t{};
}

// The last piece may pass the capacity by two: at 1023 of 1024, three more characters make 1026,
// and the terminator takes the last of the capacity + 3 bytes.
int32_t pmac_drain_responses(uint32_t device, char *buffer, int32_t capacity)
{
    int32_t got = 0;
    while (got < capacity && pmac_library_loaded() && pmac_api.read_ready(device)) {
        char line[8] = {0};
        pmac_api.get_line(device, line, 2);
        size_t n = strnlen(line, 3);
        std::memcpy(buffer + got, line, n);
        got += int32_t(n);
        if (n == 0)
            break;   // a ready board that gives nothing would hold us here for ever
    }
    buffer[got] = 0;
    uint16_t major = 0, minor = 0;
    // A board has no row in the table until its first open finishes, so the flag is left alone
    // during that open.
    if (got > 0 && pmac_library_loaded() && pmac_board_firmware(device, &major, &minor)) {
        char letter = 0;
        uint16_t number = 0;
        if (mc_pmac_lookup_interrupt_var(PI_INTR_FLAG, major, minor, &letter, &number, nullptr) == 0)
            pmac_api.set_long(device, letter, number, 0);
    }
    return got;
}

int32_t pmac_check_state(uint32_t device, uint32_t *state)
{
    char buffer[PMAC_DRAIN_CAPACITY + 3];
    int32_t got = pmac_drain_responses(device, buffer, PMAC_DRAIN_CAPACITY), total = 0;
    // A board that never stops sending would hold every access here for ever: the drain gives up
    // after a bounded number of rounds, and sooner when the user asks while the board still sends.
    for (int32_t rounds = 1; got > 0 && buffer[0] != 0; ++rounds) {
        // Applied before the round limit is tested, so a reset or e-stop in the last round still
        // reaches *state although ERR_MC_COMM is returned.
        scan(buffer, size_t(got), state);
        total += got;
        if (rounds >= PMAC_DRAIN_ROUNDS) {
            u_print_hook("pmac_check_state() failed - %s\n\tPMAC device %u still sending after %d characters\n",
                         err_name(ERR_MC_COMM), unsigned(device), int(total));
            return ERR_MC_COMM;
        }
        got = pmac_drain_responses(device, buffer, PMAC_DRAIN_CAPACITY);
        // The abort request counts only while characters keep coming; a board gone quiet ends the
        // loop with 0.
        if (got > 0 && buffer[0] != 0 && u_abort_requested())
            return ERR_WEXHAVEN_ABORTED;
    }
    return 0;
}

int32_t pmac_get_variable_long(uint32_t device, char letter, uint32_t number, int32_t fallback, uint32_t *state,
                               int32_t *status)
{
    const int32_t st = pmac_check_state(device, state);
    if (status)
        *status = st;
    // The fallback also stands in when no library is loaded; *status reports the state check
    // alone.
    return st == 0 && pmac_library_loaded() ? pmac_api.get_long(device, letter, number, fallback) : fallback;
}

double pmac_get_variable_double(uint32_t device, char letter, uint32_t number, double fallback, uint32_t *state,
                                int32_t *status)
{
    const int32_t st = pmac_check_state(device, state);
    if (status)
        *status = st;
    return st == 0 && pmac_library_loaded() ? pmac_api.get_double(device, letter, number, fallback) : fallback;
}

int32_t pmac_set_variable_long(uint32_t device, char letter, uint32_t number, int32_t value, uint32_t *state)
{
    // Checked before the write, so a pending e-stop or reset is in *state by the time the value
    // goes out.
    if (int32_t st = pmac_check_state(device, state))
        return st;
    // The entry point returns nothing, so 0 does not confirm that the board took the value.
    if (pmac_library_loaded())
        pmac_api.set_long(device, letter, number, value);
    return 0;
}

int32_t pmac_set_variable_double(uint32_t device, char letter, uint32_t number, double value, uint32_t *state)
{
    if (int32_t st = pmac_check_state(device, state))
        return st;
    if (pmac_library_loaded())
        pmac_api.set_double(device, letter, number, value);
    return 0;
}

int32_t pmac_get_response(uint32_t device, const char *command, char **reply, uint32_t *state)
{
    // Cleared first, so the caller may free *reply after any error.
    if (reply)
        *reply = nullptr;
    if (int32_t st = pmac_check_state(device, state))
        return st;
    char text[1024] = {0};
    int32_t n = pmac_library_loaded() ? pmac_api.get_response(device, text, sizeof text - 1, command) : 0;
    // A negative count is taken as an empty reply, and one such as 1500 is cut to 1023, which
    // keeps room for the terminator.
    size_t length = n > 0 ? size_t(n) : 0;
    if (length > sizeof text - 1)
        length = sizeof text - 1;
    text[length] = 0;
    // Control characters can arrive inside the reply too, where the earlier drain could not see
    // them.
    scan(text, length, state);
    // An empty reply still yields a one-byte string, not null. On ERR_NO_MEM the command has
    // already been sent.
    if (reply) {
        *reply = static_cast<char *>(std::malloc(length + 1));
        if (*reply == nullptr)
            return ERR_NO_MEM;
        std::memcpy(*reply, text, length + 1);
    }
    return 0;
}

bool pmac_interrupt_event_init(uint32_t device, PlEvent *event)
{
    if (!pmac_library_loaded())
        return false;
    // Ends any earlier arming before the event is set up anew.
    pmac_api.intr_terminate(device);
    // The process priority is noted here and put back below if it differs after the library's
    // set-up call.
    const int priority = pl_process_priority();
    const bool ok = pmac_api.intr_fire_event_init(device, event, PMAC_INTERRUPT_MASK) != 0;
    if (pl_process_priority() != priority)
        pl_set_process_priority(priority);
    return ok;
}

// Without a library there is nothing to end, and the result is 0.
int32_t pmac_interrupt_terminate(uint32_t device)
{
    return pmac_library_loaded() ? pmac_api.intr_terminate(device) : 0;
}

int32_t pmac_flush(uint32_t device)
{
    return pmac_library_loaded() ? pmac_api.flush(device) : 0;
}
