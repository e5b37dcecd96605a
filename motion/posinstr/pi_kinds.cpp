// The kinds' steps of the position-instrument controller: opening and initialising each driver with
// its failure lines, and each reading into posInstrPos (the Ostrel and HDX counts accumulated, the
// direction sign of the kinds that apply one, the Z encoder through the motion controller).
#include <cstdint>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/posinstr/pi_ctrl.h"
#include "motion/posinstr/pi_drivers.h"

namespace {

// Links the position-instrument controller to the drivers: the init steps make an instrument ready
// and the reading steps store its position in posInstrPos. Steps with a driver open call it only
// while posInstrHandle is closed, so they can be repeated on an open instrument. The Ostrel and
// HDX readings add the change since the count in posInstrRaw, so these two fields must be updated
// together, while the other readings replace posInstrPos. A failed reading leaves posInstrPos as
// it was.
constexpr uint8_t kNegativeDir = 24;
constexpr int64_t kTwo30 = int64_t(1) << 30;
constexpr int64_t kTwo31 = int64_t(1) << 31;
constexpr double kMmPerInch = 25.4;

double sign_of(const sysInfo *si)
{
    // Only the code 24 reverses the direction; any other value counts as forward.
    return si->posInstrDir == kNegativeDir ? -1.0 : 1.0;
}

// The open-then-init kinds: the driver's open while the handle is closed, then its init.
struct OpenInit {
    const char *step;        // "pi_dmiCtrl::initHdx"
    const char *open_name;
    int32_t (*open)(sysInfo *si);
    // Only the name is kept, for the failure line. The init function itself is passed beside this
    // struct because its parameters differ between the three helpers below.
    const char *init_name;
};

int32_t open_if_closed(sysInfo *si, const OpenInit &k)
{
    // Once a driver's open has stored its handle, a failure in the init that follows does not
    // close it here, so the next try goes straight to the init.
    if (si->posInstrHandle != SI_HANDLE_CLOSED)
        return NO_ERROR;
    int32_t status = k.open(si);
    if (status != NO_ERROR)
        u_print_hook("%s - Error calling %s: %s\n", k.step, k.open_name, err_name(status));
    return status;
}

int32_t init_failed(const OpenInit &k, int32_t status)
{
    if (status != NO_ERROR)
        u_print_hook("%s - Error calling %s: %s\n", k.step, k.init_name, err_name(status));
    return status;
}

// The kinds whose init also gives the instrument's status number.
int32_t init_with_status(sysInfo *si, const OpenInit &k, int32_t (*init)(sysInfo *, uint32_t *))
{
    if (int32_t status = open_if_closed(si, k))
        return status;
    uint32_t condition = 0;
    if (int32_t status = init_failed(k, init(si, &condition)))
        return status;
    // The call can succeed while the instrument reports trouble. pi_heid_init, for example,
    // returns NO_ERROR with condition 1 when its poll fails, and this test turns that into
    // ERR_POS_INSTR_READ.
    if (condition != 0) {
        u_print_hook("%s - %s status: %d\n", k.step, k.init_name, int(condition));
        return ERR_POS_INSTR_READ;
    }
    return NO_ERROR;
}

int32_t init_plain(sysInfo *si, const OpenInit &k, int32_t (*init)(sysInfo *))
{
    if (int32_t status = open_if_closed(si, k))
        return status;
    return init_failed(k, init(si));
}

int32_t init_reset(sysInfo *si, const OpenInit &k, int32_t (*init)(sysInfo *, uint8_t), uint8_t reset)
{
    if (int32_t status = open_if_closed(si, k))
        return status;
    return init_failed(k, init(si, reset));
}

// The motion record and its 'A' axis, with the step's lines when either is missing.
int32_t z_encoder_axis(sysInfo *si, const char *step, motionCtrlInfo **mci, uint16_t *axis)
{
    *mci = static_cast<motionCtrlInfo *>(si->motionCtrlInfo);
    if (*mci == nullptr) {
        u_print_hook("%s - No active motion controller\n", step);
        return ERR_MC_NOT_AVAIL;
    }
    *axis = (*mci)->A_axis;
    // The range is tested before the axis table is indexed. After NO_ERROR callers may index with
    // *axis; after a failure *mci and *axis may already be written and must not be used.
    if (*axis >= MC_N_AXES || !(*mci)->axis[*axis].exists) {
        u_print_hook("%s - No Z axis\n", step);
        return ERR_MC_NO_ACTIVE_ZENCODER;
    }
    return NO_ERROR;
}

// A driver's millimetre reading times the direction sign, with its failure line.
int32_t read_signed(sysInfo *si, const char *step, const char *call, int32_t status, double mm)
{
    if (status != NO_ERROR) {
        u_print_hook("%s - Error calling %s: %s\n", step, call, err_name(status));
        return status;
    }
    // The driver's value replaces the old position instead of adding to it: with posInstrDir 24, a
    // reading of 12.5 mm is stored as -12.5.
    si->posInstrPos = sign_of(si) * mm;
    return NO_ERROR;
}

// A driver's reading stored as it comes, with its failure line.
int32_t read_plain(sysInfo *si, const char *step, const char *call, int32_t status, double value)
{
    if (status != NO_ERROR) {
        u_print_hook("%s - Error calling %s: %s\n", step, call, err_name(status));
        return status;
    }
    si->posInstrPos = value;
    return NO_ERROR;
}

}  // namespace

