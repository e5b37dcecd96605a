// The StepNet and Renishaw StepNet position instruments: CAN nodes read through SDO transfers, their
// node number and scale factor from the record's texts, status, reset, preset and position objects.
#include <cmath>
#include <cstdlib>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/posinstr/pi_can.h"
#include "motion/posinstr/pi_drivers.h"
#include "motion/posinstr/pi_stepnet.h"

namespace {

// Reads two kinds of CAN position node with one set of routines; a Family record supplies the kind
// to check and the names used in messages and transfers. The node number is not stored: each
// operation parses it again from the device text, and the handle field only marks the instrument
// as open. Initialisation resets a node when asked or when its status shows an error, then presets
// its position to zero. Readings check the status first and convert the count with a configured
// scale factor or with the laser wavelength, depending on the kind.
constexpr int32_t kStepnet = 12, kRenishaw = 11;
constexpr uint8_t kMaxNode = 127;
constexpr uint16_t kStatusObject = 0x2190, kControlObject = 0x2194, kPositionObject = 0x2240;
// Both are masks, not bit numbers: the error mask covers 0x80 and 0x20, and the reset mask is the
// bit of value 4.
constexpr uint16_t kErrorBits = 0xA0, kResetBit = 4;
constexpr double kWavelengthM = 632.992e-9;
constexpr double kRenishawCounts = 64.0;

// One node family: its kind and the names its lines and transfers carry.
struct Family {
    int32_t kind;
    // These are passed along as the caller's name in transfers and messages, so shared code still
    // reports under the name of the public function concerned.
    const char *open, *init, *close, *status, *reset, *preset, *position;
};
// The initialisers are positional: they must keep the order in which Family declares its members,
// or messages would carry the wrong names.
const Family kStepnetFamily = {kStepnet, "pi_stepnet_open", "pi_stepnet_init", "pi_stepnet_close",
                               "get_status", "reset_stepnet", "set_position", "get_position"};
const Family kRenishawFamily = {kRenishaw, "pi_renishaw_stepnet_open", "pi_renishaw_stepnet_init",
                                "pi_renishaw_stepnet_close", "get_renishaw_status", "reset_renishaw",
                                "set_renishaw_position", "get_renishaw_position"};

int32_t read_object(uint8_t node, uint16_t index, uint32_t size, uint32_t *value, const char *caller)
{
    // Size is in bytes: 2 for the status and control objects, 4 for the position. Failures of
    // either family are reported under the same SDO error code.
    return can_sdo_read_value(node, index, size, ERR_CAN_SDO_DMI_ERROR, caller, value);
}

int32_t write_object(uint8_t node, uint16_t index, uint32_t size, uint32_t value, const char *caller)
{
    return can_sdo_write_value(node, index, size, value, ERR_CAN_SDO_DMI_ERROR, caller);
}

int32_t node_status(const Family &f, uint8_t node, uint32_t *status)
{
    // Only the error bits are handed back, so callers can compare with zero: a word of 0x0131
    // gives 0x20, and 0x0011 gives 0.
    uint32_t word = 0;
    if (int32_t result = read_object(node, kStatusObject, 2, &word, f.status))
        return result;
    *status = word & kErrorBits;
    return NO_ERROR;
}

int32_t node_reset(const Family &f, uint8_t node)
{
    // The control word is read first so that its other bits survive: 0x0001 becomes 0x0005 for 100
    // ms and then 0x0001 again.
    uint32_t control = 0;
    if (int32_t status = read_object(node, kControlObject, 2, &control, f.reset))
        return status;
    if (int32_t status = write_object(node, kControlObject, 2, (control | kResetBit) & 0xFFFF, f.reset))
        return status;
    u_sleep_ms(100);
    if (int32_t status = write_object(node, kControlObject, 2, control & 0xFFFF, f.reset))
        return status;
    // The node gets a second before anyone talks to it again; family_init asks for its status
    // right after this returns. A reset thus blocks the caller for about 1.1 seconds.
    u_sleep_ms(1000);
    return NO_ERROR;
}

int32_t node_position(const Family &f, uint8_t node, int32_t *count)
{
    uint32_t value = 0;
    if (int32_t status = read_object(node, kPositionObject, 4, &value, f.position))
        return status;
    *count = int32_t(value);
    return NO_ERROR;
}

int32_t node_preset(const Family &f, uint8_t node, int32_t count)
{
    // This writes the same object that node_position reads, so a preset of 0 makes the present
    // place the origin. A negative count travels as its two's complement, -1 as 0xFFFFFFFF, and
    // node_position turns it back.
    return write_object(node, kPositionObject, 4, uint32_t(count), f.preset);
}

int32_t family_open(sysInfo *si, const Family &f)
{
    int32_t status = NO_ERROR;
    uint32_t node = 0;
    if (si == nullptr)
        status = ERR_SYS_INFO_NOT_AVAIL;
    else if (si->posInstrType != f.kind)
        status = ERR_INVALID_PARAM;
    else if (si->instrBdType != IB_CAN)
        status = ERR_WRONG_INSTR_BOARD;
    else
        status = get_can_node_id_for_stepnet_device(si, &node);
    if (status != NO_ERROR) {
        u_print_hook("%s: %s\n", f.open, err_name(status));
        return status;
    }
    // No connection belongs to this instrument, and the value 1 only has to differ from
    // SI_HANDLE_CLOSED. Nothing has been sent to the node yet, so a silent node shows up first in
    // initialisation.
    si->posInstrHandle = 1;
    u_free_hook(si->posInstrBuffer);
    si->posInstrBuffer = nullptr;
    return NO_ERROR;
}

int32_t family_init(sysInfo *si, const Family &f, uint8_t reset)
{
    int32_t status = NO_ERROR;
    uint32_t node = 0;
    if (si == nullptr)
        status = ERR_SYS_INFO_NOT_AVAIL;
    else if (si->posInstrType != f.kind)
        status = ERR_INVALID_PARAM;
    else if (si->posInstrHandle == SI_HANDLE_CLOSED)
        status = ERR_NO_POSITION_INSTR;
    else
        status = get_can_node_id_for_stepnet_device(si, &node);
    uint32_t condition = 0;
    // With reset at 0 the status decides whether a reset is needed; with 1 the node is reset
    // without asking. Any other value goes straight to the preset.
    if (status == NO_ERROR && reset == 0)
        status = node_status(f, uint8_t(node), &condition);
    if (status == NO_ERROR && (reset == 1 || (reset == 0 && condition != 0))) {
        status = node_reset(f, uint8_t(node));
        if (status == NO_ERROR)
            status = node_status(f, uint8_t(node), &condition);
        // Error bits that outlast the reset fail the initialisation, and the position is then not
        // preset.
        if (status == NO_ERROR && condition != 0)
            status = ERR_POS_INSTR_INIT;
    }
    // The preset is done on each successful pass, even without a reset, so initialising again
    // moves the zero point to where the axis stands.
    if (status == NO_ERROR)
        status = node_preset(f, uint8_t(node), 0);
    if (status != NO_ERROR)
        u_log_stamped("%s: Error initializing: %s\n", f.init, err_name(status));
    return status;
}

int32_t family_close(sysInfo *si, const Family &f)
{
    int32_t status = NO_ERROR;
    if (si == nullptr)
        status = ERR_SYS_INFO_NOT_AVAIL;
    else if (si->posInstrType != f.kind)
        status = ERR_INVALID_PARAM;
    if (status != NO_ERROR) {
        u_print_hook("%s: %s\n", f.close, err_name(status));
        return status;
    }
    // Closing an instrument that is already closed succeeds and changes nothing.
    if (si->posInstrHandle != SI_HANDLE_CLOSED) {
        si->posInstrHandle = SI_HANDLE_CLOSED;
        u_free_hook(si->posInstrBuffer);
        si->posInstrBuffer = nullptr;
    }
    return NO_ERROR;
}

// The laser counts of a Renishaw node in millimetres.
double renishaw_mm(double counts, double air_index)
{
    // At air index 1 a count of 64 gives 2 * 632.992e-9 * 1000 = 0.001265984 mm. Counts come as a
    // double so that the fraction of an average is kept.
    return 2.0 * (kWavelengthM / air_index) * counts / kRenishawCounts * 1000.0;
}

}  // namespace

