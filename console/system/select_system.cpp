// Selection of the current system record, named data lookup, ramp-file lookup and growth of the ramp list.
#include "console/system/select_system.h"

#include <cstring>
#include <string>

#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/value.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/symbols/symbol_bindings.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_file.h"
#include "instrument/ramps/rr_slots.h"

namespace {

// Points sip at one entry of si_records and manages the ramp list hanging from it. The three
// selection functions all go through select_record, which also stamps board and slot numbers into
// the record and attaches the console's di. CurrentSelection therefore has to be taken before them
// if RestoreSelection is to bring back the pointer and numbers. AllocRampSlot works on whatever
// sip points at, so a record must be selected first.
void select_record(int32_t index, int8_t slot)
{
    sip = &si_records[index];
    sip->boardNum = static_cast<uint8_t>(index);
    sip->slotNum = static_cast<uint8_t>(slot);
    sip->diagInfo = &di;
}

}  // namespace

void SelectFirstSystem(int32_t)
{
    select_record(0, 1);
}

void SelectSystemNoGrabber()
{
    select_record(0, 0);
}

void SelectSystem()
{
    int32_t count = 0;
    int32_t index = -1;
    const int32_t status = si_get_num_systems(&count, &index);
    // The system of this computer is the one whose calibration file has the computer's name: the
    // file that was looked for is named, as a reset of a numbered system names its own.
    if (status == ERR_CANT_READ_FILE || status == ERR_CANT_OPEN_FILE) {
        const char *config = u_get_config_dir();
        u_print_hook("reset default: no calibration file \"%s\" of this computer in the working folder%s%s%s\n",
                     u_get_default_cal_name(1), config != nullptr ? " or in \"" : "", config != nullptr ? config : "",
                     config != nullptr ? "\"" : "");
    }
    // Both checks come before select_record, so an error raised here leaves sip alone and an index
    // outside si_records never forms a pointer.
    CheckLibError(status);
    if (index < 0 || index >= SI_N_SYSTEMS)
        CheckLibError(ERR_PARAM_OUT_OF_RANGE);
    select_record(index, static_cast<int8_t>(count));
}

SystemSelection CurrentSelection()
{
    SystemSelection selection{};
    selection.current = sip;
    for (int i = 0; i < SI_N_SYSTEMS; ++i) {
        selection.boardNum[i] = si_records[i].boardNum;
        selection.slotNum[i] = si_records[i].slotNum;
    }
    return selection;
}

void RestoreSelection(const SystemSelection &selection)
{
    // The numbers of all records go back, since a selection may have stamped a record other than
    // the saved current one.
    for (int i = 0; i < SI_N_SYSTEMS; ++i) {
        si_records[i].boardNum = selection.boardNum[i];
        si_records[i].slotNum = selection.slotNum[i];
    }
    sip = selection.current;
    if (sip != nullptr)
        BindSystemSymbols(sip);
}

void *LookupDataSymbol(const char *name, uint32_t wanted, uint32_t *type)
{
    Symbol *sym = FindSymbol(name);
    if (sym == nullptr)
        RunError(BE_FATAL, "Data %s does not exist", name);
    if (wanted != T_ANY && sym->value.type != wanted)
        RunError(BE_FATAL, "Data %s is not %s", name, TypeName(wanted));
    if (type != nullptr)
        *type = sym->value.type;
    return sym->value.v.ptr;
}

int32_t ResolveRampFile(const char *name, const char **path)
{
    // Static so that the path outlives the call; the next call clears it whatever its outcome, so
    // a caller needing it longer has to copy it.
    static std::string found;  // the path handed out by the last call
    found.clear();
    if (name == nullptr)
        return 0;
    if (u_is_regular_file(name)) {
        *path = name;
        return 0;
    }
    found = rr_ramp_path(u_get_ramps_dir(), name);
    if (!u_is_regular_file(found.c_str())) {
        found.clear();
        return ERR_CANT_READ_FILE;
    }
    *path = found.c_str();
    return 0;
}

int32_t AllocRampSlot(int32_t index)
{
    sysInfo *si = sip;
    if (index >= 0) {
        rampInfo *entry = &si->rampInfo[index];
        entry->fileName[0] = '\0';
        // A slot still held is released here, before the shared code at the end overwrites
        // entry->slot and its number is lost.
        if (entry->slot < RAMP_SLOT_NONE) {
            si->loadedRamps[entry->slot] = RAMP_SLOT_NONE;
            rr_ramp_delete(si, entry->slot);
        }
        entry->lastUsed = 0;
        entry->rampDuration = 0;
        entry->usrScanLen = 0.0;
        if (entry->rh.rampType >= RAMP_PMI_MIN && entry->rh.rampType <= RAMP_PMI_MAX)
            si->nPmiRamps -= 1;
    } else {
        // Room for one more record, a negative count being taken as zero: nRamps 3 asks for 4
        // records, the new one gets index 3 and nRamps becomes 4.
        uint64_t bytes = (static_cast<uint64_t>(si->nRamps < 0 ? 0 : si->nRamps) + 1) * sizeof(rampInfo);
        void *grown = u_realloc_hook(si->rampInfo, static_cast<size_t>(bytes));
        if (grown == nullptr) {
            // The list pointer and nRamps are still unchanged here because the result was held in
            // grown; binding has to precede RunError, which does not return.
            BindRampSymbols(si);
            RunError(BE_ALLOC, "Realloc for rampInfo failed\n");
        }
        si->rampInfo = static_cast<rampInfo *>(grown);
        index = si->nRamps < 0 ? 0 : si->nRamps;
        std::memset(static_cast<void *>(&si->rampInfo[index]), 0, sizeof(rampInfo));
        si->nRamps = index + 1;
        // The list may have moved: ri. and rh. must not keep pointing into the old block.
        BindRampSymbols(si);
    }
    // Both paths end here: a reused entry drops its old slot and ID, and a new one gets explicit
    // marks in place of the zeros from memset.
    si->rampInfo[index].slot = RAMP_SLOT_NONE;
    si->rampInfo[index].rh.rampID = -1;
    return index;
}
