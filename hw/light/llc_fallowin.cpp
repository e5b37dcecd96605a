// The MicroFallowin's serial light attenuator: start-up and level setting for either device kind.
#include "hw/light/llc_fallowin.h"

#include <cstdio>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/dunlin/dunlin_regs.h"

namespace {

// The line protocol of one device kind.
struct fallowinKind {
    int32_t (*close)(sysInfo *);
    int32_t (*open)(sysInfo *);
    int32_t (*send)(sysInfo *, const char *);
    int32_t (*read_reply)(sysInfo *, const char *, int32_t *);
    int32_t (*start)(sysInfo *);
};

constexpr fallowinKind kQt300mx = {fallowin_llc_close, fallowin_llc_open, fallowin_llc_send,
                                   fallowin_llc_read_reply, fallowin_llc_start};
constexpr fallowinKind kQt300mxB = {fallowin_llc_b_close, fallowin_llc_b_open, fallowin_llc_b_send,
                                    fallowin_llc_b_read_reply, fallowin_llc_b_start};

// Gives null for every type but 1 and 2, type 0 included, so callers test for 0 first: having no
// attenuator is not an error.
const fallowinKind *kind_of(const sysInfo *si)
{
    switch (si->llcInstrType) {
    case 1:
        return &kQt300mx;
    case 2:
        return &kQt300mxB;
    default:
        return nullptr;
    }
}

}  // namespace

int32_t fallowinInitLLC(sysInfo *si)
{
    if (si->llcInstrType == 0) {
        u_print_hook("fallowinInitLLC: No LLC hardware.  SW LLC Unavailable.\n");
        return NO_ERROR;
    }
    const fallowinKind *kind = kind_of(si);
    if (kind == nullptr)
        return ERR_INVALID_LLC_INSTR;
    // A non-zero handle counts as a line still open and is closed before it is opened again, so
    // start-up can be repeated.
    if (si->llcInstrHandle != 0)
        kind->close(si);
    int32_t status = kind->open(si);
    if (status == NO_ERROR)
        status = kind->start(si);
    if (status != NO_ERROR)
        return status;
    // The first level goes through the normal write, so start-up also needs the Dunlin layer
    // initialised; without it the write fails and the line is closed again.
    status = fallowinWriteLLC(si, si->llc[0].llcMin);
    if (status != NO_ERROR)
        kind->close(si);
    return status;
}

int32_t fallowinWriteLLC(sysInfo *si, uint16_t level)
{
    if (!dunlinIsInit())
        return DUNLIN_ST_NOT_INIT;
    if (si->llcInstrType == 0)
        return NO_ERROR;
    const fallowinKind *kind = kind_of(si);
    if (kind == nullptr)
        return ERR_INVALID_LLC_INSTR;
    char command[16];
    // The longest command, S65535 for level 65535, takes 7 bytes with its terminator, so it is not
    // cut short.
    std::snprintf(command, sizeof command, "S%u", unsigned(level));
    int32_t status = kind->send(si, command);
    int32_t answered = 0;
    if (status == NO_ERROR)
        status = kind->read_reply(si, command, &answered);
    // Remembered only once both the send and the reply succeeded; after a failure dunlinReadLLC
    // still gives the earlier level.
    if (status == NO_ERROR)
        dunlinRememberLLC(level);
    return status;
}