// ---- initialisation ----

int32_t pi_dmiCtrl_initHdx(sysInfo *si, uint8_t)
{
    // The reset argument is ignored, as pi_hdx_init resets the board each time it runs.
    return init_with_status(si, {"pi_dmiCtrl::initHdx", "pi_hdx_open", pi_hdx_open, "pi_hdx_init"}, pi_hdx_init);
}

int32_t pi_dmiCtrl_initHeid(sysInfo *si, uint8_t)
{
    return init_with_status(si, {"pi_dmiCtrl::initHeid", "pi_heid_open", pi_heid_open, "pi_heid_init"}, pi_heid_init);
}

int32_t pi_dmiCtrl_initPernix(sysInfo *si, uint8_t)
{
    return init_plain(si, {"pi_dmiCtrl::initPernix", "pi_pernix_open", pi_pernix_open, "pi_pernix_init"},
                      pi_pernix_init);
}

int32_t pi_dmiCtrl_initMetronics(sysInfo *si, uint8_t)
{
    return init_plain(si, {"pi_dmiCtrl::initMetronics", "pi_metronics_open", pi_metronics_open, "pi_metronics_init"},
                      pi_metronics_init);
}

int32_t pi_dmiCtrl_initHdx501(sysInfo *si, uint8_t reset)
{
    return init_reset(si, {"pi_dmiCtrl::initHdx501", "pi_hdx501_open", pi_hdx501_open, "pi_hdx501_init"},
                      pi_hdx501_init, reset);
}

int32_t pi_dmiCtrl_initQsxHdx501(sysInfo *si, uint8_t reset)
{
    return init_reset(si, {"pi_dmiCtrl::initQsxHdx501", "pi_qsx_hdx501_open", pi_qsx_hdx501_open, "pi_qsx_hdx501_init"},
                      pi_qsx_hdx501_init, reset);
}

int32_t pi_dmiCtrl_initRenishawStepnet(sysInfo *si, uint8_t reset)
{
    return init_reset(si,
                      {"pi_dmiCtrl::initRenishawStepnet", "pi_renishaw_stepnet_open", pi_renishaw_stepnet_open,
                       "pi_renishaw_stepnet_init"},
                      pi_renishaw_stepnet_init, reset);
}

int32_t pi_dmiCtrl_initStepnet(sysInfo *si, uint8_t reset)
{
    return init_reset(si, {"pi_dmiCtrl::initStepnet", "pi_stepnet_open", pi_stepnet_open, "pi_stepnet_init"},
                      pi_stepnet_init, reset);
}

int32_t pi_dmiCtrl_initOstrel(sysInfo *si, uint8_t)
{
    uint32_t condition = 0;
    // This kind has no open step and the handle is not looked at, so the driver's init runs on
    // each call.
    int32_t status = pi_ostrel_init(si, &condition);
    if (status != NO_ERROR) {
        u_print_hook("pi_dmiCtrl::initOstrel - Error calling pi_ostrel_init: %s\n", err_name(status));
        return status;
    }
    if (condition != 0) {
        u_print_hook("pi_dmiCtrl::initOstrel - pi_ostrel_init status: %d\n", int(condition));
        return ERR_POS_INSTR_READ;
    }
    return NO_ERROR;
}

int32_t pi_dmiCtrl_initUsded2(sysInfo *si, uint8_t reset)
{
    // Opening is the whole initialisation for this kind, so an instrument already open is left
    // untouched and reset then has no effect.
    if (si->posInstrHandle != SI_HANDLE_CLOSED)
        return NO_ERROR;
    int32_t status = pi_usded2_open(si, reset);
    if (status != NO_ERROR) {
        u_print_hook("pi_dmiCtrl::initUsded2 - Error calling pi_usded2_open: %s\n", err_name(status));
        // The caller gets this one code for each failed open; the driver's own code appears only
        // in the printed line.
        return ERR_CANT_ACCESS_USDED2;
    }
    return NO_ERROR;
}