int32_t get_can_node_id_for_stepnet_device(const sysInfo *si, uint32_t *node)
{
    const char *fn = "get_can_node_id_for_stepnet_device";
    *node = 0;
    if (si->posInstrDevice == nullptr) {
        u_print_hook("%s: posInstrDevice value is NULL\n", fn);
        return ERR_INVALID_PARAM;
    }
    char *end = nullptr;
    // Parsing stops at the first character that is not a digit, so "5 left" gives node 5, while
    // "left 5" consumes nothing and is refused. The limit of 127 is also what lets callers cast
    // the result to uint8_t without loss.
    const long value = std::strtol(si->posInstrDevice, &end, 10);
    // A node number travels in one byte: anything above the highest node would reach another node.
    if (end == si->posInstrDevice || value <= 0 || value > kMaxNode) {
        u_print_hook("%s: posInstrDevice value \"%s\" is not a valid CAN node ID\n", fn, si->posInstrDevice);
        return ERR_INVALID_PARAM;
    }
    *node = uint32_t(value);
    return NO_ERROR;
}

int32_t get_scale_factor_for_stepnet_device(const sysInfo *si, double *factor)
{
    const char *fn = "get_scale_factor_for_stepnet_device";
    *factor = 0;
    if (si->posInstrConfig == nullptr) {
        u_print_hook("%s: posInstrConfig value is NULL\n", fn);
        return ERR_INVALID_PARAM;
    }
    char *end = nullptr;
    const double value = std::strtod(si->posInstrConfig, &end);
    // A factor of zero would turn each count into position 0, so it is refused like text without a
    // number. Negative factors pass and reverse the direction.
    if (end == si->posInstrConfig || value == 0) {
        u_print_hook("%s: posInstrConfig value \"%s\" is not a valid scale factor\n", fn, si->posInstrConfig);
        return ERR_INVALID_PARAM;
    }
    *factor = value;
    return NO_ERROR;
}

