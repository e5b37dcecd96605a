// Loading and unloading the acquisition manager library.
#include <cstdlib>
#include <string>

#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/sys_text.h"
#include "core/util_time.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/qs_ld.h"
#include "platform/dynlib.h"
#include "platform/event.h"
#include "platform/proc_lock.h"

namespace {

// Loads the acquisition library, fills the entry-point table in acq_state and takes both down
// again. Opening runs in a fixed order: load, bind, set the driver folders, initialise, then start
// the live-display module and create the copy event. acq_mgrclose is both the normal shutdown and
// the way back from a failed bind or initialisation. Called with a null record, it unloads the
// library but keeps the cross-process lock.
constexpr const char *ACQ_LIBRARY = "ZuVov.dll";

// The frame-grabber driver reads its files from these folders; they are set for this process only,
// and only when the user has not chosen them.
void set_driver_folders()
{
    const char *config = u_get_config_dir();
    // PULSARRES alone decides for all three variables; if it is set, or there is no configuration
    // folder, the environment stays as it is.
    if (std::getenv("PULSARRES") != nullptr || config == nullptr)
        return;
    setenv("PULSARRES", config, 1);
    setenv("PULSARVCF", config, 1);
    setenv("PULSARDCF", config, 1);
}

// Shows the INI file the library will read; the configuration folder takes the place of the
// system folder the library looks in.
void show_ini_file(const char *ini_name)
{
    u_print_hook("INI file = %s\n", ini_name);
    const char *config = u_get_config_dir();
    if (config == nullptr) {
        u_print_hook("Cannot access SystemRoot environment variable\n");
        return;
    }
    std::string path = std::string(config) + "/" + ini_name;
    if (u_is_regular_file(path.c_str())) {
        u_print_hook("Contents of INI file %s:\n", path.c_str());
        u_print_file(path.c_str(), "  ");
    } else {
        u_print_hook("Cannot access INI file %s\n", path.c_str());
    }
}

}  // namespace

int32_t acq_mgropen(const char *ini_name)
{
    acq_state_t &s = acq_state();
    // Opening again first unloads the old library. The null record matters: the caller may have
    // just taken the lock, and this close must not release it.
    if (s.lib != nullptr)
        acq_mgrclose(nullptr);
    u_print_hook("Loading library %s\n", ACQ_LIBRARY);
    s.lib = pl_dl_open(ACQ_LIBRARY);
    if (s.lib == nullptr) {
        u_print_hook("%s: %s missing\n", "acq_mgropen", ACQ_LIBRARY);
        return ERR_ACQ_MISSING_DLL;
    }
    // A non-null result means the binding failed, so the library is unloaded before returning.
    if (acq_api_bind(s.lib, &s.api) != nullptr) {
        u_print_hook("%s: %s invalid or corrupted\n", "acq_mgropen", ACQ_LIBRARY);
        acq_mgrclose(nullptr);
        return ERR_ACQ_INVALID_DLL;
    }
    // Done ahead of InitDeviceMgr so that the folders are already in the environment when the
    // library is initialised.
    set_driver_folders();

    u_print_hook("Initializing %s\n", ACQ_LIBRARY);
    if (ini_name != nullptr)
        show_ini_file(ini_name);
    if (s.api.InitDeviceMgr(ini_name) == 0) {
        u_log_stamped("%s: ZuVov.dll initialization failed - verify that ZuVov.ini is correct\n",
                      "acq_mgropen");
        acq_mgrclose(nullptr);
        return ERR_ACQ_INIT_DEV;
    }
    // A failure here is not fatal: the module is shut down again and the opening goes on without
    // live display control.
    if (qs_ld_init() != 0) {
        qs_ld_done();
        u_print_hook("Quanstel control of live display settings is not enabled.\n");
    }

    // After a fresh open no rate code is known to have been sent, so the one from an earlier
    // session is forgotten.
    s.rate_code = -1;
    if (s.copy_event == nullptr)
        s.copy_event = pl_event_create(false, true);
    if (s.copy_event == nullptr) {
        u_log_stamped("%s: Cannot create pl_copy_fb_mutex\n", "acq_mgropen");
        return ERR_UNKNOWN;
    }
    return 0;
}

void acq_mgrclose(sysInfo *si)
{
    acq_state_t &s = acq_state();
    if (s.lib != nullptr) {
        // This also runs after a failed bind, when the entry may be null.
        if (s.api.FreeDeviceResources != nullptr)
            s.api.FreeDeviceResources();
        pl_dl_close(s.lib);
        s.lib = nullptr;
        // Clearing the table leaves no pointers into the unloaded library.
        s.api = acq_api_t{};
    }
    if (si != nullptr) {
        // The lock goes only after the library is unloaded, so another process cannot get in while
        // this one still has it loaded.
        if (s.lock_fd >= 0) {
            pl_proc_unlock(s.lock_fd);
            s.lock_fd = -1;
        }
        si->acqinit = 0;
        si->curInputDevId = 0;
        si->curModeId = 0;
        si->grabLive = 0;
    }
    if (s.copy_event != nullptr) {
        pl_event_destroy(s.copy_event);
        s.copy_event = nullptr;
    }
}