int32_t pi_dmiCtrl_initZEncoder(sysInfo *si, uint8_t)
{
    motionCtrlInfo *mci = nullptr;
    uint16_t axis = 0;
    if (int32_t status = z_encoder_axis(si, "pi_dmiCtrl::initZEncoder", &mci, &axis))
        return status;
    // Homing runs only for an axis that is homed by the position instrument; with another home
    // type the step just confirms that the axis exists.
    if (mci->axis[axis].home_type == MC_HOME_BY_POS_INSTR) {
        int32_t status = mc_find_home(mci, axis);
        if (status != NO_ERROR) {
            u_print_hook("pi_dmiCtrl::initZEncoder - Error calling mc_find_home: %s\n", err_name(status));
            return ERR_POS_INSTR_INIT;
        }
    }
    return NO_ERROR;
}

// ---- readings ----

int32_t pi_dmiCtrl_readPosOstrel(sysInfo *si)
{
    // The count starts at the last one, so a driver that reads nothing changes nothing.
    int32_t count = si->posInstrRaw;
    uint32_t condition = 0;
    int32_t status = pi_ostrel_pos(si, &count, &condition);
    if (status != NO_ERROR) {
        u_print_hook("pi_dmiCtrl::readPosOstrel - Error calling pi_ostrel_pos: %s\n", err_name(status));
        return status;
    }
    // Condition 1 only clears posInstrOk and the count is still used, whereas condition 2 can
    // refuse the reading below.
    if (condition == 1)
        si->posInstrOk = 0;
    const bool suspect = condition == 2;
    // The counter's 32-bit difference, wrapped as the counter wraps.
    const int32_t delta32 = int32_t(uint32_t(count) - uint32_t(si->posInstrRaw));
    // An unchanged count returns before the suspect test, so a suspect reading without movement is
    // not an error.
    if (delta32 == 0)
        return NO_ERROR;
    // Doubling drops the top bit, so the counts are compared as 31-bit signed values. From
    // 1073741823 to -1073741824 the doubled values lie 4294967294 apart, more than INT32_MAX, and
    // posInstrCheck is cleared. This function does not set it again, so suspect readings pass from
    // then on unless other code does.
    const int64_t doubled_now = int32_t(uint32_t(count) * 2u);
    const int64_t doubled_last = int32_t(uint32_t(si->posInstrRaw) * 2u);
    const int64_t apart = doubled_now > doubled_last ? doubled_now - doubled_last : doubled_last - doubled_now;
    if (apart > INT32_MAX)
        si->posInstrCheck = 0;
    // Refusing before posInstrRaw is updated keeps the last accepted count as the base, so the
    // next accepted reading includes this movement.
    if (si->posInstrCheck && suspect) {
        u_print_hook("pi_dmiCtrl::readPosOstrel - Error reading the position instrument\n");
        return ERR_POS_INSTR_READ;
    }
    int64_t delta = delta32;
    // A change beyond 2^30 is taken as the wrap of a 31-bit counter. Going from 1073741823 to
    // -1073741824 gives a difference of -2147483647, and adding 2^31 makes it the single step 1.
    if (delta > kTwo30)
        delta -= kTwo31;
    else if (delta < -kTwo30)
        delta += kTwo31;
    si->posInstrRaw = count;
    si->posInstrPos += sign_of(si) * double(delta);
    return NO_ERROR;
}

int32_t pi_dmiCtrl_readPosHdx(sysInfo *si)
{
    int32_t count = 0;
    uint32_t condition = 0;
    int32_t status = pi_hdx_pos(si, &count, &condition);
    if (status != NO_ERROR) {
        u_print_hook("pi_dmiCtrl::readPosHdx - Error calling pi_hdx_pos: %s\n", err_name(status));
        return status;
    }
    const int64_t raw = si->posInstrRaw;
    int64_t delta;
    // The differences are taken in 64 bits so that they cannot overflow. After an overflow the
    // count is treated as restarted from 0: last 2147483600 and new 10 give 47 + 10 = 57, while
    // last -2147483600 and new -10 give -(48 + 10) = -58.
    if (condition == HDX_STAT_OK)
        delta = int64_t(count) - raw;
    else if (condition == HDX_STAT_OVERFLOW)
        delta = raw < 1 ? int64_t(count) - (raw + kTwo31) : int64_t(INT32_MAX) - raw + count;
    else {
        // Any other condition returns before posInstrRaw changes, so the next accepted reading is
        // still measured from the last accepted count.
        u_print_hook("pi_dmiCtrl::readPosHdx - pi_hdx_pos status: %d\n", int(condition));
        return ERR_POS_INSTR_READ;
    }
    si->posInstrRaw = count;
    if (si->posInstrDir == kNegativeDir)
        si->posInstrPos -= double(delta);
    else
        si->posInstrPos += double(delta);
    return NO_ERROR;
}

