// The HDX501 interferometer node over CAN: device text, status check, initialisation with reset
// and presets, readings and the capture buffer.
#include "motion/posinstr/pi_hdx501.h"

#include <cmath>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/posinstr/pi_can.h"
#include "motion/posinstr/pi_drivers.h"

namespace {

// Drives an interferometer node through the CAN calls, with the channels taken from the first two
// characters of posInstrDevice. Opening only checks the record and marks the handle, so init and
// the readings parse the device text again on each call. Opening must come first, since
// hdx501_refuse turns away a closed handle; init then leaves the chosen channels preset to 0. A
// count is converted to millimetres only after the status word has shown no error.
constexpr int32_t kHdx501 = 8;
constexpr double kWavelengthM = 632.992e-9;
constexpr double kCounts = 512.0;

// The bits arrive shifted so that the measurement signal is bit 4. That bit means a signal is
// present, so its absence is the error; the other bits tested are errors when set.
void print_channel(const char *board, int channel, uint32_t bits)
{
    u_log_stamped("%s channel %d errors:\n", board, channel);
    if (!(bits & 4))
        u_print_hook("\t\tNo measurement signal present\n");
    if (bits & 8)
        u_print_hook("\t\tQuadrature velocity error\n");
    if (bits & 16)
        u_print_hook("\t\tDigital filter overflow error\n");
    if (bits & 32)
        u_print_hook("\t\tInterpolation overflow error\n");
    if (bits & 64)
        u_print_hook("\t\tPosition overflow error\n");
}

}  // namespace

double hdx501_mm(double count, double air_index)
{
    // 512 counts make two wavelengths, and the factor 1000 turns metres into millimetres: at air
    // index 1.0, 512 counts give 0.001265984 mm.
    return 2.0 * (kWavelengthM / air_index) * count / kCounts * 1000.0;
}

void hdx501_print_status(const char *board, uint32_t word, uint8_t chan_select)
{
    u_log_stamped("%s general errors:\n", board);
    if (!(word & 2))
        u_print_hook("\t\tNo reference signal present\n");
    // Channel 1 has its bits six places above those of channel 2. For the word 0x207, channel 1
    // gets 0x08 and prints no signal and a velocity error, while channel 2 gets 0x04 and prints
    // its heading alone.
    if (chan_select & 1)
        print_channel(board, 1, (word >> 6) & 0xFC);
    if (chan_select & 2)
        print_channel(board, 2, word & 0xFC);
}

int32_t hdx501_refuse(const sysInfo *si, int32_t kind)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (si->posInstrType != kind)
        return ERR_INVALID_PARAM;
    if (si->posInstrHandle == SI_HANDLE_CLOSED)
        return ERR_NO_POSITION_INSTR;
    return NO_ERROR;
}

int32_t hdx501_parse_channels(const sysInfo *si, const char *board, uint8_t *chan_id, uint8_t *chan_select)
{
    if (si == nullptr || si->posInstrDevice == nullptr)
        return ERR_INVALID_PARAM;
    const char *text = si->posInstrDevice;
    if (chan_id != nullptr) {
        if (text[0] != '1' && text[0] != '2') {
            u_print_hook("First character of %s device parameter is the chan_id; it must be '1' or '2'\n", board);
            return ERR_INVALID_PARAM;
        }
        *chan_id = uint8_t(text[0] - '0');
    }
    if (chan_select != nullptr) {
        // An empty text is caught first, since text[1] would lie past its end. The digit serves as
        // a bit mask, 1 for channel 1 and 2 for channel 2: with "23", channel 2 is read and init
        // presets both.
        if (text[0] == '\0' || text[1] < '1' || text[1] > '3') {
            u_print_hook("Second character of %s device parameter is the chan_select; it must be '1', '2' or '3'\n",
                         board);
            return ERR_INVALID_PARAM;
        }
        *chan_select = uint8_t(text[1] - '0');
    }
    return NO_ERROR;
}

int32_t hdx501_parse_device(const sysInfo *si, uint8_t *chan_id, uint8_t *chan_select)
{
    return hdx501_parse_channels(si, "HDX501", chan_id, chan_select);
}

int32_t hdx501_check_status(uint8_t chan_select, uint8_t print, uint8_t *ok)
{
    *ok = 0;
    uint32_t word = 0;
    if (int32_t status = can_dmi_read_all_status(&word))
        return status;
    // Bit 0 alone decides *ok; chan_select only narrows the printout. A node error still returns
    // NO_ERROR, so callers must test *ok as well as the result.
    if (!(word & 1))
        *ok = 1;
    else if (print == 1)
        hdx501_print_status("HDX501", word, chan_select);
    return NO_ERROR;
}

int32_t pi_hdx501_open(sysInfo *si)
{
    int32_t status = NO_ERROR;
    uint8_t id = 0, select = 0;
    if (si == nullptr)
        status = ERR_SYS_INFO_NOT_AVAIL;
    else if (si->posInstrType != kHdx501)
        status = ERR_INVALID_PARAM;
    else if (si->instrBdType != IB_CAN)
        status = ERR_WRONG_INSTR_BOARD;
    else
        status = hdx501_parse_device(si, &id, &select);
    if (status != NO_ERROR) {
        u_print_hook("Error opening HDX501: %s\n", err_name(status));
        return status;
    }
    // No port is opened here: 1 marks the record as open for hdx501_refuse. The parsed id and
    // select are dropped, having served only to reject a bad device text early.
    si->posInstrHandle = 1;
    u_free_hook(si->posInstrBuffer);
    si->posInstrBuffer = nullptr;
    return NO_ERROR;
}

