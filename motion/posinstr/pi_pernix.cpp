// The Pernix position instrument as the controller drives it: opening the board with its
// configuration file, programming it, and reading one channel or the average of the chosen
// channels in millimetres, with the failure printouts the configuration asks for.
#include <cstring>
#include <string>

#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/posinstr/pernix.h"
#include "motion/posinstr/pi_drivers.h"

namespace {

// Drives an interferometer board through the register functions of pernix.h and delivers positions
// in millimetres. Opening takes the board number from the device name, loads the configuration
// into the board's state record and hangs handle and record on the sysInfo; programming, reading
// and closing need both from there. A reading takes one channel, or the mean of the channels
// marked for averaging, and accepts a count only if the channel status read after it shows no
// error. What a failed reading found out is gathered in a trace and printed when the configuration
// asks for it.
constexpr int32_t kPernix = 4;
constexpr double kWavelengthM = 632.992e-9;
constexpr double kCountsPerWave = 64.0;

int32_t refuse(const sysInfo *si, bool need_open)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (si->posInstrType != kPernix)
        return ERR_INVALID_PARAM;
    // Handle and state record are both required, because the calls that ask for an open instrument
    // use both. Closing passes need_open as false, so that closing a closed instrument succeeds.
    if (need_open && (si->posInstrHandle == SI_HANDLE_CLOSED || si->posInstrBuffer == nullptr))
        return ERR_NO_POSITION_INSTR;
    return NO_ERROR;
}

// What one failed reading leaves for its printout.
struct ReadTrace {
    uint32_t channel = 0;
    std::string detail;
    bool chan_read = false, strength_read = false, gen_read = false;
    pernixChanStatus chan{};
    uint16_t strength = 0;
    pernixGenStatus gen{};
};

// One channel in millimetres; error_code is the code of an error status (read or average).
int32_t read_channel(int64_t handle, pernixState *st, uint32_t channel, double air_index, int32_t error_code,
                     ReadTrace *trace, double *mm)
{
    trace->channel = channel;
    const pernixChannel &c = st->config.channel[channel - 1];
    if (c.disabled) {
        trace->detail = "Channel is not enabled";
        return ERR_INVALID_PARAM;
    }
    int32_t count = 0;
    if (int32_t status = pernix_read_count(handle, st, channel, &count))
        return status;
    if (int32_t status = pernix_read_chan_status(handle, st, channel, &trace->chan))
        return status;
    // Set only after a successful read, so print_failure does not print a status that was not
    // obtained.
    trace->chan_read = true;
    if (trace->chan.any_error) {
        // These two reads serve the printout alone. If they fail, their flags stay false and the
        // caller still gets error_code, the reason the reading was rejected.
        trace->strength_read = pernix_read_strength(handle, channel, &trace->strength) == NO_ERROR;
        trace->gen_read = pernix_read_gen_status(handle, st, &trace->gen) == NO_ERROR;
        return error_code;
    }
    *mm = (kWavelengthM / air_index) * count / kCountsPerWave * c.scale * 1000.0;
    return NO_ERROR;
}

void print_failure(const ReadTrace &t, int32_t status)
{
    u_print_hook("Error reading PERNIX channel %d: %s\r\n", int(t.channel), err_name(status));
    if (!t.detail.empty())
        u_print_hook("%s\r\n", t.detail.c_str());
    // The status blocks are written to a FILE, unlike the lines above; without a stream those
    // lines are all that is printed.
    FILE *stream = print_hook_stream();
    if (stream == nullptr)
        return;
    if (t.chan_read) {
        std::fprintf(stream, "PERNIX channel %d status:\r\n", int(t.channel));
        pernix_print_chan_status(stream, &t.chan, t.strength_read, t.strength);
    }
    if (t.gen_read) {
        std::fprintf(stream, "PERNIX general status:\r\n");
        pernix_print_gen_status(stream, &t.gen);
    }
}

}  // namespace

