// Binding the motion wrapper library: the required entry points in their order, each missing one
// said; the position reads; the optional groups taken only when complete.
#include <cerrno>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/qsx/qsx_entries.h"
#include "platform/dynlib.h"

// Fills one shared table of function pointers from the wrapper library, through which the backend
// makes its calls. Loading opens the library, clears the table, binds the required names, checks
// that a usable way to read positions exists, and binds the optional groups last. A failure in the
// required part closes the library and empties the table, so it is never left half filled. A
// missing optional group only leaves its pointers null, which is what a caller has to test before
// using them.
qsx_entries_t mc_qsx{};

namespace {

constexpr const char *kLibrary = "Brenhollow.dll";

// Holds at most one loader reference, kept between opens; null until a load succeeds and again
// after unload().
void *module = nullptr;

template <typename F>
bool look(const char *name, F &slot)
{
    // A name not found stores null, so the slot always shows the result of the latest lookup.
    slot = reinterpret_cast<F>(pl_dl_symbol(module, name));
    return slot != nullptr;
}

// A required entry point: a missing one is said and counts.
template <typename F>
void require(const char *name, F &slot, bool *missing)
{
    // The flag is only ever set, never cleared, so one miss among many lookups is still seen at
    // the end.
    if (!look(name, slot)) {
        u_print_hook("Error: %d in loading %s from %s.\n", errno, name, kLibrary);
        *missing = true;
    }
}

// Drops the reference and the table together, because pointers into a closed library must not be
// called. With module back at null, the next load starts afresh.
void unload()
{
    if (module != nullptr)
        pl_dl_close(module);
    module = nullptr;
    mc_qsx_clear_entries();
}

// Goes through the whole list even after a miss, so one attempt names all the missing entry
// points. Names are passed as text, so each must match its slot by hand.
bool bind_required()
{
    qsx_entries_t &e = mc_qsx;
    bool missing = false;
    require("InitBrenhollow_BHW", e.InitBrenhollow_BHW, &missing);
    require("CloseBrenhollow_BHW", e.CloseBrenhollow_BHW, &missing);
    require("OpenComm_BHW", e.OpenComm_BHW, &missing);
    require("CloseComm_BHW", e.CloseComm_BHW, &missing);
    require("GetErrorString_BHW", e.GetErrorString_BHW, &missing);
    require("GetLabel_BHW", e.GetLabel_BHW, &missing);
    require("GetNodeId_BHW", e.GetNodeId_BHW, &missing);
    require("GetPitch_BHW", e.GetPitch_BHW, &missing);
    require("GetHomeType_BHW", e.GetHomeType_BHW, &missing);
    require("GetTravelZero_BHW", e.GetTravelZero_BHW, &missing);
    require("GetTravelMin_BHW", e.GetTravelMin_BHW, &missing);
    require("GetTravelMax_BHW", e.GetTravelMax_BHW, &missing);
    require("GetAcceleration_BHW", e.GetAcceleration_BHW, &missing);
    require("GetVelocity_BHW", e.GetVelocity_BHW, &missing);
    require("SetAcceleration_BHW", e.SetAcceleration_BHW, &missing);
    require("SetVelocity_BHW", e.SetVelocity_BHW, &missing);
    require("SetMoveMode_BHW", e.SetMoveMode_BHW, &missing);
    require("Move_BHW", e.Move_BHW, &missing);
    require("StopAxis_BHW", e.StopAxis_BHW, &missing);
    require("Stop_BHW", e.Stop_BHW, &missing);
    require("FindHome_BHW", e.FindHome_BHW, &missing);
    require("GetHomeState_BHW", e.GetHomeState_BHW, &missing);
    require("GetAxisStatus_BHW", e.GetAxisStatus_BHW, &missing);
    require("GetStatus_BHW", e.GetStatus_BHW, &missing);
    require("GetAxisError_BHW", e.GetAxisError_BHW, &missing);
    require("GetError_BHW", e.GetError_BHW, &missing);
    require("GetEvent_BHW", e.GetEvent_BHW, &missing);
    require("HasEvent_BHW", e.HasEvent_BHW, &missing);
    require("EnableJoystick_BHW", e.EnableJoystick_BHW, &missing);
    require("DisableJoystick_BHW", e.DisableJoystick_BHW, &missing);
    require("EnableAxisJoystick_BHW", e.EnableAxisJoystick_BHW, &missing);
    require("DisableAxisJoystick_BHW", e.DisableAxisJoystick_BHW, &missing);
    require("GetIsJoystickEnabled_BHW", e.GetIsJoystickEnabled_BHW, &missing);
    require("EnablePositionReports_BHW", e.EnablePositionReports_BHW, &missing);
    require("DisablePositionReports_BHW", e.DisablePositionReports_BHW, &missing);
    require("SetPositionReport_BHW", e.SetPositionReport_BHW, &missing);
    require("CheckForEStopEvent_BHW", e.CheckForEStopEvent_BHW, &missing);
    // The result is ignored on purpose of the check in mc_qsx_load_dll: without this entry, the
    // actual and commanded reads can take its place.
    look("GetPosition_BHW", e.GetPosition_BHW);
    return !missing;
}

void bind_optional()
{
    qsx_entries_t &e = mc_qsx;
    // The single & makes both lookups run, where && would skip the second after a miss.
    // Registering is of no use without unregistering, so if either is missing both are set to
    // null.
    const bool can = look("RegisterCanEvents_BHW", e.RegisterCanEvents_BHW) &
                     look("UnregisterCanEvents_BHW", e.UnregisterCanEvents_BHW);
    if (!can) {
        u_print_hook("Warning: Motion DLL does not support CAN event notification pass-through.\n");
        u_print_hook("         Quanstel may not behave as expected if CAN events are used.\n");
        e.RegisterCanEvents_BHW = nullptr;
        e.UnregisterCanEvents_BHW = nullptr;
    }
    // The &= form likewise performs each lookup whatever came before. One missing name out of the
    // thirteen withdraws the whole group.
    bool dmi = true;
    dmi &= look("GetSupportsExternalClosedLoop_BHW", e.GetSupportsExternalClosedLoop_BHW);
    dmi &= look("GetExternalClosedLoopEnabled_BHW", e.GetExternalClosedLoopEnabled_BHW);
    dmi &= look("SetExternalClosedLoopEnabled_BHW", e.SetExternalClosedLoopEnabled_BHW);
    dmi &= look("GetExternalClosedLoopAmplifierFault_BHW", e.GetExternalClosedLoopAmplifierFault_BHW);
    dmi &= look("DmiReset_BHW", e.DmiReset_BHW);
    dmi &= look("SetDmiPreset_BHW", e.SetDmiPreset_BHW);
    dmi &= look("GetDmiPreset_BHW", e.GetDmiPreset_BHW);
    dmi &= look("GetDmiStatus_BHW", e.GetDmiStatus_BHW);
    dmi &= look("GetDmiPosition_BHW", e.GetDmiPosition_BHW);
    dmi &= look("GetDmiCaptureBufferSize_BHW", e.GetDmiCaptureBufferSize_BHW);
    dmi &= look("GetDmiCaptureBuffer_BHW", e.GetDmiCaptureBuffer_BHW);
    dmi &= look("GetIsDmiBufferReady_BHW", e.GetIsDmiBufferReady_BHW);
    dmi &= look("SetDmiCaptureTrigger_BHW", e.SetDmiCaptureTrigger_BHW);
    if (!dmi) {
        u_print_hook("Info: Motion DLL does not support axis with external closed loop or DMI position instrument\n");
        // Some of these slots may hold valid pointers at this point. They are cleared so that
        // testing a single one tells about the group; a new entry in the group needs a lookup
        // above and a line here.
        e.GetSupportsExternalClosedLoop_BHW = nullptr;
        e.GetExternalClosedLoopEnabled_BHW = nullptr;
        e.SetExternalClosedLoopEnabled_BHW = nullptr;
        e.GetExternalClosedLoopAmplifierFault_BHW = nullptr;
        e.DmiReset_BHW = nullptr;
        e.SetDmiPreset_BHW = nullptr;
        e.GetDmiPreset_BHW = nullptr;
        e.GetDmiStatus_BHW = nullptr;
        e.GetDmiPosition_BHW = nullptr;
        e.GetDmiCaptureBufferSize_BHW = nullptr;
        e.GetDmiCaptureBuffer_BHW = nullptr;
        e.GetIsDmiBufferReady_BHW = nullptr;
        e.SetDmiCaptureTrigger_BHW = nullptr;
    }
    // This entry and the next stand alone: missing one prints a note and leaves only its own slot
    // null.
    if (!look("SetAlignViewIndicator_BHW", e.SetAlignViewIndicator_BHW))
        u_print_hook("Info: Motion DLL does not support setting the align/view indicator on the pendent\n");
    if (!look("GetConfigurationFile_BHW", e.GetConfigurationFile_BHW))
        u_print_hook("Info: Motion DLL does not support getting the effective motion configuration file\n");
}

}  // namespace

