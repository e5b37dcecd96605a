// The value stack: 40 cells on which expressions are evaluated.
#include <cmath>
#include <cstdio>

#include "basic/bic.h"
#include "basic/held_write.h"
#include "basic/run_error.h"
#include "basic/value.h"

namespace {

// Pushes and pops typed values on the array in bic, where sp is both the count of cells in use and
// the index of the next free one. push_cell and pop_cell check the bounds before sp moves, which
// keeps it between 0 and VALUE_STACK_CELLS. PushType and PopType choose the typed routine from a
// type code. The code relies on RunError not returning: whatever follows a failed check assumes
// that the check held.
bool trace_on()
{
    return bic->options[static_cast<unsigned char>('S')] != 0;
}

// The next free cell; a full stack raises the push's own overflow message.
Value *push_cell(const char *overflow)
{
    if (bic->sp >= VALUE_STACK_CELLS)
        RunError(BE_ABORT, "%s", overflow);
    return &bic->stack[bic->sp++];
}

// The top cell, removed; an empty stack raises the pop's own underflow message.
Value *pop_cell(const char *underflow)
{
    if (bic->sp <= 0)
        RunError(BE_ABORT, "%s", underflow);
    // sp drops first, so with sp at 3 the value comes from cell 2. The cell is not cleared: it
    // stays readable until a later push takes it.
    return &bic->stack[--bic->sp];
}

}  // namespace

void PushReal(double value)
{
    Value *cell = push_cell("Stack overflow (PushReal).  Basic bug!");
    *cell = Value{};
    cell->type = T_REAL;
    cell->v.real = value;
    if (trace_on())
        HeldTrace("push %g (PushReal)\n", value);
}

void PushInt(int32_t value)
{
    Value *cell = push_cell("Stack overflow (PushInt).  Basic bug!");
    *cell = Value{};
    cell->type = T_INTEGER;
    cell->v.integer = value;
    if (trace_on())
        HeldTrace("push %d (PushInt)\n", value);
}

void PushString(const char *text)
{
    Value *cell = push_cell("Stack overflow (PushString).  Basic bug!");
    *cell = Value{};
    cell->type = T_STRING;
    // Only the pointer is stored, so the text must outlive its use from the stack.
    cell->v.text = const_cast<char *>(text);
}

void PushValue(const Value *from)
{
    Value copy = *from;  // the source may be the cell being overwritten
    Value *cell = push_cell("Stack overflow in PushValue.  Basic bug!");
    *cell = copy;
    if (trace_on())
        HeldTrace("SP == %d in PushValue\n", bic->sp);
}

void PushType(uint32_t type, const void *from)
{
    switch (type) {
    // Nothing goes on the stack, so a caller must not pop a value for it.
    case T_NULL:
        return;
    case T_REAL:
        PushReal(*static_cast<const double *>(from));
        return;
    case T_INTEGER:
        PushInt(*static_cast<const int32_t *>(from));
        return;
    case T_STRING:
        // Here from points to a variable holding the text's pointer, not to the characters.
        PushString(*static_cast<char *const *>(from));
        return;
    default:
        RunError(BE_ABORT, "Unknown type %s in PushType", TypeName(type));
    }
}

double PopReal()
{
    Value *cell = pop_cell("Stack underflow (PopReal).  Basic bug!");
    double value;
    if (cell->type == T_REAL)
        value = cell->v.real;
    else if (cell->type == T_INTEGER)
        value = cell->v.integer;
    else
        RunError(BE_FATAL, "Numeric value expected.");
    if (trace_on())
        HeldTrace("pop %g (PopReal)\n", value);
    return value;
}

int32_t RealToIntInRange(double value)
{
    if (!RealFitsInt(value))
        RunError(BE_FLOAT, "Integer overflow: %.15g is out of range %d to %d.", value, INT32_MIN, INT32_MAX);
    return RealToInt(value);
}

// The limits are exclusive and one unit wider, since truncation brings fractions back: for 0 to
// 255, -0.9 and 255.9 pass, while -1 and 256 raise the error. They are computed as doubles, so
// INT32_MIN minus 1 does not overflow.
int32_t IntInRange(double value, int32_t low, int32_t high)
{
    // Truncated toward zero as every Integer is; NaN gives 0, as RealToIntInRange lets it.
    if (value == value && !(value > double(low) - 1.0 && value < double(high) + 1.0))
        RunError(BE_FLOAT, "Integer overflow: %.15g is out of range %d to %d.", value, low, high);
    return RealToInt(value);
}

namespace {

// Both integer pops share this; convert sees Reals only, so a cell already holding an Integer
// skips the range check.
int32_t pop_int(int32_t (*convert)(double))
{
    Value *cell = pop_cell("Stack underflow (PopInt).  Basic bug!");
    int32_t value;
    if (cell->type == T_INTEGER)
        value = cell->v.integer;
    else if (cell->type == T_REAL)
        value = convert(cell->v.real);
    else
        RunError(BE_FATAL, "Numeric value expected.");
    if (trace_on())
        HeldTrace("pop %d (PopInt)\n", value);
    return value;
}

}  // namespace

int32_t PopInt()
{
    return pop_int(RealToInt);
}

int32_t PopIntInRange()
{
    return pop_int(RealToIntInRange);
}

char *PopString()
{
    Value *cell = pop_cell(" Stack underflow (PopString).  Basic bug!");
    if (cell->type != T_STRING)
        RunError(BE_FATAL, "String value expected.");
    return cell->v.text;
}

Value *PopValue()
{
    // The result points into the stack itself, so it must be used or copied before the next push
    // overwrites it.
    Value *cell = pop_cell("Stack underflow (PopValue).  Basic bug!");
    if (trace_on())
        HeldTrace("SP == %d (PopValue)\n", bic->sp);
    return cell;
}

void PopType(uint32_t type, void *to)
{
    switch (type) {
    case T_REAL:
        *static_cast<double *>(to) = PopReal();
        return;
    case T_INTEGER:  // an Integer argument holds the Real's value
        *static_cast<int32_t *>(to) = PopIntInRange();
        return;
    case T_STRING:
        *static_cast<char **>(to) = PopString();
        return;
    case T_ANY:
        *static_cast<Value *>(to) = *PopValue();
        return;
    default:
        RunError(BE_ABORT, "Unknown type %s in PopType", TypeName(type));
    }
}

void ResetValueStack()
{
    // Cells keep their old contents; string pointers left there are dropped, not freed.
    bic->sp = 0;
}

int ValueStackDepth()
{
    return bic->sp;
}
