// Binding the special-symbol table to BASIC symbols, listing it, and the binding moments of the
// record groups (run reset, system selection, ramp selection).
#include "console/symbols/symbol_bindings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/value.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/startup/session.h"
#include "console/symbols/symbol_bindings_store.h"
#include "instrument/ramps/ramp_records.h"

// Turns the rows of SpecialSymbolTable into BASIC variables by storing in each symbol's Value an
// address inside a live record, or the value itself for a constant. The Bind functions choose the
// base record of a group, and bind_row finds or creates the symbol and fills it according to the
// row's type. The addresses are taken at binding time, so a group has to be bound again when its
// record is replaced, released or another one is selected. Zero records stand in for a ramp entry
// or PIFOC record that does not exist.
rampInfo emptyRampInfo{};
uint8_t gl_ax_err = 0;
uint8_t gl_ax_stable = 0;

namespace {

bool is_single_pointer(uint32_t type)
{
    switch (type) {
    case T_REAL_PTR:
    case T_FLOAT_PTR:
    case T_INT_PTR:
    case T_SHORT_PTR:
    case T_USHORT_PTR:
    case T_CHAR_PTR:
    case T_UCHAR_PTR:
        return true;
    default:
        return false;
    }
}

bool is_held_array(uint32_t type)
{
    switch (type) {
    case T_REAL_ARRAY1:
    case T_REAL_MAT2:
    case T_FLOAT_ARRAY1:
    case T_FLOAT_MAT2:
    case T_INT_ARRAY1:
    case T_INT_MAT2:
    case T_SHORT_ARRAY1:
    case T_SHORT_MAT2:
    case T_USHORT_ARRAY1:
    case T_USHORT_MAT2:
    case T_CHAR_ARRAY1:
    case T_CHAR_MAT2:
        return true;
    default:
        return false;
    }
}

// The storage a row stands for: the gl. object itself, or the field at base + place.
char *row_address(const SpecialSymbol &row, void *base)
{
    // An object address in the row wins over any base, so gl. rows can be bound with a null base.
    if (row.object != nullptr)
        return static_cast<char *>(const_cast<void *>(row.object));
    if (base == nullptr)
        return nullptr;
    return static_cast<char *>(base) + row.place;
}

// Extent of a ramp entry's points: its header's point count, never more than the row allows and
// nothing while it has no points, so that BASIC cannot reach past them.
int16_t ramp_point_extent(const rampInfo *entry, int16_t limit)
{
    if (entry == nullptr || entry->data == nullptr || entry->rh.nPoints <= 0)
        return 0;
    return entry->rh.nPoints < limit ? static_cast<int16_t>(entry->rh.nPoints) : limit;
}

// A symbol that exists already is reused and only its value is replaced. The branches depend on
// their order: T_CSTRING_ARRAY1 with SS_INLINE_TEXT has to be tested before the plain form, which
// would take the characters of the text for pointers.
void bind_row(const SpecialSymbol &row, void *base)
{
    Symbol *sym = FindSymbol(row.name);
    if (sym == nullptr) {
        sym = CreateSymbol(row.name, 1);
        sym->bound = row.group;
    }
    Value &v = sym->value;
    v.type = row.type;
    char *where = row_address(row, base);

    if (row.type == T_REAL_VAR) {
        std::memcpy(&v.v.real, &row.realConst, sizeof v.v.real);
    } else if (row.type == T_INT_VAR) {
        // The low 32 bits are the constant: a place of 64 one bits is cut to 4294967295 and
        // becomes -1 again.
        v.v.integer = static_cast<int32_t>(static_cast<uint32_t>(row.place & 0xFFFFFFFFu));
    } else if (is_single_pointer(row.type)) {
        v.v.ptr = where;
        v.length = (row.flags & SS_UNSIGNED_BITS) != 0 ? VALUE_UNSIGNED_BITS : 0;
    } else if (row.type == T_STRING_PTR) {
        v.v.ptr = where;
        v.length = 0;
    } else if (is_held_array(row.type)) {
        v.x.dims.dim1 = row.dim1;
        v.x.dims.dim2 = row.dim2;
        v.v.ptr = where;
        v.length = (row.flags & SS_UNSIGNED_BITS) != 0 ? VALUE_UNSIGNED_BITS : 0;
    } else if (row.type == T_CSTRING_ARRAY1 && (row.flags & SS_INLINE_TEXT) != 0) {
        // A name held inline in the record: one fixed-width text element, zero-terminated.
        v.type = T_STRING_ARRAY1;
        v.x.dims.dim1 = row.dim1;
        v.x.dims.dim2 = row.dim2;
        v.v.ptr = where;
        // The last byte of the block is left for the terminating zero.
        v.length = RAMP_FILE_NAME_SIZE - 1;
    } else if (row.type == T_CSTRING_ARRAY1) {
        v.x.dims.dim1 = row.dim1;
        v.x.dims.dim2 = row.dim2;
        v.v.ptr = where;
        v.length = 0;
    } else if (row.type >= T_REAL_ARRAY1_PTR && row.type <= T_CHAR_MAT2_PTR) {
        v.type = BaseType(row.type);
        v.x.dims.dim1 = row.dim1;
        v.x.dims.dim2 = row.dim2;
        // The pointer held in the field is copied here, whereas a T_STRING_PTR row keeps the
        // address of the field. When the library gives the record another data block, BASIC keeps
        // the old address until the group is bound again.
        void *data = nullptr;
        if (where != nullptr)
            std::memcpy(&data, where, sizeof data);
        v.v.ptr = data;
        // The base of this group must be a rampInfo. With the row limit of 32767, a ramp of 500
        // points gets extent 500 and one of 40000 points gets 32767.
        if (row.group == SS_GROUP_RAMP)
            v.x.dims.dim1 = ramp_point_extent(static_cast<const rampInfo *>(base), row.dim1);
    } else if (row.type == T_FRAMEBUF_MAT || row.type == T_INTENS_MAT || row.type == T_DATA_MAT) {
        v.v.ptr = where;
    } else {
        RunWarning(BW_WARNING, "Special symbol %s is of unknown type", row.name);
        return;
    }

    if ((row.type == T_REAL_VAR || row.type == T_INT_VAR || row.type == T_STRING_PTR || is_single_pointer(row.type)) &&
        (row.dim1 != 0 || row.dim2 != 0))
        RunWarning(BW_WARNING, "Non-zero dimension for %s", row.name);
}

const SpecialSymbol *find_row(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < SpecialSymbolCount; ++i)
        if (std::strcmp(SpecialSymbolTable[i].name, name) == 0)
            return &SpecialSymbolTable[i];
    return nullptr;
}

