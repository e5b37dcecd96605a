// The Pernix board's registers: opening with the driver's state record, programming the channels,
// and reading counts, channel and general status and signal strength.
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/rtio.h"
#include "motion/posinstr/pernix.h"

namespace {

// Maps channel numbers, counted from 1, to register offsets and keeps a copy of what was written
// and read in the state record, whose arrays are indexed from 0. For channel 1 the status byte is
// at offset 1, the control word and the count at 4, and the signal strength at 18. Opening creates
// the state record and closing frees it; programming uses the configuration in it, so that must be
// filled in between. The functions that take a channel number check it before computing an offset
// or index from it.
bool valid(uint32_t channel)
{
    return channel >= 1 && channel <= uint32_t(PERNIX_CHANNELS);
}

}  // namespace

int32_t pernix_open_board(int32_t board, int64_t *handle, pernixState **state)
{
    *state = nullptr;
    if (int32_t status = rtio_open(board, handle))
        return status;
    *state = static_cast<pernixState *>(u_calloc_hook(1, sizeof(pernixState)));
    // Without a state record the board is of no use to the caller, so it is closed again rather
    // than left open behind an error.
    if (*state == nullptr) {
        rtio_close(handle);
        return ERR_NO_MEM;
    }
    return NO_ERROR;
}

int32_t pernix_close_board(int64_t *handle, pernixState **state)
{
    // The state is freed whatever rtio_close returns; a null state or a closed handle is simply
    // passed over.
    int32_t status = *handle != RTIO_CLOSED ? rtio_close(handle) : NO_ERROR;
    if (*state != nullptr)
        u_free_hook(*state);
    *state = nullptr;
    return status;
}

int32_t pernix_program(int64_t handle, pernixState *state)
{
    int32_t status = rtio_write32(handle, PERNIX_REG_COMMAND, PERNIX_INIT_COMMAND);
    for (uint32_t reg = PERNIX_REG_SETUP0; status == NO_ERROR && reg < PERNIX_REG_SETUP3; reg += 4)
        status = rtio_write32(handle, reg, 0);
    if (status == NO_ERROR)
        status = rtio_write32(handle, PERNIX_REG_SETUP3, PERNIX_INIT_SETUP3);
    for (uint32_t ch = 1; status == NO_ERROR && ch <= uint32_t(PERNIX_CHANNELS); ++ch) {
        const uint16_t word = pernix_control_word(state->config.channel[ch - 1]);
        status = rtio_write16(handle, 4 * ch, word);
        // The copy is updated only after its write succeeded, so it does not claim a word the
        // board refused.
        if (status == NO_ERROR)
            state->control[ch - 1] = word;
    }
    return status;
}

int32_t pernix_read_count(int64_t handle, pernixState *state, uint32_t channel, int32_t *count)
{
    if (!valid(channel))
        return ERR_PARAM_OUT_OF_RANGE;
    // Marked empty first, so a failed read does not leave the previous count looking current.
    state->count[channel - 1] = PERNIX_EMPTY_COUNT;
    uint32_t value = 0;
    if (int32_t status = rtio_read32(handle, 4 * channel, &value))
        return status;
    state->count[channel - 1] = int32_t(value);
    *count = int32_t(value);
    return NO_ERROR;
}

int32_t pernix_read_chan_status(int64_t handle, pernixState *state, uint32_t channel, pernixChanStatus *s)
{
    if (!valid(channel))
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t byte = 0;
    if (int32_t status = rtio_read8(handle, channel, &byte))
        return status;
    const pernixChannel &c = state->config.channel[channel - 1];
    *s = pernixChanStatus{};
    s->channel = channel;
    s->disabled = uint8_t(c.disabled);
    s->average = uint8_t(c.average);
    s->pll_error = (byte & 0x80) != 0;
    s->velocity_error = (byte & 0x40) != 0;
    s->filter_overflow = (byte & 0x20) != 0;
    s->glitch = (byte & 0x10) != 0;
    s->meas_lost = (byte & 0x08) != 0;
    s->ref_lost = (byte & 0x04) != 0;
    s->phase_overflow = (byte & 0x02) != 0;
    // Bit 0 is left out of the mask: 0x01 is no error, while 0x11 sets glitch and any_error.
    s->any_error = (byte & 0xFE) != 0;
    state->chan_status[channel - 1] = byte;
    state->chan[channel - 1] = *s;
    return NO_ERROR;
}

int32_t pernix_read_strength(int64_t handle, uint32_t channel, uint16_t *strength)
{
    if (!valid(channel))
        return ERR_PARAM_OUT_OF_RANGE;
    return rtio_read16(handle, 16 + 2 * channel, strength);
}

int32_t pernix_read_gen_status(int64_t handle, pernixState *state, pernixGenStatus *s)
{
    uint8_t byte = 0;
    if (int32_t status = rtio_read8(handle, PERNIX_REG_GENERAL, &byte))
        return status;
    // Here a set bit is not always bad news: the locked and present bits are set in the good
    // state. Bit 0x40 is not decoded and survives only in state->general.
    s->int_pending = (byte & 0x80) != 0;
    s->dll0_locked = (byte & 0x20) != 0;
    s->dll1_locked = (byte & 0x10) != 0;
    s->pll_locked = (byte & 0x08) != 0;
    s->ref_present = (byte & 0x04) != 0;
    s->pll_error = (byte & 0x02) != 0;
    s->meas_error = (byte & 0x01) != 0;
    state->general = byte;
    state->gen = *s;
    return NO_ERROR;
}

int32_t pernix_select_channel(int64_t handle, uint32_t channel)
{
    if (!valid(channel))
        return ERR_PARAM_OUT_OF_RANGE;
    // One bit per channel: channel 1 writes 1, channel 2 writes 2. The check above also keeps
    // channel 0 from giving a shift by a huge count.
    return rtio_write32(handle, PERNIX_REG_COMMAND, 1u << (channel - 1));
}
