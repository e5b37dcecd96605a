// The four static system records, the current-record pointer and the start-up state of a record.
#include "config/sysinfo.h"

#include <cstdlib>
#include <cstring>

#include "core/err.h"

sysInfo si_records[SI_N_SYSTEMS];
sysInfo *sip = nullptr;  // no system is selected until the first reset or map

char si_default_ramp_config[] = "rampcfg.txt";
const char SI_AXIS_LETTERS[SI_N_AXES + 1] = "ABPRTXYZ";

void si_clear(sysInfo *si)
{
    std::memset(static_cast<void *>(si), 0, sizeof(*si));
    si->instrHandle = SI_HANDLE_CLOSED;
    si->posInstrHandle = SI_HANDLE_CLOSED;
    si->tempSensorHandle = SI_HANDLE_CLOSED;
    si->llcInstrHandle = SI_HANDLE_CLOSED;
    si->wmHandle = SI_HANDLE_CLOSED;
}

void si_free_text(char **field)
{
    std::free(*field);
    *field = nullptr;
}

int32_t si_set_text(char **field, const char *text)
{
    if (!text) {
        si_free_text(field);
        return NO_ERROR;
    }
    char *copy = strdup(text);
    if (!copy)
        return ERR_NO_MEM;
    std::free(*field);
    *field = copy;
    return NO_ERROR;
}