std::string upper(const char *text)
{
    std::string s = text != nullptr ? text : "";
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void OwnRampConfigText(sysInfo *si)
{
    // The pointers are compared, not the texts, so a second call finds the copy already in place
    // and does nothing.
    if (si->rampConfig != si_default_ramp_config)
        return;
    char *copy = strdup(si_default_ramp_config);
    if (copy == nullptr)
        RunError(BE_ALLOC, "No memory for si.rampConfig$");
    si->rampConfig = copy;
}

int32_t BindSpecialSymbols(uint32_t group, void *base)
{
    for (int i = 0; i < SpecialSymbolCount; ++i)
        if (SpecialSymbolTable[i].group == group)
            bind_row(SpecialSymbolTable[i], base);
    return 0;
}

void ListSpecialSymbols(const char *pattern, FILE *stream)
{
    std::string wanted = upper(pattern);
    for (int i = 0; i < SpecialSymbolCount; ++i) {
        const SpecialSymbol &row = SpecialSymbolTable[i];
        const char *type_name = TypeName(row.type);
        // A null pattern lists every row. Otherwise the pattern may occur anywhere in the name or
        // the type name, in either case, so "llc" finds both llc.llcMin and LLC_AUTO.
        if (pattern != nullptr && upper(row.name).find(wanted) == std::string::npos &&
            upper(type_name).find(wanted) == std::string::npos)
            continue;
        std::fprintf(stream, "%-22.22s %s", type_name, row.name);
        if (row.dim1 > 0) {
            std::fprintf(stream, "(%d", row.dim1);
            if (row.dim2 > 1)
                std::fprintf(stream, ",%d", row.dim2);
            std::fputs(")", stream);
        }
        std::fputs("\n", stream);
    }
}

void BindGlobalSymbols()
{
    gl_refresh_words();
    BindSpecialSymbols(SS_GROUP_NONE, nullptr);
    BindSpecialSymbols(SS_GROUP_CONST, nullptr);
    BindSpecialSymbols(SS_GROUP_GL, nullptr);
    BindSpecialSymbols(SS_GROUP_DI, &di);
    // The defaults can be set after the binding because the di. names hold addresses and see the
    // new values at once.
    dg_di_defaults();
    BindSpecialSymbols(SS_GROUP_RE, &re);
}

void BindSystemRecordSymbols(sysInfo *si)
{
    OwnRampConfigText(si);
    BindSpecialSymbols(SS_GROUP_SI, si);
}

void BindSystemSymbols(sysInfo *si)
{
    BindSystemRecordSymbols(si);
    BindSpecialSymbols(SS_GROUP_WAVELEN, si->wavelen);
    // A selector beyond the two light-level records falls back to the first.
    int sel = si->llcSel < 2 ? si->llcSel : 0;
    BindSpecialSymbols(SS_GROUP_LLC, &si->llc[sel]);
}

void BindPifocSymbols(sysInfo *si)
{
    if (si->pifocInfo != nullptr) {
        BindSpecialSymbols(SS_GROUP_PIFOC, si->pifocInfo);
        return;
    }
    // A calibration file read releases the PIFOC record: names bound to it before read a zero
    // record from then on, never the released one.
    static pifocInfo none;
    none = pifocInfo{};
    // One name answers for the whole group, since the pi. rows are bound together. If it is
    // absent, no pi. name was ever bound and none is created.
    if (FindSymbol("pi.id") != nullptr)
        BindSpecialSymbols(SS_GROUP_PIFOC, &none);
}

namespace {

rampInfo *selected_ramp(sysInfo *si)
{
    // A program can assign any number to si.rampIndex, so it is checked before use: with nRamps 3,
    // only 0 to 2 select an entry.
    if (si != nullptr && si->rampInfo != nullptr && si->rampIndex >= 0 && si->rampIndex < si->nRamps)
        return &si->rampInfo[si->rampIndex];
    return &emptyRampInfo;
}

}  // namespace

void BindRampSymbols(sysInfo *si)
{
    BindSpecialSymbols(SS_GROUP_RAMP, selected_ramp(si));
}

void RebindRampSymbols(sysInfo *si)
{
    rampInfo *entry = selected_ramp(si);
    // The FindSymbol test keeps bind_row from reaching CreateSymbol, so no new symbol is needed
    // here.
    for (int i = 0; i < SpecialSymbolCount; ++i)
        if (SpecialSymbolTable[i].group == SS_GROUP_RAMP && FindSymbol(SpecialSymbolTable[i].name) != nullptr)
            bind_row(SpecialSymbolTable[i], entry);
}

bool SpecialSymbolReadOnly(const char *name)
{
    const SpecialSymbol *row = find_row(name);
    // A name without a row counts as writable, so ordinary BASIC variables pass
    // CheckSpecialWritable.
    return row != nullptr && (row->flags & SS_READ_ONLY) != 0;
}

void CheckSpecialWritable(const char *name)
{
    if (SpecialSymbolReadOnly(name))
        RunError(BE_FATAL, "Special variable '%s' is read-only", name);
}