// These functions bind the shared node routines to one family. They take a bare node number and do
// not look at a sysInfo record, so the number must already be validated.
int32_t get_status(uint8_t node, uint32_t *status) { return node_status(kStepnetFamily, node, status); }
int32_t reset_stepnet(uint8_t node) { return node_reset(kStepnetFamily, node); }
int32_t set_position(uint8_t node, int32_t count) { return node_preset(kStepnetFamily, node, count); }
int32_t get_position(uint8_t node, int32_t *count) { return node_position(kStepnetFamily, node, count); }
int32_t get_renishaw_status(uint8_t node, uint32_t *status) { return node_status(kRenishawFamily, node, status); }
int32_t reset_renishaw(uint8_t node) { return node_reset(kRenishawFamily, node); }
int32_t set_renishaw_position(uint8_t node, int32_t count) { return node_preset(kRenishawFamily, node, count); }
int32_t get_renishaw_position(uint8_t node, int32_t *count) { return node_position(kRenishawFamily, node, count); }

int32_t pi_stepnet_open(sysInfo *si) { return family_open(si, kStepnetFamily); }
int32_t pi_stepnet_init(sysInfo *si, uint8_t reset) { return family_init(si, kStepnetFamily, reset); }
int32_t pi_stepnet_close(sysInfo *si) { return family_close(si, kStepnetFamily); }
int32_t pi_renishaw_stepnet_open(sysInfo *si) { return family_open(si, kRenishawFamily); }
int32_t pi_renishaw_stepnet_init(sysInfo *si, uint8_t reset) { return family_init(si, kRenishawFamily, reset); }
int32_t pi_renishaw_stepnet_close(sysInfo *si) { return family_close(si, kRenishawFamily); }

int32_t pi_stepnet_read_pos(sysInfo *si, double *position)
{
    uint32_t node = 0, condition = 0;
    double factor = 0;
    int32_t count = 0;
    if (int32_t status = get_can_node_id_for_stepnet_device(si, &node))
        return status;
    if (int32_t status = get_scale_factor_for_stepnet_device(si, &factor))
        return status;
    if (int32_t status = get_status(uint8_t(node), &condition))
        return status;
    // A node reporting an error is not asked for its position, and the caller's result is left
    // untouched.
    if (condition != 0)
        return ERR_POS_INSTR_READ;
    // The factor sets the unit of the result: a count of 2500 with a factor of 0.001 gives 2.5.
    if (int32_t status = get_position(uint8_t(node), &count))
        return status;
    *position = factor * count;
    return NO_ERROR;
}

int32_t pi_renishaw_stepnet_read_pos(sysInfo *si, double air_index, double *mm)
{
    uint32_t node = 0, condition = 0;
    int32_t count = 0;
    if (int32_t status = get_can_node_id_for_stepnet_device(si, &node))
        return status;
    // No scale factor is read here: the conversion rests on the wavelength and the caller's air
    // index, which must not be zero.
    if (int32_t status = get_renishaw_status(uint8_t(node), &condition))
        return status;
    if (condition != 0)
        return ERR_POS_INSTR_READ;
    if (int32_t status = get_renishaw_position(uint8_t(node), &count))
        return status;
    *mm = renishaw_mm(count, air_index);
    return NO_ERROR;
}

int32_t pi_renishaw_stepnet_read_pos_avg(sysInfo *si, double air_index, int32_t readings, double *mm)
{
    uint32_t node = 0, condition = 0;
    if (readings <= 0)
        return ERR_INVALID_PARAM;
    if (int32_t status = get_can_node_id_for_stepnet_device(si, &node))
        return status;
    if (int32_t status = get_renishaw_status(uint8_t(node), &condition))
        return status;
    if (condition != 0)
        return ERR_POS_INSTR_READ;
    // 64 bits are needed: two counts near the 32-bit limit would already overflow an int32_t,
    // while even the largest number of readings fits here.
    int64_t sum = 0;
    for (int32_t i = 0; i < readings; ++i) {
        int32_t count = 0;
        // One failed transfer abandons the whole average; no mean is formed from fewer readings
        // than asked for.
        if (int32_t status = get_renishaw_position(uint8_t(node), &count))
            return status;
        sum += count;
    }
    // The status is checked again after the series, so an error that came up during it and still
    // shows rejects the average. Otherwise the mean is taken in counts and converted once: 100 and
    // 101 give 100.5.
    if (int32_t status = get_renishaw_status(uint8_t(node), &condition))
        return status;
    if (condition != 0)
        return ERR_POS_INSTR_READ;
    *mm = renishaw_mm(double(sum) / readings, air_index);
    return NO_ERROR;
}