void mc_qsx_clear_entries()
{
    // Assigning a fresh value sets the pointers to null; the library itself stays loaded.
    mc_qsx = qsx_entries_t{};
}

bool mc_qsx_dmi_bound()
{
    // One pointer is enough to test, because bind_optional keeps the group complete or entirely
    // null.
    return mc_qsx.GetSupportsExternalClosedLoop_BHW != nullptr;
}

int32_t mc_qsx_load_dll()
{
    // Every open binds again; the module loaded before stays loaded (the loader counts the opens).
    void *lib = pl_dl_open(kLibrary);
    // If the open fails, the table is emptied, but a module held from an earlier load is not
    // closed.
    if (lib == nullptr) {
        u_print_hook("Error: %d in loading Quanstel 10 Motion library %s.\n", errno, kLibrary);
        mc_qsx_clear_entries();
        return ERR_QSX_NO_DLL;
    }
    // Keeps the count at one. The first load has module null and closes nothing; a second load of
    // the same library raises the count to 2 and closes it back to 1; a different handle means the
    // old module is released instead.
    if (module != nullptr && module != lib)
        pl_dl_close(module);
    else if (module == lib)
        pl_dl_close(lib);   // one reference is enough
    module = lib;
    // Must come before binding: pointers from an earlier load would otherwise remain in slots that
    // a failed attempt does not reach.
    mc_qsx_clear_entries();
    if (!bind_required()) {
        unload();
        return ERR_QSX_FUNCTION_MAP;
    }
    // Misses are not reported singly here, since what counts is the combination. GetPosition_BHW
    // alone will do, and so will the other two together; with only GetActualPosition_BHW the load
    // fails.
    look("GetActualPosition_BHW", mc_qsx.GetActualPosition_BHW);
    look("GetCommandedPosition_BHW", mc_qsx.GetCommandedPosition_BHW);
    if (mc_qsx.GetPosition_BHW == nullptr &&
        (mc_qsx.GetActualPosition_BHW == nullptr || mc_qsx.GetCommandedPosition_BHW == nullptr)) {
        u_print_hook("Error: missing GetPosition_BHW or (GetActualPosition_BHW and GetCommandedPosition_BHW) "
                     "functions from %s.\n", kLibrary);
        unload();
        return ERR_QSX_FUNCTION_MAP;
    }
    // Comes last because it cannot fail the load; by now the required entries and a position read
    // are in place.
    bind_optional();
    return 0;
}
