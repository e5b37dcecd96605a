// Motion set-up: the record behind the system record, the controller brought to a known state
// (kill switch, joysticks, configuration, firmware, function keys, reports, home states, axis
// letters and modes, closed-loop axes) and the axes homed that need it; on failure everything is
// taken down again.
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "config/si_enums.h"
#include "config/si_found.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_backends.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"
#include "motion/mc_status.h"

namespace {

bool is_wrapper_word(const char *word)
{
    return strcasecmp(word, "QuanstelX") == 0;
}

// The system types whose stage family may home Z itself at set-up.
bool skips_z_when_stage_homes_it(int32_t type)
{
    switch (type) {
    case 5: case 6: case 7: case 11: case 12: case 13: case 22: case 28: case 29: case 31: case 34: case 35:
        return true;
    default:
        return false;
    }
}

// The controller's configuration must be the file's: name, then version.
int32_t check_configuration(motionCtrlInfo *mci)
{
    char name[MC_CTRL_NAME_SIZE] = {};
    uint16_t major = 0, minor = 0;
    if (int32_t st = u_abort_after(mc_dispatch.get_config(mci, name, &major, &minor)))
        return st;
    if (std::strcmp(name, mci->name) != 0) {
        u_print_hook("file name\n");
        return ERR_MC_CONFIG;
    }
    if (major != mci->version[0] || minor != mci->version[1]) {
        u_print_hook("vers number\n");
        return ERR_MC_CONFIG;
    }
    return mc_dispatch.get_revision(mci, &major, &minor);
}

void find_axes(motionCtrlInfo *mci)
{
    mci->x_axis = mc_find_axis(mci, 'X');
    if (mci->x_axis == MC_AXIS_NOT_FOUND)
        mci->x_axis = mc_find_axis(mci, 'r');
    mci->y_axis = mc_find_axis(mci, 'Y');
    mci->z_axis = mc_find_axis(mci, 'Z');
    mci->r_axis = mc_find_axis(mci, 'R');
    mci->p_axis = mc_find_axis(mci, 'P');
    mci->t_axis = mc_find_axis(mci, 'T');
    mci->A_axis = mc_find_axis(mci, 'A');
    mci->a_axis = mc_find_axis(mci, 'a');
    mci->B_axis = mc_find_axis(mci, 'B');
    mci->b_axis = mc_find_axis(mci, 'b');
}

// Everything after the connection: the controller brought to a known state. The user's stop is
// asked after every exchange with the controller, as the power-ons do: a set-up against a slow
// controller ends at the exchange under way.
int32_t bring_up(sysInfo *si, motionCtrlInfo *mci, bool wrapper)
{
    uint16_t error = 0;
    if (int32_t st = u_abort_after(mc_dispatch.get_error(mci, MC_CONTROLLER, &error)))
        return st;
    if (error == MC_ERR_KILL_SWITCH) {
        mci->mcState = MC_STATE_ESTOP;
        return ERR_MC_KILL_SWITCH;
    }
    if (int32_t st = u_abort_after(mc_dispatch.enable_joystick(mci, MC_ALL_AXES)); st == ERR_WEXHAVEN_ABORTED)
        return st;
    if (!wrapper) {
        if (int32_t st = u_abort_after(check_configuration(mci)))
            return st;
    }
    if (int32_t st = u_abort_after(mc_dispatch.enable_joystick(mci, MC_ALL_AXES)))
        return st;
    if (int32_t st = u_abort_after(mc_dispatch.disable_fkey(mci)))
        return st;
    if (int32_t st = u_abort_after(mc_dispatch.disable_pos_report(mci)))
        return st;
    mci->joy_stack_index = -1;
    mci->pos_stack_index = -1;
    if (mc_feature_supported(1, mci, uint32_t(si->systemSerial))) {
        for (uint16_t i = 0; i < MC_N_AXES; ++i) {
            uint16_t state = 0;
            if (mci->axis[i].exists) {
                if (int32_t st = u_abort_after(mc_dispatch.home_state(mci, i, &state)))
                    return st;
            }
        }
    }
    find_axes(mci);
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        mc_axis_t &a = mci->axis[i];
        if (!a.exists)
            continue;
        a.mode = MC_MODE_UNSET;
        if (int32_t st = u_abort_after(mc_dispatch.set_mode(mci, i, MC_MODE_RELATIVE)))
            return st;
        if (a.can_closed_loop == 1) {
            int32_t st = mc_ccl_init(mci, i);
            if (st != 0 && st != ERR_MC_CAN_CLOSED_LOOP_DMI_INIT)
                return st;
            if ((st = u_abort_after(NO_ERROR)) != 0)
                return st;
        }
    }
    if (mci->z_axis != MC_AXIS_NOT_FOUND) {
        uint8_t supported = 0;
        if (int32_t st = u_abort_after(mc_dispatch.get_supports_external_closed_loop(mci, mci->z_axis, &supported)))
            return st;
        si_set_found(si, SI_FOUND_Z_CLOSED_LOOP, supported);
    }
    mci->settle_ms = mci->kind == MC_KIND_PMAC ? 60 : 5;
    return 0;
}