int32_t pi_hdx501_init(sysInfo *si, uint8_t reset)
{
    uint8_t select = 0, ok = 0;
    int32_t status = hdx501_refuse(si, kHdx501);
    if (status == NO_ERROR)
        status = hdx501_parse_device(si, nullptr, &select);
    // With reset 0 only a node showing an error is reset; 1 resets without asking; another value
    // goes straight to the presets. This first check prints nothing, as the reset may still clear
    // the error.
    if (status == NO_ERROR && reset == 0)
        status = hdx501_check_status(select, 0, &ok);
    if (status == NO_ERROR && (reset == 1 || (reset == 0 && !ok))) {
        status = can_dmi_reset();
        if (status == NO_ERROR)
            status = hdx501_check_status(select, 1, &ok);
        if (status == NO_ERROR && !ok)
            status = ERR_POS_INSTR_INIT;
    }
    if (status == NO_ERROR && (select & 1))
        status = can_dmi_preset_pos(1, 0);
    if (status == NO_ERROR && (select & 2))
        status = can_dmi_preset_pos(2, 0);
    if (status != NO_ERROR)
        u_log_stamped("%s: Error initializing HDX501: %s\n", "pi_hdx501_init", err_name(status));
    return status;
}

int32_t pi_hdx501_read_pos(sysInfo *si, double air_index, double *mm)
{
    *mm = 0;
    if (int32_t status = hdx501_refuse(si, kHdx501))
        return status;
    uint8_t id = 0, select = 0, ok = 0;
    if (int32_t status = hdx501_parse_device(si, &id, &select))
        return status;
    int32_t count = 0;
    if (int32_t status = can_dmi_read_pos(id, &count))
        return status;
    // The status is read after the count, so an error present by then withholds the count and *mm
    // stays 0.
    if (int32_t status = hdx501_check_status(select, 1, &ok))
        return status;
    if (!ok)
        return ERR_POS_INSTR_READ;
    *mm = hdx501_mm(count, air_index);
    return NO_ERROR;
}

int32_t pi_hdx501_read_capture_buffer(sysInfo *si, double air_index, double *mm, int32_t capacity)
{
    if (mm == nullptr || capacity <= 0)
        return ERR_INVALID_PARAM;
    // Infinity marks the entries without a reading, the only sign the caller gets of how many
    // there are: with capacity 10 and 4 readings, the last 6 stay infinite. A later failure leaves
    // them all infinite.
    for (int32_t i = 0; i < capacity; ++i)
        mm[i] = HUGE_VAL;
    if (int32_t status = hdx501_refuse(si, kHdx501))
        return status;
    uint8_t select = 0, ok = 0;
    if (int32_t status = hdx501_parse_device(si, nullptr, &select))
        return status;
    if (int32_t status = hdx501_check_status(select, 1, &ok))
        return status;
    if (!ok)
        return ERR_POS_INSTR_READ;
    uint32_t n = 0;
    if (int32_t status = can_dmi_read_capture_buffer_count(&n))
        return status;
    if (n < 1 || n > uint32_t(capacity))
        return ERR_POS_INSTR_READ;
    auto *counts = static_cast<uint32_t *>(u_malloc_hook(size_t(n) * sizeof(uint32_t)));
    if (counts == nullptr)
        return ERR_NO_MEM;
    int32_t status = can_dmi_read_capture_buffer_array(counts, int32_t(n));
    // The unsigned words hold signed counts, so 0xFFFFFFFF becomes -1 before the conversion. A
    // failed transfer skips the loop but still reaches the free below.
    for (uint32_t i = 0; status == NO_ERROR && i < n; ++i)
        mm[i] = hdx501_mm(int32_t(counts[i]), air_index);
    u_free_hook(counts);
    return status;
}

int32_t pi_hdx501_close(sysInfo *si)
{
    return hdx501_close_kind(si, kHdx501, "HDX 501");
}

int32_t hdx501_close_kind(sysInfo *si, int32_t kind, const char *board)
{
    int32_t status = NO_ERROR;
    if (si == nullptr)
        status = ERR_SYS_INFO_NOT_AVAIL;
    else if (si->posInstrType != kind)
        status = ERR_INVALID_PARAM;
    if (status != NO_ERROR) {
        u_print_hook("Error closing %s: %s\r\n", board, err_name(status));
        return status;
    }
    // Closing a record that is already closed returns NO_ERROR and leaves its buffer pointer
    // alone.
    if (si->posInstrHandle != SI_HANDLE_CLOSED) {
        si->posInstrHandle = SI_HANDLE_CLOSED;
        u_free_hook(si->posInstrBuffer);
        si->posInstrBuffer = nullptr;
    }
    return NO_ERROR;
}