int32_t pi_pernix_open(sysInfo *si)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (si->posInstrType != kPernix || si->posInstrDevice == nullptr || si->posInstrDevice[0] == '\0')
        return ERR_INVALID_PARAM;
    si->posInstrHandle = SI_HANDLE_CLOSED;
    u_free_hook(si->posInstrBuffer);
    si->posInstrBuffer = nullptr;
    const char *device = si->posInstrDevice;
    // The name was checked to be non-empty, so there is a last character. It is the board number:
    // a name ending in '2' opens board 2, and numbers above 9 cannot be expressed.
    const char last = device[std::strlen(device) - 1];
    int32_t status = NO_ERROR;
    if (last < '0' || last > '9') {
        u_print_hook("\"%s\" does not end with a digit\r\n", device);
        status = ERR_INVALID_PARAM;
    }
    int64_t handle = SI_HANDLE_CLOSED;
    pernixState *state = nullptr;
    if (status == NO_ERROR)
        status = pernix_open_board(last - '0', &handle, &state);
    if (status == NO_ERROR && si->posInstrConfig != nullptr) {
        char *found = nullptr;
        // If the search finds nothing, the name is tried as it was given, and the reader reports
        // the failure.
        const std::string path = u_find_file(si->posInstrConfig, &found) == NO_ERROR && found != nullptr
                                     ? std::string(found) : std::string(si->posInstrConfig);
        std::string error;
        status = pernix_read_config_file(path.c_str(), &state->config, &error);
        if (status != NO_ERROR)
            u_print_hook("%s", error.c_str());
    }
    if (status != NO_ERROR) {
        pernix_close_board(&handle, &state);
        u_print_hook("Error opening PERNIX: %s\r\n", err_name(status));
        return status;
    }
    // Handle and state are handed to the record together, after the last step that can fail; from
    // here pi_pernix_close releases them.
    si->posInstrHandle = handle;
    si->posInstrBuffer = state;
    return NO_ERROR;
}

int32_t pi_pernix_init(sysInfo *si)
{
    int32_t status = refuse(si, true);
    if (status == NO_ERROR) {
        auto *st = static_cast<pernixState *>(si->posInstrBuffer);
        if (st->config.diag_opts & PERNIX_DIAG_CONFIG)
            pernix_print_config(print_hook_stream(), &st->config);
        status = pernix_program(si->posInstrHandle, st);
    }
    if (status != NO_ERROR)
        u_print_hook("Error initializing PERNIX: %s\r\n", err_name(status));
    return status;
}

int32_t pi_pernix_read_pos(sysInfo *si, uint32_t channel, double air_index, double *mm)
{
    if (int32_t status = refuse(si, true))
        return status;
    auto *st = static_cast<pernixState *>(si->posInstrBuffer);
    const int64_t handle = si->posInstrHandle;
    ReadTrace trace;
    int32_t status = NO_ERROR;
    double result = 0;
    // In averaging mode the channel argument is ignored, and the configuration alone decides which
    // channels are read.
    if (!st->config.average) {
        if (channel < 1 || channel > uint32_t(PERNIX_CHANNELS))
            channel = st->config.primary;
        trace.channel = channel;
        // The primary channel comes from the configuration and may be out of range itself, so the
        // number is checked again before it is used as an index.
        if (channel < 1 || channel > uint32_t(PERNIX_CHANNELS)) {
            trace.detail = "Invalid channel ID " + std::to_string(channel);
            status = ERR_PARAM_OUT_OF_RANGE;
        } else {
            status = read_channel(handle, st, channel, air_index, ERR_POS_INSTR_READ, &trace, &result);
        }
    } else {
        int32_t used = 0;
        double sum = 0;
        // The loop ends at the first failing channel, which leaves that channel's details in the
        // trace. One bad channel fails the whole average instead of being left out of it.
        for (uint32_t ch = 1; status == NO_ERROR && ch <= uint32_t(PERNIX_CHANNELS); ++ch) {
            if (!st->config.channel[ch - 1].average)
                continue;
            double one = 0;
            status = read_channel(handle, st, ch, air_index, ERR_DMI_CANNOT_AVERAGE_READINGS, &trace, &one);
            sum += one;
            ++used;
        }
        // With no channel marked for averaging the division below would be by zero. Two marked
        // channels at 2.0 and 4.0 mm give 6.0 / 2 = 3.0 mm.
        if (status == NO_ERROR && used == 0)
            status = ERR_INVALID_PARAM;
        if (status == NO_ERROR)
            result = sum / used;
    }
    if (status != NO_ERROR) {
        if (st->config.diag_opts & PERNIX_DIAG_READ_FAILURES)
            print_failure(trace, status);
        return status;
    }
    *mm = result;
    return NO_ERROR;
}

int32_t pi_pernix_close(sysInfo *si)
{
    if (int32_t status = refuse(si, false))
        return status;
    if (si->posInstrHandle == SI_HANDLE_CLOSED)
        return NO_ERROR;
    auto *st = static_cast<pernixState *>(si->posInstrBuffer);
    int64_t handle = si->posInstrHandle;
    int32_t status = pernix_close_board(&handle, &st);
    // The state record is freed even if closing the board fails. The handle then stays in the
    // record, so a later close can try again, while the null buffer makes refuse turn readings
    // away.
    si->posInstrBuffer = nullptr;
    if (status != NO_ERROR) {
        u_print_hook("Error closing PERNIX: %s\r\n", err_name(status));
        return status;
    }
    si->posInstrHandle = SI_HANDLE_CLOSED;
    return NO_ERROR;
}