// The axes of home type 5 that have not found their home yet; Z gets its focus zero instead when
// it has. The user's stop is asked after each axis.
int32_t home_what_needs_it(sysInfo *si, motionCtrlInfo *mci)
{
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        mc_axis_t &a = mci->axis[i];
        if (!a.exists)
            continue;
        const bool is_z = i == mci->z_axis;
        if (is_z && si->zAxisCal != 0.0f)
            a.pitch /= si->zAxisCal;
        if (a.home_type != MC_HOME_BY_POS_INSTR)
            continue;
        if (is_z && skips_z_when_stage_homes_it(si->systemType) &&
            mc_feature_supported(2, mci, uint32_t(si->systemSerial)))
            continue;
        int32_t st = 0;
        if (a.home)
            st = is_z ? mc_set_focus_zero(mci) : 0;
        else
            st = mc_find_home(mci, i);
        if ((st = u_abort_after(st)) != 0)
            return st;
    }
    for (uint16_t axis : {mci->a_axis, mci->b_axis}) {
        if (axis == MC_AXIS_NOT_FOUND)
            continue;
        if (int32_t st = u_abort_after(mc_dispatch.axis_pos_report(mci, axis, 0)))
            return st;
    }
    return 0;
}

}  // namespace

int32_t mc_init(sysInfo *si, const char *config_path, const char *word, uint8_t initialise, uint8_t option)
{
    auto *mci = static_cast<motionCtrlInfo *>(si->motionCtrlInfo);
    mc_release_record(mci);   // a second set-up: the first one's stacks and tables go
    std::memset(mci, 0, sizeof *mci);
    mci->kind = MC_KIND_NONE;
    mci->handle = MC_CLOSED;
    const bool wrapper = is_wrapper_word(word);
    int32_t st = 0;
    if (wrapper) {
        st = mc_connect_wrapper(si, config_path, word, initialise, option);
        if (st == 0)
            st = mc_load_config_bhw(mci);
    } else {
        st = mc_load_config(mci, config_path);
        if (st == 0)
            st = mc_connect(si, word, initialise, option);
    }
    if (st == 0)
        st = u_abort_after(st);
    if (st == 0)
        st = bring_up(si, mci, wrapper);
    if (st != 0) {
        u_print_hook("mc_init failed: %s\n", err_name(st));
        if (mci->handle != MC_CLOSED)
            mc_disconnect(si, mci);
    }
    return st;
}

int32_t mc_setup(sysInfo *si, uint8_t option)
{
    auto *mci = static_cast<motionCtrlInfo *>(si->motionCtrlInfo);
    if (mci && mci->handle != MC_CLOSED)
        mc_disconnect(si, mci);
    // A set-up that fails before it reaches the controller still ends the previous one: its record
    // would otherwise stay behind, disconnected, and answer the next command with its own errors.
    auto drop_previous = [&](int32_t code) {
        if (mci != nullptr) {
            if (mci->kind != MC_KIND_NONE)
                mc_reset_backend(si, mci);
            mc_release_record(mci);
            u_free_hook(mci);
            si->motionCtrlInfo = nullptr;
        }
        return code;
    };
    const char *config = si->motionCtrlConfig, *device = si->motionCtrlDevice;
    if (config == nullptr || device == nullptr || config[0] == '\0' || device[0] == '\0') {
        u_print_hook("Missing motion controller config file or device file specification\n");
        return drop_previous(ERR_INVALID_PARAM);
    }
    char *found = nullptr;
    int32_t st = u_find_file(config, &found);
    if (st == ERR_NO_MEM)
        return drop_previous(st);
    if (st != 0 || found == nullptr) {
        u_print_hook("Cannot access motion controller config file %s\n", config);
        return drop_previous(ERR_CANT_READ_FILE);
    }
    std::string path = found;   // the lookup's text lasts only until its next call
    if (mci == nullptr) {
        mci = static_cast<motionCtrlInfo *>(u_calloc_hook(1, sizeof(motionCtrlInfo)));
        if (mci == nullptr)
            return ERR_NO_MEM;
        mci->handle = MC_CLOSED;
        mci->joy_stack_index = mci->pos_stack_index = -1;
        si->motionCtrlInfo = mci;
    }
    u_print_hook("Initializing motion controller\n");
    u_print_hook("\tConfig file: %s\n", path.c_str());
    u_print_hook("\tDevice file: %s\n", device);
    st = mc_init(si, path.c_str(), device, 1, option);
    if (st == 0)
        st = home_what_needs_it(si, mci);
    if (st != 0) {
        // Nothing of a failed set-up stays: the connection is closed and leaves the device poller
        // before the record goes, so that the port can be opened again and no row points at it.
        if (mci->handle != MC_CLOSED)
            mc_disconnect(si, mci);
        if (mci->kind != MC_KIND_NONE)
            mc_reset_backend(si, mci);
        mc_release_record(mci);
        u_free_hook(mci);
        si->motionCtrlInfo = nullptr;
        u_print_hook("mc_setup failed: %s\n", err_name(st));
    }
    return st;
}