int32_t pi_dmiCtrl_readPosHeid(sysInfo *si)
{
    double value = 0;
    uint32_t condition = 0;
    int32_t status = pi_heid_pos(si, &value, &condition);
    if (status != NO_ERROR) {
        u_print_hook("pi_dmiCtrl::readPosHeid - Error calling pi_heid_pos: %s\n", err_name(status));
        return status;
    }
    if (condition != 0) {
        u_print_hook("pi_dmiCtrl::readPosHeid - pi_heid_pos status: %d\n", int(condition));
        return ERR_POS_INSTR_READ;
    }
    // The value is stored as the display gives it; posInstrDir is not applied to this kind.
    si->posInstrPos = value;
    return NO_ERROR;
}

int32_t pi_dmiCtrl_readPosPernix(sysInfo *si)
{
    double mm = 0;
    int32_t status = pi_pernix_read_pos(si, 0, si->posInstrIndex, &mm);
    // posInstrIndex goes to the driver as the air index, so only the direction sign is left to
    // apply here.
    return read_signed(si, "pi_dmiCtrl::readPosPernix", "pi_pernix_read_pos", status, mm);
}

int32_t pi_dmiCtrl_readPosHdx501(sysInfo *si)
{
    double mm = 0;
    int32_t status = pi_hdx501_read_pos(si, si->posInstrIndex, &mm);
    // pi_hdx501_read_pos leaves mm at 0 when it fails; read_signed tests the status first, so that
    // 0 is not stored as a position.
    return read_signed(si, "pi_dmiCtrl::readPosHdx501", "pi_hdx501_read_pos", status, mm);
}

int32_t pi_dmiCtrl_readPosQsxHdx501(sysInfo *si)
{
    double mm = 0;
    int32_t status = pi_qsx_hdx501_read_pos(si, si->posInstrIndex, &mm);
    return read_signed(si, "pi_dmiCtrl::readPosQsxHdx501", "pi_qsx_hdx501_read_pos", status, mm);
}

int32_t pi_dmiCtrl_readPosUsded2(sysInfo *si)
{
    double value = 0;
    int32_t status = pi_usded2_pos(si, &value);
    // This kind and the three after it use read_plain, so posInstrDir does not change their sign.
    return read_plain(si, "pi_dmiCtrl::readPosUsded2", "pi_usded2_pos", status, value);
}

int32_t pi_dmiCtrl_readPosMetronics(sysInfo *si)
{
    double mm = 0;
    int32_t status = pi_metronics_pos(si, &mm);
    return read_plain(si, "pi_dmiCtrl::readPosMetronics", "pi_metronics_pos", status, mm);
}

int32_t pi_dmiCtrl_readPosRenishawStepnet(sysInfo *si)
{
    double mm = 0;
    int32_t status = pi_renishaw_stepnet_read_pos(si, si->posInstrIndex, &mm);
    return read_plain(si, "pi_dmiCtrl::readRenishawStepnet", "pi_renishaw_stepnet_read_pos", status, mm);
}

int32_t pi_dmiCtrl_readPosStepnet(sysInfo *si)
{
    double mm = 0;
    int32_t status = pi_stepnet_read_pos(si, &mm);
    return read_plain(si, "pi_dmiCtrl::readStepnet", "pi_stepnet_read_pos", status, mm);
}

int32_t pi_dmiCtrl_readPosZEncoder(sysInfo *si)
{
    motionCtrlInfo *mci = nullptr;
    uint16_t axis = 0;
    if (int32_t status = z_encoder_axis(si, "pi_dmiCtrl::readPosZEncoder", &mci, &axis))
        return status;
    // Starting from the empty value lets the test below also catch a call that returns NO_ERROR
    // without writing steps.
    int32_t steps = MC_EMPTY_STEPS;
    int32_t status = mc_dispatch.get_ipos(mci, axis, &steps);
    // An empty count is no position: taking it as steps would report a place the stage is not.
    if (status == NO_ERROR && steps == MC_EMPTY_STEPS)
        status = ERR_MC_GET_POS;
    if (status != NO_ERROR) {
        u_print_hook("pi_dmiCtrl::readPosZEncoder - Error calling mc_get_ipos: %s\n", err_name(status));
        return status;
    }
    // The position from mc_steps_to_pos is taken as inches and stored in millimetres, so 2 inches
    // become 50.8. posInstrDir plays no part.
    si->posInstrPos = double(mc_steps_to_pos(mci, axis, steps)) * kMmPerInch;
    return NO_ERROR;
}
