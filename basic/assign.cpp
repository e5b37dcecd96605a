// Assignment: numeric and string assignment statements, stores through pointer cells, and the
// store of input and DATA values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basic/bic.h"
#include "basic/expr.h"
#include "basic/host.h"
#include "basic/keywords.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/value.h"

namespace {

bool numeric(const Value *value)
{
    return value->type == T_REAL || value->type == T_INTEGER;
}

// Stores a Real or Integer through a numeric pointer cell; false for a target of another type.
bool store_number(const Value *target, const Value *value)
{
    const bool real = value->type == T_REAL;
    const double x = real ? value->v.real : static_cast<double>(value->v.integer);
    switch (target->type) {
    case T_REAL_PTR:
        *static_cast<double *>(target->v.ptr) = x;
        return true;
    case T_FLOAT_PTR:
        *static_cast<float *>(target->v.ptr) = static_cast<float>(x);
        return true;
    case T_INT_PTR:  // an Integer holds the Real's value or refuses it
        *static_cast<int32_t *>(target->v.ptr) = real ? RealToIntInRange(value->v.real) : value->v.integer;
        return true;
    // A narrow field holds the value or refuses it (error 104 naming the field's range): its low bits
    // would be another value, a gain or a count the user never gave. A cell whose bits the library
    // reads unsigned takes the unsigned value too (65535, a saturated pixel, read back as -1).
    case T_SHORT_PTR: {
        const int32_t high = (target->length & VALUE_UNSIGNED_BITS) != 0 ? UINT16_MAX : INT16_MAX;
        *static_cast<int16_t *>(target->v.ptr) = static_cast<int16_t>(IntInRange(x, INT16_MIN, high));
        return true;
    }
    case T_CHAR_PTR: {
        const int32_t high = (target->length & VALUE_UNSIGNED_BITS) != 0 ? UINT8_MAX : INT8_MAX;
        *static_cast<int8_t *>(target->v.ptr) = static_cast<int8_t>(IntInRange(x, INT8_MIN, high));
        return true;
    }
    case T_USHORT_PTR:
        *static_cast<uint16_t *>(target->v.ptr) = static_cast<uint16_t>(IntInRange(x, 0, UINT16_MAX));
        return true;
    case T_UCHAR_PTR:
        *static_cast<uint8_t *>(target->v.ptr) = static_cast<uint8_t>(IntInRange(x, 0, UINT8_MAX));
        return true;
    default:
        return false;
    }
}

// The stores of a text take at most `most` of its characters (a substring stored where it stands
// in its string), or the whole text up to its zero (kWholeText).
constexpr size_t kWholeText = SIZE_MAX;

// A string array element: at most its width of characters, zero padded; the last byte stays zero.
void store_element(const Value *target, const char *text, size_t most = kWholeText)
{
    const int16_t width = ValueLength16(target);
    if (width < 0)
        return;
    char *dest = target->v.text;
    const size_t n = strnlen(text, std::min(most, static_cast<size_t>(width)));
    std::memmove(dest, text, n);
    std::memset(dest + n, 0, static_cast<size_t>(width) - n + 1);
}

// A new copy of (at most `most` characters of) a text. Taken from malloc itself, as every block the
// interpreter holds is, so that whatever watches the heap sees it.
char *copy_text(const char *text, size_t most = kWholeText)
{
    const size_t n = strnlen(text, most);
    auto *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        RunError(BE_ALLOC, "Out of memory");
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// A String Ptr target: a new copy when it has no text; at most its capacity of characters when
// it has one; a bound library text (capacity 0) is replaced by a new copy.
void store_pointed(const Value *target, const char *text, size_t most = kWholeText)
{
    char **slot = static_cast<char **>(target->v.ptr);
    const int16_t capacity = ValueLength16(target);
    if (*slot == nullptr) {
        *slot = copy_text(text, most);
    } else if (capacity > 0) {
        const size_t n = strnlen(text, std::min(most, static_cast<size_t>(capacity)));
        std::memmove(*slot, text, n);
        (*slot)[n] = '\0';
    } else {
        char *copy = copy_text(text, most);
        std::free(*slot);
        *slot = copy;
    }
}

// A text stored into the cell of a string target.
void store_text(const Value *cell, const char *text, size_t most = kWholeText)
{
    if (cell->type == T_STRING)
        store_element(cell, text, most);
    else if (cell->type == T_STRING_PTR)
        store_pointed(cell, text, most);
    else
        RunError(BE_FATAL, "Cannot assign to %s", TypeName(cell->type));
}

// A name node keeps in this argument slot, which its print format never reaches, whether its name
// has a dot: 0 not yet known, else one of the two marks below.
constexpr int kDotSlot = TREE_MAX_ARGS - 3;
constexpr int32_t kPlainName = 1;
constexpr int32_t kDottedName = 2;

// Whether a name node's name has a dot, worked out once per node.
bool dotted(TreeNode *name)
{
    TreeArg &mark = name->args[kDotSlot];
    if (mark.integer == 0)
        mark.integer = std::strchr(name->args[0].text, '.') != nullptr ? kDottedName : kPlainName;
    return mark.integer == kDottedName;
}

// Bound library tables that BASIC may only read (the gl. word tables) refuse every store. Only
// dotted names can be bound, so ordinary variables skip the table lookup.
void check_writable(TreeNode *target)
{
    if (target == nullptr)
        return;
    TreeNode *name = nullptr;
    switch (target->op) {
    case OP_ID: case OP_INTID: case OP_STRINGID:
        name = target;
        break;
    case OP_ELEM1: case OP_ELEM2: case OP_ELEM3:
        name = target->args[0].tree;
        if (name != nullptr && name->op != OP_ID && name->op != OP_INTID && name->op != OP_STRINGID)
            name = nullptr;
        break;
    default:
        break;
    }
    if (name != nullptr) {
        if (dotted(name))
            CheckSpecialWritable(name->args[0].text);
        return;
    }
    const char *text = TreeName(target);
    if (text != nullptr && std::strchr(text, '.') != nullptr)
        CheckSpecialWritable(text);
}

}  // namespace

void AssignValue(const Value *target, const Value *value)
{
    if (!numeric(value))
        RunError(BE_FATAL, "Right hand side must be a numeric value.");
    if (!store_number(target, value))
        RunError(BE_FATAL, "Cannot assign to %s", TypeName(target->type));
}

namespace {

// A plain name known before needs no read-only check. Everywhere else the target's own type is
// checked first (a whole array is refused as such, read-only or not), then whether it is writable.
bool plain_target(const TreeNode *target)
{
    return target != nullptr && (target->op == OP_ID || target->op == OP_INTID) &&
           target->args[kDotSlot].integer == kPlainName;
}

// An assignment with the stack trace on: every step pushed and popped.
__attribute__((noinline)) void assign_traced(TreeNode *target, TreeNode *expr)
{
    const bool plain = plain_target(target);
    ExecTree(expr);
    LValue(target);
    if (!plain)
        check_writable(target);
    const Value cell = *PopValue();
    const Value value = *PopValue();
    AssignValue(&cell, &value);
}

// Every assignment the quick store in ExecAssign does not finish; q is the value when QuickNumber
// found it.
__attribute__((noinline)) void assign_rest(TreeNode *target, TreeNode *expr, QuickValue q)
{
    const bool plain = plain_target(target);
    Value value;
    if (q.ok) {
        value = Value{};
        value.type = T_REAL;
        value.v.real = q.value;
    } else {
        value = EvalCell(expr);
    }
    const int32_t depth = bic->sp + 1;
    if ((target->op == OP_ID || target->op == OP_INTID) && depth < VALUE_STACK_CELLS && numeric(&value)) {
        // The common shape, a number into a plain numeric variable, stored straight away.
        Symbol *s = LookupCached(target);
        if (s != nullptr && s->value.type == T_REAL_VAR) {
            s->value.v.real = value.type == T_REAL ? value.v.real : static_cast<double>(value.v.integer);
            return;
        }
        if (s != nullptr && s->value.type == T_INT_VAR) {
            s->value.v.integer = value.type == T_REAL ? RealToIntInRange(value.v.real) : value.v.integer;
            return;
        }
    }
    if (double *element = numeric(&value) ? QuickElement(target, depth) : nullptr) {
        if (!plain)
            check_writable(target);
        *element = value.type == T_REAL ? value.v.real : static_cast<double>(value.v.integer);
        return;
    }
    const Value cell = LValueCell(target, depth);
    if (!plain)
        check_writable(target);
    AssignValue(&cell, &value);
}

}  // namespace

void ExecAssign(TreeNode *target, TreeNode *expr)
{
    if (StackTraceOn()) {
        assign_traced(target, expr);
        return;
    }
    // The value first, then the target's cell as LValue would push it above the value.
    // The commonest shape, two plain operands, in line; any other plain numeric expression in one pass.
    QuickValue q;
    if (!QuickArithmetic(expr, bic->sp, &q.value))
        q = QuickNumber(expr, bic->sp);
    else
        q.ok = true;
    if (q.ok && target != nullptr && (target->op == OP_ID || target->op == OP_INTID) &&
        bic->sp + 1 < VALUE_STACK_CELLS) {
        // Into a numeric variable found before: stored at once, as assign_rest stores it.
        if (Symbol *s = CachedSymbol(target)) {
            if (s->value.type == T_REAL_VAR) {
                s->value.v.real = q.value;
                return;
            }
            if (s->value.type == T_INT_VAR) {
                s->value.v.integer = RealToIntInRange(q.value);
                return;
            }
        }
    }
    if (q.ok && target != nullptr && (target->op == OP_ELEM1 || target->op == OP_ELEM2)) {
        // Into a Real array element inside its bounds, as assign_rest stores it.
        if (double *element = QuickElement(target, bic->sp + 1)) {
            check_writable(target);
            *element = q.value;
            return;
        }
    }
    assign_rest(target, expr, q);
}

namespace {

// Whether an expression's value is a text for sure (a variable, literal, substring, concatenation or a
// call of a function whose value is a text).
bool text_valued(const TreeNode *expr)
{
    if (expr == nullptr)
        return false;
    switch (expr->op) {
    case OP_STRINGID: case OP_STRING: case OP_SUBSTR: case OP_SUBSTR_N: case OP_SUBSTR_P: case OP_CONCAT:
        return true;
    case OP_FN0: case OP_FN1: case OP_FN2: case OP_FN3: case OP_FN4:
    case OP_FN5: case OP_FN6: case OP_FN7: case OP_FN8: case OP_FN9:
        return expr->args[0].func->resultType == T_STRING;
    default:
        return false;
    }
}

// A joined text stored straight from its two parts into a target that holds it where it stands (an
// array element, a variable with its own buffer), instead of being made in a temporary and copied
// from there; the result is the same. A left part that already stands in the target (s$ = s$ & t$)
// stays where it is: only the right part is copied, behind it. Every other target (one that takes a
// new copy, or whose text is the right part) gets the joined text from a temporary.
void store_joined(const Value &cell, const char *left, size_t left_length, const char *right,
                  size_t right_length)
{
    char *dest = nullptr;
    size_t room = 0;
    if (cell.type == T_STRING) {
        const int16_t width = ValueLength16(&cell);
        if (width < 0)
            return;  // as store_element: nothing stored
        dest = cell.v.text;
        room = static_cast<size_t>(width);
    } else if (cell.type == T_STRING_PTR && ValueLength16(&cell) > 0) {
        dest = *static_cast<char **>(cell.v.ptr);
        room = static_cast<size_t>(ValueLength16(&cell));
    }
    if (dest == nullptr || (right == dest && left != dest)) {
        store_text(&cell, JoinedTemp(left, left_length, right, right_length));
        return;
    }
    // The first `room` characters of the joined text. When both parts are the target's own text the
    // right one is read before its end is overwritten, and the two never overlap.
    const size_t length = std::min(left_length + right_length, room);
    if (left != dest)
        std::memmove(dest, left, std::min(left_length, length));
    if (length > left_length)
        std::memmove(dest + left_length, right, length - left_length);
    if (cell.type == T_STRING)
        std::memset(dest + length, 0, room - length + 1);
    else
        dest[length] = '\0';
}

}  // namespace

void ExecStringAssign(TreeNode *target, TreeNode *expr)
{
    if (!StackTraceOn() && text_valued(expr)) {
        // The target's cell, then the text above it, neither of them pushed. The target's type is
        // checked before whether it is writable.
        const Value cell = LValueCell(target, bic->sp);
        check_writable(target);
        const int32_t depth = bic->sp + 1;
        if (expr->op == OP_CONCAT) {
            size_t left_length = 0, right_length = 0;
            const char *right = nullptr;
            const char *left = EvalConcatAt(expr, depth, &left_length, &right, &right_length);
            store_joined(cell, left, left_length, right, right_length);
            return;
        }
        if (expr->op == OP_SUBSTR || expr->op == OP_SUBSTR_N || expr->op == OP_SUBSTR_P) {
            // Stored from where it stands in its string, not copied to a temporary first.
            int32_t count = 0;
            const char *from = EvalSubstringAt(expr, depth, &count);
            store_text(&cell, from, static_cast<size_t>(count));
            return;
        }
        store_text(&cell, EvalStringAt(expr, depth));
        return;
    }
    LValue(target);
    check_writable(target);
    ExecTree(expr);
    const Value value = *PopValue();
    const Value cell = *PopValue();
    if (value.type != T_STRING)
        RunError(BE_FATAL, "Right hand side must be a string value.");
    store_text(&cell, value.v.text);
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
