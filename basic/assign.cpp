// Assignment: numeric and string assignment statements, stores through pointer cells, and the
// store of input and DATA values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basic/expr.h"
#include "basic/host.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/tree.h"
#include "basic/value.h"

namespace {

// A Real truncated toward zero to 64 bits; NaN gives 0 and values outside the range the nearest limit.
int64_t real_to_int64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775807.0)
        return INT64_MAX;
    if (x <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

bool numeric(const Value *value)
{
    return value->type == T_REAL || value->type == T_INTEGER;
}

// Stores a Real or Integer through a numeric pointer cell; false for a target of another type.
bool store_number(const Value *target, const Value *value)
{
    const bool real = value->type == T_REAL;
    const double x = real ? value->v.real : static_cast<double>(value->v.integer);
    const int32_t i32 = real ? RealToInt(value->v.real) : value->v.integer;
    const int64_t i64 = real ? real_to_int64(value->v.real) : value->v.integer;
    switch (target->type) {
    case T_REAL_PTR:
        *static_cast<double *>(target->v.ptr) = x;
        return true;
    case T_FLOAT_PTR:
        *static_cast<float *>(target->v.ptr) = static_cast<float>(x);
        return true;
    case T_INT_PTR:
        *static_cast<int32_t *>(target->v.ptr) = i32;
        return true;
    case T_SHORT_PTR:
        *static_cast<int16_t *>(target->v.ptr) = static_cast<int16_t>(static_cast<uint32_t>(i32) & 0xFFFFu);
        return true;
    case T_CHAR_PTR:
        *static_cast<int8_t *>(target->v.ptr) = static_cast<int8_t>(static_cast<uint32_t>(i32) & 0xFFu);
        return true;
    case T_USHORT_PTR:
        *static_cast<uint16_t *>(target->v.ptr) = static_cast<uint16_t>(static_cast<uint64_t>(i64) & 0xFFFFu);
        return true;
    case T_UCHAR_PTR:
        *static_cast<uint8_t *>(target->v.ptr) = static_cast<uint8_t>(static_cast<uint64_t>(i64) & 0xFFu);
        return true;
    default:
        return false;
    }
}

// A string array element: at most its width of characters, zero padded; the last byte stays zero.
void store_element(const Value *target, const char *text)
{
    const int16_t width = ValueLength16(target);
    if (width < 0)
        return;
    char *dest = target->v.text;
    const size_t n = strnlen(text, static_cast<size_t>(width));
    std::memmove(dest, text, n);
    std::memset(dest + n, 0, static_cast<size_t>(width) - n + 1);
}

char *copy_text(const char *text)
{
    char *copy = strdup(text);
    if (copy == nullptr)
        RunError(BE_ALLOC, "Out of memory");
    return copy;
}

// A String Ptr target: a new copy when it has no text; at most its capacity of characters when
// it has one; a bound library text (capacity 0) is replaced by a new copy.
void store_pointed(const Value *target, const char *text)
{
    char **slot = static_cast<char **>(target->v.ptr);
    const int16_t capacity = ValueLength16(target);
    if (*slot == nullptr) {
        *slot = copy_text(text);
    } else if (capacity > 0) {
        const size_t n = strnlen(text, static_cast<size_t>(capacity));
        std::memmove(*slot, text, n);
        (*slot)[n] = '\0';
    } else {
        char *copy = copy_text(text);
        std::free(*slot);
        *slot = copy;
    }
}

// Bound library tables that BASIC may only read (the gl. word tables) refuse every store. Only
// dotted names can be bound, so ordinary variables skip the table lookup.
void check_writable(const TreeNode *target)
{
    const char *name = target != nullptr ? TreeName(target) : nullptr;
    if (name != nullptr && std::strchr(name, '.') != nullptr)
        CheckSpecialWritable(name);
}

}  // namespace

void AssignValue(const Value *target, const Value *value)
{
    if (!numeric(value))
        RunError(BE_FATAL, "Right hand side must be a numeric value.");
    if (!store_number(target, value))
        RunError(BE_FATAL, "Cannot assign to %s", TypeName(target->type));
}

void ExecAssign(TreeNode *target, TreeNode *expr)
{
    ExecTree(expr);
    LValue(target);  // a whole array is refused by its type first, read-only or not
    check_writable(target);
    const Value cell = *PopValue();
    const Value value = *PopValue();
    AssignValue(&cell, &value);
}

void ExecStringAssign(TreeNode *target, TreeNode *expr)
{
    LValue(target);
    check_writable(target);
    ExecTree(expr);
    const Value value = *PopValue();
    const Value cell = *PopValue();
    if (value.type != T_STRING)
        RunError(BE_FATAL, "Right hand side must be a string value.");
    if (cell.type == T_STRING)
        store_element(&cell, value.v.text);
    else if (cell.type == T_STRING_PTR)
        store_pointed(&cell, value.v.text);
    else
        RunError(BE_FATAL, "Cannot assign to %s", TypeName(cell.type));
}

void AssignReal(TreeNode *target, double value)
{
    LValue(target);
    check_writable(target);
    const Value cell = *PopValue();
    Value v{};
    v.type = T_REAL;
    v.v.real = value;
    AssignValue(&cell, &v);
}

void AssignInt(TreeNode *target, int32_t value)
{
    LValue(target);
    check_writable(target);
    const Value cell = *PopValue();
    Value v{};
    v.type = T_INTEGER;
    v.v.integer = value;
    AssignValue(&cell, &v);
}

void StoreValue(TreeNode *target, const Value *cell, const Value *value)
{
    check_writable(target);
    switch (cell->type) {
    case T_STRING:
    case T_STRING_PTR:
        if (value->type != T_STRING)
            RunError(BE_READ, "Read %s when expecting string.", TypeName(value->type));
        if (cell->type == T_STRING) {
            store_element(cell, value->v.text);
        } else {
            char **slot = static_cast<char **>(cell->v.ptr);
            if (*slot == nullptr) {
                *slot = copy_text(value->v.text);
            } else {
                const int16_t capacity = ValueLength16(cell);
                const size_t n = capacity > 0 ? strnlen(value->v.text, static_cast<size_t>(capacity)) : 0;
                std::memmove(*slot, value->v.text, n);
                (*slot)[n] = '\0';
            }
        }
        return;
    case T_REAL_PTR: case T_FLOAT_PTR: case T_INT_PTR: case T_SHORT_PTR: case T_USHORT_PTR: case T_CHAR_PTR:
    case T_UCHAR_PTR:
        // A single-precision target stores its value like every other number.
        if (!numeric(value))
            RunError(BE_READ, "Read %s when expecting number.", TypeName(value->type));
        store_number(cell, value);
        return;
    default:
        return;  // other targets take nothing
    }
}
