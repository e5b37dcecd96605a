// Selection of the current system record, named data lookup, ramp-file lookup and growth of the ramp list.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// Makes system record 0 current (board number 0, slot 1) with the console's di; the number is
// not used.
void SelectFirstSystem(int32_t number);
// Makes the record of this computer's system current (board number = its index, slot = the number
// of systems); a failed lookup is error 114 and leaves the current record as it was.
void SelectSystem();
// Makes record 0 current without a frame grabber (board number 0, slot 0).
void SelectSystemNoGrabber();

// What the selections above set: the current record and each record's board and slot numbers, kept
// so that a reset refused before it reads anything can put them back.
struct SystemSelection {
    sysInfo *current;
    uint8_t boardNum[SI_N_SYSTEMS];
    uint8_t slotNum[SI_N_SYSTEMS];
};
SystemSelection CurrentSelection();
// Puts the selection back, the record's BASIC names with it.
void RestoreSelection(const SystemSelection &selection);

// The object behind a BASIC name: error 1004 "Data %s does not exist" without a symbol, "Data %s is
// not %s" when wanted (not AnyType) differs from its type; the type goes to *type when given.
void *LookupDataSymbol(const char *name, uint32_t wanted, uint32_t *type);

// Finds a ramp file: the name as given when that is a regular file, else the name in the ramps
// directory. *path (valid until the next call) is set on success; a null name gives 0 and sets
// nothing. 0; ERR_CANT_READ_FILE when neither is a regular file.
int32_t ResolveRampFile(const char *name, const char **path);

// Makes entry index of the current record's ramp list ready for new contents (index below 0: a
// new entry at the end) and returns its index. The ri./rh. symbols are bound again before it
// returns or fails, since the list may have moved.
int32_t AllocRampSlot(int32_t index);
