// Special symbols: the library records, console objects and enumeration constants seen from BASIC
// as dotted variables (si.systemType, di.ac.n_buckets, rh.nBuckets, gl.data_mat) and constants.
#pragma once

#include "basic/host.h"  // BindGlobalSymbols, CheckSpecialWritable, ListSpecialSymbols

#include <cstdint>
#include <cstdio>

struct sysInfo;
struct rampInfo;

// Groups of the special-symbol table.
enum : uint32_t {
    SS_GROUP_CONST = 1,    // enumeration constants
    SS_GROUP_NONE = 2,     // no rows
    SS_GROUP_GL = 3,       // gl.: console objects and the library's word tables
    SS_GROUP_DI = 4,       // di.: the diagnostic parameters
    SS_GROUP_RE = 5,       // re.: the results
    SS_GROUP_SI = 6,       // si.: the current system record
    SS_GROUP_WAVELEN = 7,  // wavelen0. to wavelen3.
    SS_GROUP_LLC = 8,      // llc.: the selected light-level record
    SS_GROUP_RAMP = 9,     // ri. and rh.: the selected ramp-list entry
    SS_GROUP_PIFOC = 10,   // pi.: the PIFOC record
};

// Row flags (beyond the row's own fields).
enum : uint8_t {
    SS_READ_ONLY = 1,    // BASIC may read but never assign (the storage is the library's or constant)
    SS_INLINE_TEXT = 2,  // a text held inline in the record (a fixed-width character block)
    // A Short or Char field (or array) whose bits the library reads unsigned: BASIC reads it signed as
    // always and stores the unsigned form as well (llc.llcMax = 65535 reads back -1).
    SS_UNSIGNED_BITS = 4,
};

// One row of the special-symbol table.
struct SpecialSymbol {
    uint32_t group;
    uint32_t type;        // TYPE code of the value
    const char *name;     // BASIC name, dots and "$" included
    uint64_t place;       // field offset in the group's record, or an Int Var constant's value
    const void *object;   // gl. rows: the object itself
    uint64_t realConst;   // bit pattern of a Real Var constant (no row has one)
    int16_t dim1;         // array extents (dim2 is 1 for a one-dimensional array)
    int16_t dim2;
    uint8_t flags;        // SS_*
};

extern const SpecialSymbol SpecialSymbolTable[];
extern const int SpecialSymbolCount;

// Creates or updates the BASIC symbols of one group so that they point into the record at base
// (groups 1 to 3 take no base). Returns 0; a row of a type it cannot bind gets a warning.
int32_t BindSpecialSymbols(uint32_t group, void *base);

// Binds si., wavelen0. to wavelen3. and llc. (the record's selected light-level record) to si.
void BindSystemSymbols(sysInfo *si);
// Gives the record its own copy of the default ramp configuration name (a static text), so that
// an assignment to si.rampConfig$, which frees the old text, never frees the static one.
void OwnRampConfigText(sysInfo *si);
// Binds si. alone (the map statement).
void BindSystemRecordSymbols(sysInfo *si);
// Binds pi. when the record has PIFOC information; names bound before to a record since released
// are bound to a zero record instead.
void BindPifocSymbols(sysInfo *si);
// Binds ri. and rh. to the record's selected ramp-list entry, or to emptyRampInfo when there is
// none (no record, no list, or si.rampIndex outside the list).
void BindRampSymbols(sysInfo *si);
// BindRampSymbols for the names BASIC has already, making none: on a road that has failed (a power-on
// that could not have its memory) the names must not point into a list that is gone, and names never
// made point nowhere; making them would need the memory the failure may have lacked.
void RebindRampSymbols(sysInfo *si);

// True for a bound special symbol that BASIC may not assign to.
bool SpecialSymbolReadOnly(const char *name);

// The zero entry ri. and rh. read while no ramp exists.
extern rampInfo emptyRampInfo;

// Console bytes filled by the ostrel position read (gl.ax_err, gl.ax_stable).
extern uint8_t gl_ax_err;
extern uint8_t gl_ax_stable;
