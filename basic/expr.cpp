// The expression evaluator: operators, constants, variables, elements, substrings and calls.
#include "basic/expr.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "basic/arrays.h"
#include "basic/bic.h"
#include "basic/builtin_ids.h"
#include "basic/channel_io.h"
#include "basic/functions.h"
#include "basic/host.h"
#include "basic/keywords.h"
#include "basic/mat.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/value.h"

namespace {

// The value stack's own overflow texts, raised where a push would have raised them.
constexpr const char *kOverflowReal = "Stack overflow (PushReal).  Basic bug!";
constexpr const char *kOverflowInt = "Stack overflow (PushInt).  Basic bug!";
constexpr const char *kOverflowValue = "Stack overflow in PushValue.  Basic bug!";

// A cell the evaluator hands back instead of pushing it: the Real or Integer that ExecTree would have
// left on the stack, or (kind 0) a cell of another type, which the pop that takes it refuses.
struct Num {
    double real;
    int32_t integer;
    uint32_t kind;  // T_REAL, T_INTEGER or 0
};

inline Num real_num(double v)
{
    return Num{v, 0, T_REAL};
}

inline Num int_num(int32_t v)
{
    return Num{0.0, v, T_INTEGER};
}

inline Num other_num()
{
    return Num{0.0, 0, 0};
}

[[noreturn]] void not_numeric()
{
    RunError(BE_FATAL, "Numeric value expected.");
}

// What PopReal and PopInt make of a cell.
inline double take_real(const Num &n)
{
    if (n.kind == T_REAL)
        return n.real;
    if (n.kind == T_INTEGER)
        return n.integer;
    not_numeric();
}

// PopInt's; with RealToIntInRange, PopIntInRange's.
inline int32_t take_int(const Num &n, int32_t (*convert)(double) = RealToInt)
{
    if (n.kind == T_INTEGER)
        return n.integer;
    if (n.kind == T_REAL)
        return convert(n.real);
    not_numeric();
}

// A push at this depth overflows exactly when the stack is full there.
inline void room(int32_t depth, const char *overflow)
{
    if (depth >= VALUE_STACK_CELLS)
        RunError(BE_ABORT, "%s", overflow);
}

constexpr const char *kOverflowString = "Stack overflow (PushString).  Basic bug!";

Num eval(TreeNode *node, int32_t depth);
const char *string_at(TreeNode *node, int32_t depth);
void call_function(TreeNode *node, int32_t depth, Value *result);

// ExecTree followed by PopReal, as if the stack held depth cells.
double real_at(TreeNode *node, int32_t depth)
{
    if (StackTraceOn()) {
        ExecTree(node);
        return PopReal();
    }
    double v;
    if (QuickReal(node, depth, &v))
        return v;
    return take_real(eval(node, depth));
}

// ExecTree followed by PopInt, as if the stack held depth cells; with RealToIntInRange (an Integer that
// stands for the Real's value) PopIntInRange's.
int32_t int_at(TreeNode *node, int32_t depth, int32_t (*convert)(double) = RealToInt)
{
    if (StackTraceOn()) {
        ExecTree(node);
        return convert == RealToInt ? PopInt() : PopIntInRange();
    }
    double v;
    if (QuickReal(node, depth, &v))  // exact for Integer operands too
        return convert(v);
    return take_int(eval(node, depth), convert);
}

bool undefined_is_error()
{
    return bic->options[static_cast<unsigned char>('U')] != 0;
}

// A name that is read: created on first use unless option U makes that an error.
Symbol *read_symbol(TreeNode *node)
{
    Symbol *s = LookupCached(node);
    if (s != nullptr)
        return s;
    if (undefined_is_error())
        RunError(BE_FATAL, "Value of '%s' is undefined.", node->args[0].text);
    CreateVariable(node);
    return LookupCached(node);
}

const char *text_at(const Value *cell)
{
    const char *text = *static_cast<char *const *>(cell->v.ptr);
    return text != nullptr ? text : "";
}

// The number a numeric pointer cell points at: a Real for the Real and Float pointers, an Integer
// for the others; kind 0 for a cell of any other type.
inline Num pointed_num(const Value &c)
{
    switch (c.type) {
    case T_REAL_PTR: return real_num(*static_cast<const double *>(c.v.ptr));
    case T_FLOAT_PTR: return real_num(*static_cast<const float *>(c.v.ptr));
    case T_INT_PTR: return int_num(*static_cast<const int32_t *>(c.v.ptr));
    case T_SHORT_PTR: return int_num(*static_cast<const int16_t *>(c.v.ptr));
    case T_CHAR_PTR: return int_num(*static_cast<const int8_t *>(c.v.ptr));
    case T_USHORT_PTR: return int_num(*static_cast<const uint16_t *>(c.v.ptr));
    case T_UCHAR_PTR: return int_num(*static_cast<const uint8_t *>(c.v.ptr));
    default: return other_num();
    }
}

// A pointer cell (from LValue) or a String element turned into its value.
void push_pointed(const Value *c)
{
    switch (c->type) {
    case T_REAL_PTR: case T_FLOAT_PTR:
        PushReal(pointed_num(*c).real);
        return;
    case T_INT_PTR: case T_SHORT_PTR: case T_CHAR_PTR: case T_USHORT_PTR: case T_UCHAR_PTR:
        PushInt(pointed_num(*c).integer);
        return;
    case T_STRING:
        PushString(c->v.text);
        return;
    case T_STRING_PTR:
        PushString(text_at(c));
        return;
    default:
        RunError(BE_FATAL, "Bad value: %s.", TypeName(c->type));
    }
}

void exec_id(TreeNode *node)
{
    Symbol *s = read_symbol(node);
    const Value &v = s->value;
    switch (v.type) {
    case T_REAL_VAR:
        PushReal(v.v.real);
        return;
    case T_INT_VAR:
        PushInt(v.v.integer);
        return;
    case T_FRAMEBUF_MAT:
    case T_INTENS_MAT:
    case T_DATA_MAT:
        PushValue(&v);
        return;
    case T_REAL_PTR: case T_FLOAT_PTR: case T_INT_PTR: case T_SHORT_PTR:
    case T_CHAR_PTR: case T_USHORT_PTR: case T_UCHAR_PTR:
        push_pointed(&v);
        return;
    default:
        RunError(BE_FATAL, " Improper value type: '%s' is a %s.", node->args[0].text, TypeName(v.type));
    }
}

void exec_intid(TreeNode *node)
{
    Symbol *s = read_symbol(node);
    if (s->value.type != T_INT_VAR)
        RunError(BE_FATAL, " '%s' must be an Integer variable.", node->args[0].text);
    PushInt(s->value.v.integer);
}

// The text of a string variable, as it is pushed.
const char *stringid_text(TreeNode *node)
{
    Symbol *s = read_symbol(node);
    if (s->value.type == T_STRING_PTR)
        return text_at(&s->value);
    if (s->value.type == T_STRING)
        return s->value.v.text != nullptr ? s->value.v.text : "";
    RunError(BE_FATAL, " '%s' must be a String variable.", node->args[0].text);
}

void exec_labelid(TreeNode *node)
{
    const char *name = node->args[0].text;
    Symbol *s = FindSymbol(name);
    if (s == nullptr)
        RunError(BE_FATAL, "Label '%s' is undefined.", name);
    if (s->value.type != T_LINENUM)
        RunError(BE_FATAL, " '%s' must be a Line Label. ", name);
    PushValue(&s->value);
}

// Where the characters of a substring stand in its string, and in *count how many, worked out when the
// stack holds depth cells; nothing copied.
const char *substr_span(TreeNode *node, int32_t depth, int32_t *count)
{
    int32_t second = 0;
    if (node->op != OP_SUBSTR)
        second = int_at(node->args[2].tree, depth);
    const char *s = string_at(node->args[0].tree, depth);
    const int32_t i = int_at(node->args[1].tree, depth);
    const int64_t len = static_cast<int64_t>(std::strlen(s));
    if (i < 1 || i > len)
        RunError(BE_SUBSCRIPT, "Substring start position %d is out of range 1 to %d", i, static_cast<int>(len));
    int64_t end = len;
    if (node->op == OP_SUBSTR_N) {
        const int64_t most = len + 1 - i;
        if (second < 1 || second > most)
            RunError(BE_SUBSCRIPT, "Substring length %d is out of range 1 to %d", second, static_cast<int>(most));
        end = i - 1 + static_cast<int64_t>(second);
    } else if (node->op == OP_SUBSTR_P) {
        if (second < i || second > len)
            RunError(BE_SUBSCRIPT, "Substring end position %d is out of range %d to %d", second, i,
                     static_cast<int>(len));
        end = second;
    }
    *count = static_cast<int32_t>(end - i + 1);
    return s + i - 1;
}

// The text a substring pushes, worked out when the stack holds depth cells.
__attribute__((noinline)) const char *substr_text(TreeNode *node, int32_t depth)
{
    int32_t count;
    const char *from = substr_span(node, depth, &count);
    char *t = StringTempLen(count);
    std::memcpy(t, from, static_cast<size_t>(count));
    t[count] = '\0';
    room(depth, kOverflowString);
    return t;
}

// The text a concatenation pushes: the left text when the stack holds depth cells, the right one above it.
const char *concat_text(TreeNode *node, int32_t depth)
{
    const char *left = string_at(node->args[0].tree, depth);
    const char *right = string_at(node->args[1].tree, depth + 1);
    const size_t ll = strnlen(left, STRING_TEMP_TEXT);
    const size_t rl = strnlen(right, STRING_TEMP_TEXT - ll);
    const char *t = JoinedTemp(left, ll, right, rl);
    room(depth, kOverflowString);
    return t;
}

// A literal node keeps in this argument slot, which its print format never reaches, what escape
// processing makes of its text: 0 not yet known, -1 a change, else the text's length plus one when the
// text stands for itself (no backslash, no doubled quote).
constexpr int kLiteralSlot = TREE_MAX_ARGS - 1;

int32_t literal_mark(const char *text)
{
    const char *p = text;
    for (; *p != '\0'; ++p) {
        if (*p == '\\' || ((*p == '\'' || *p == '"') && p[1] == *p))
            return -1;
    }
    return static_cast<int32_t>(p - text) + 1;
}

// The text of a string literal, escapes processed: a text that stands for itself copied as it is.
const char *literal_text(TreeNode *node)
{
    const char *text = node->args[0].text;
    int32_t &mark = node->args[kLiteralSlot].integer;
    if (mark == 0)
        mark = literal_mark(text);
    if (mark > 0) {
        char *t = StringTempLen(mark - 1);
        std::memcpy(t, text, static_cast<size_t>(mark));
        return t;
    }
    char *t = StringTempLen(static_cast<int32_t>(std::strlen(text)));
    ProcessEscapes(text, t);
    return t;
}

// A call of a function whose value is a text, as ExecTree would push it with the stack at depth.
__attribute__((noinline)) const char *call_text(TreeNode *node, int32_t depth)
{
    const KeywordEntry *f = node->args[0].func;
    if (f->id == FN_CHR && node->op == OP_FN1 && f->argTypes[0] == T_INTEGER) {
        // chr$, common in string loops, straight to its work: its one character in a temporary of
        // its own, as the function table makes it (none for 0).
        // Its argument is mostly a sum of numbers (a base and an offset): taken in one pass when it is.
        TreeNode *arg = node->args[1].tree;
        const QuickValue q = StackTraceOn() ? QuickValue{0.0, false} : QuickNumber(arg, depth);
        const int32_t code = q.ok ? RealToIntInRange(q.value) : int_at(arg, depth, RealToIntInRange);
        errno = 0;
        char *t = StringTemp();
        t[0] = static_cast<char>(code & 0xFF);
        t[1] = '\0';
        room(depth, kOverflowString);
        return t;
    }
    const int32_t base = bic->sp;
    bic->sp = depth;
    Value result{};
    call_function(node, depth, &result);
    bic->sp = base;
    const char *t;
    std::memcpy(&t, &result, sizeof t);  // where PushType takes a text from
    room(depth, kOverflowString);
    return t;
}

// ExecTree followed by PopString, as if the stack held depth cells.
const char *string_at(TreeNode *node, int32_t depth)
{
    if (node != nullptr) {
        switch (node->op) {
        case OP_STRINGID: {
            const char *t = stringid_text(node);
            room(depth, kOverflowString);
            return t;
        }
        case OP_STRING: {
            const char *t = literal_text(node);
            room(depth, kOverflowString);
            return t;
        }
        case OP_SUBSTR: case OP_SUBSTR_N: case OP_SUBSTR_P:
            return substr_text(node, depth);
        case OP_CONCAT:
            return concat_text(node, depth);
        case OP_FN0: case OP_FN1: case OP_FN2: case OP_FN3: case OP_FN4:
        case OP_FN5: case OP_FN6: case OP_FN7: case OP_FN8: case OP_FN9:
            if (node->args[0].func->resultType == T_STRING)
                return call_text(node, depth);
            break;
        default:
            break;
        }
    }
    const int32_t base = bic->sp;
    bic->sp = depth;
    ExecTree(node);
    if (bic->sp == depth) {  // nothing pushed: there is no text to take
        bic->sp = base;
        RunError(BE_FATAL, "String value expected.");
    }
    const char *t = PopString();
    bic->sp = base;
    return t;
}

// Calls a built-in function, its arguments evaluated when the stack holds depth cells; the result is
// left where PushType takes it from.
void call_function(TreeNode *node, int32_t depth, Value *result)
{
    const KeywordEntry *f = node->args[0].func;
    const int count = static_cast<int>(node->op - OP_FN0);
    Value slot[9];
    void *a[9];
    for (int i = 0; i < count; ++i) {
        const auto type = static_cast<uint32_t>(f->argTypes[i]);
        TreeNode *arg = node->args[i + 1].tree;
        slot[i] = Value{};
        if (type == T_REAL) {
            const double v = real_at(arg, depth);
            std::memcpy(&slot[i], &v, sizeof v);
        } else if (type == T_INTEGER) {
            // An Integer argument holds the Real's value or the call is refused (error 104).
            const int32_t v = int_at(arg, depth, RealToIntInRange);
            std::memcpy(&slot[i], &v, sizeof v);
        } else if (type == T_STRING) {
            const char *v = string_at(arg, depth);
            std::memcpy(&slot[i], &v, sizeof v);
        } else {
            const int32_t base = bic->sp;
            bic->sp = depth;
            ExecTree(arg);
            PopType(type, &slot[i]);
            bic->sp = base;
        }
        a[i] = &slot[i];
    }
    const int32_t id = f->id;
    switch (count) {
    case 0: ApplyFunc0(id, result); break;
    case 1: ApplyFunc1(id, result, a[0]); break;
    case 2: ApplyFunc2(id, result, a[0], a[1]); break;
    case 3: ApplyFunc3(id, result, a[0], a[1], a[2]); break;
    case 4: ApplyFunc4(id, result, a[0], a[1], a[2], a[3]); break;
    case 5: ApplyFunc5(id, result, a[0], a[1], a[2], a[3], a[4]); break;
    case 6: ApplyFunc6(id, result, a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case 7: ApplyFunc7(id, result, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
    case 8: ApplyFunc8(id, result, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    default: ApplyFunc9(id, result, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); break;
    }
}

void exec_call(TreeNode *node)
{
    Value result{};
    call_function(node, bic->sp, &result);
    PushType(static_cast<uint32_t>(node->args[0].func->resultType), &result);
}

void exec_errl(TreeNode *node)
{
    TreeNode *target = node->args[0].tree;
    int32_t n;
    if (target != nullptr && target->op == OP_LABELID) {
        const char *name = target->args[0].text;
        Symbol *s = FindSymbol(name);
        if (s == nullptr)
            RunError(BE_FATAL, "Label '%s' not found", name);
        if (s->value.type != T_LINENUM)
            RunError(BE_FATAL, "Symbol '%s' not a label", name);
        n = s->value.v.integer;
    } else if (target != nullptr && target->op == OP_DECINT) {
        n = target->args[0].integer;
    } else {
        RunError(BE_ABORT, "Unknown argument type for errl()");
    }
    PushInt(n == bic->errln ? 1 : 0);
}

// l^r, and in *failed whether it is an invalid exponentiation: a domain error, an overflow, 0^0,
// 0 to a negative power or a negative base with a fractional exponent. A result too small to
// represent underflows to zero or a tiny value, as exp(-1000) does, and is no error.
double checked_power(double l, double r, bool *failed)
{
    errno = 0;
    const double v = std::pow(l, r);
    *failed = errno == EDOM || (errno == ERANGE && std::isinf(v)) || (l == 0.0 && !(r > 0.0)) ||
              (l < 0.0 && r != std::trunc(r));
    return v;
}

void exec_power(double l, double r)
{
    bool failed = false;
    PushReal(checked_power(l, r, &failed));
    if (failed)
        RunError(BE_EXP, "Invalid exponentiation: %g^%g.", l, r);
}

int32_t int_div(int32_t l, int32_t r)
{
    if (r == 0)
        RunError(BE_DIV0, "Attempt to divide by zero.");
    // Only INT32_MIN DIV -1 leaves the range: error 104, as a Real beyond it is.
    return RealToIntInRange(static_cast<double>(static_cast<int64_t>(l) / r));
}

int32_t int_mod(int32_t l, int32_t r)
{
    if (r == 0)
        RunError(BE_DIV0, "Attempt to divide by zero.");
    return static_cast<int32_t>(static_cast<int64_t>(l) % r);
}

// The value of a name node as exec_id would push it.
Num eval_id(TreeNode *node, int32_t depth)
{
    Symbol *s = read_symbol(node);
    const Value &v = s->value;
    switch (v.type) {
    case T_REAL_VAR:
        room(depth, kOverflowReal);
        return real_num(v.v.real);
    case T_INT_VAR:
        room(depth, kOverflowInt);
        return int_num(v.v.integer);
    case T_FRAMEBUF_MAT:
    case T_INTENS_MAT:
    case T_DATA_MAT:
        room(depth, kOverflowValue);
        return other_num();
    case T_REAL_PTR: case T_FLOAT_PTR:
        room(depth, kOverflowReal);
        return pointed_num(v);
    case T_INT_PTR: case T_SHORT_PTR: case T_CHAR_PTR: case T_USHORT_PTR: case T_UCHAR_PTR:
        room(depth, kOverflowInt);
        return pointed_num(v);
    default:
        RunError(BE_FATAL, " Improper value type: '%s' is a %s.", node->args[0].text, TypeName(v.type));
    }
}

// The value of an array element as LValue and push_pointed would leave it.
Num eval_element(TreeNode *node, int32_t depth)
{
    const Value c = ElementCell(node, depth);
    room(depth, kOverflowValue);
    switch (c.type) {
    case T_REAL_PTR: case T_FLOAT_PTR: case T_INT_PTR: case T_SHORT_PTR:
    case T_CHAR_PTR: case T_USHORT_PTR: case T_UCHAR_PTR:
        return pointed_num(c);
    case T_STRING:
    case T_STRING_PTR:
        return other_num();
    default:
        RunError(BE_FATAL, "Bad value: %s.", TypeName(c.type));
    }
}

// Any other node: evaluated on the stack at its depth and popped at once.
Num eval_on_stack(TreeNode *node, int32_t depth)
{
    const int32_t base = bic->sp;
    bic->sp = depth;
    ExecTree(node);
    Num n = other_num();
    if (bic->sp > depth) {
        const Value &c = bic->stack[bic->sp - 1];
        if (c.type == T_REAL)
            n = real_num(c.v.real);
        else if (c.type == T_INTEGER)
            n = int_num(c.v.integer);
    }
    bic->sp = base;
    return n;
}

// An operand: a constant or a Real variable found before is taken at once, anything else evaluated.
inline Num operand(TreeNode *node, int32_t depth)
{
    double v;
    if (QuickReal(node, depth, &v))
        return real_num(v);
    if (const double *element = QuickElement(node, depth))
        return real_num(*element);
    return eval(node, depth);
}

// Both operands of a binary operator, left then right, taken as the two PopReal calls take them
// (the right one first).
inline void real_operands(TreeNode *node, int32_t depth, double *l, double *r)
{
    const Num a = operand(node->args[0].tree, depth);
    const Num b = operand(node->args[1].tree, depth + 1);
    *r = take_real(b);
    *l = take_real(a);
}

// The value ExecTree would push for a node when the stack holds depth cells, without the stack: operands
// are kept in registers and taken as PopReal or PopInt would take them, in the same order, so the
// results, the errors and the overflow of a deep expression are those of the stack.
Num eval(TreeNode *node, int32_t depth)
{
    if (node == nullptr) {
        room(depth, kOverflowReal);
        return real_num(1.0);
    }
    switch (node->op) {
    case OP_NUMBER:
        room(depth, kOverflowReal);
        return real_num(node->args[0].number);
    case OP_DECINT:
    case OP_HEXINT:
        room(depth, kOverflowInt);
        return int_num(node->args[0].integer);
    case OP_ID:
        return eval_id(node, depth);
    case OP_INTID: {
        Symbol *s = read_symbol(node);
        if (s->value.type != T_INT_VAR)
            RunError(BE_FATAL, " '%s' must be an Integer variable.", node->args[0].text);
        room(depth, kOverflowInt);
        return int_num(s->value.v.integer);
    }
    case OP_ELEM1: case OP_ELEM2: case OP_ELEM3:
        return eval_element(node, depth);
    case OP_PAREN:
        return eval(node->args[0].tree, depth);
    case OP_PLUS: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return real_num(l + r);
    }
    case OP_MINUS: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return real_num(l - r);
    }
    case OP_TIMES: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return real_num(l * r);
    }
    case OP_DIVIDE: {
        double l, r;
        real_operands(node, depth, &l, &r);
        if (r == 0.0)
            RunError(BE_DIV0, "Attempt to divide by zero.");
        return real_num(l / r);
    }
    case OP_POWER: {
        double l, r;
        real_operands(node, depth, &l, &r);
        bool failed = false;
        const double v = checked_power(l, r, &failed);
        if (failed)
            RunError(BE_EXP, "Invalid exponentiation: %g^%g.", l, r);
        return real_num(v);
    }
    case OP_EQ: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return int_num(l == r);
    }
    case OP_NE: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return int_num(l != r);
    }
    case OP_LT: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return int_num(l < r);
    }
    case OP_LE: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return int_num(l <= r);
    }
    case OP_GT: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return int_num(l > r);
    }
    case OP_GE: {
        double l, r;
        real_operands(node, depth, &l, &r);
        return int_num(l >= r);
    }
    case OP_DIV: case OP_MOD: {
        const Num a = eval(node->args[0].tree, depth);
        const Num b = eval(node->args[1].tree, depth + 1);
        const int32_t r = take_int(b, RealToIntInRange);
        const int32_t l = take_int(a, RealToIntInRange);
        return int_num(node->op == OP_DIV ? int_div(l, r) : int_mod(l, r));
    }
    case OP_AND: {
        if (take_int(eval(node->args[0].tree, depth)) == 0)
            return int_num(0);
        return int_num(take_int(eval(node->args[1].tree, depth)));
    }
    case OP_OR: {
        const int32_t l = take_int(eval(node->args[0].tree, depth));
        if (l != 0)
            return int_num(l);
        return int_num(take_int(eval(node->args[1].tree, depth)));
    }
    case OP_NEGATE:
        return real_num(-take_real(eval(node->args[0].tree, depth)));
    case OP_NOT:
        return int_num(take_int(eval(node->args[0].tree, depth)) == 0 ? 1 : 0);
    case OP_STRING_EQ: case OP_STRING_NE: case OP_STRING_LT:
    case OP_STRING_LE: case OP_STRING_GT: case OP_STRING_GE: {
        const char *l = string_at(node->args[0].tree, depth);
        const char *r = string_at(node->args[1].tree, depth + 1);
        const int c = std::strcmp(l, r);  // byte-wise, as unsigned characters
        switch (node->op) {
        case OP_STRING_EQ: return int_num(c == 0);
        case OP_STRING_NE: return int_num(c != 0);
        case OP_STRING_LT: return int_num(c < 0);
        case OP_STRING_LE: return int_num(c <= 0);
        case OP_STRING_GT: return int_num(c > 0);
        default: return int_num(c >= 0);
        }
    }
    case OP_FN0: case OP_FN1: case OP_FN2: case OP_FN3: case OP_FN4:
    case OP_FN5: case OP_FN6: case OP_FN7: case OP_FN8: case OP_FN9: {
        const KeywordEntry *f = node->args[0].func;
        const auto type = static_cast<uint32_t>(f->resultType);
        if (type != T_REAL && type != T_INTEGER)
            return eval_on_stack(node, depth);
        // len and pos, common in string loops, straight to their work: the arguments taken in order
        // at the same depth and the value made as the function table makes it.
        if (f->id == FN_LEN && node->op == OP_FN1 && f->argTypes[0] == T_STRING && type == T_INTEGER) {
            const char *text = string_at(node->args[1].tree, depth);
            errno = 0;
            const auto v = static_cast<int32_t>(std::strlen(text));
            room(depth, kOverflowInt);
            return int_num(v);
        }
        if (f->id == FN_POS && node->op == OP_FN2 && f->argTypes[0] == T_STRING && f->argTypes[1] == T_STRING &&
            type == T_INTEGER) {
            const char *text = string_at(node->args[1].tree, depth);
            const char *part = string_at(node->args[2].tree, depth);
            errno = 0;
            const int32_t v = TextPosition(text, part);
            room(depth, kOverflowInt);
            return int_num(v);
        }
        Value result{};
        call_function(node, depth, &result);
        if (type == T_REAL) {
            double v;
            std::memcpy(&v, &result, sizeof v);
            room(depth, kOverflowReal);
            return real_num(v);
        }
        int32_t v;
        std::memcpy(&v, &result, sizeof v);
        room(depth, kOverflowInt);
        return int_num(v);
    }
    default:
        return eval_on_stack(node, depth);
    }
}

// ExecTree the long way: every operand pushed and popped.
void exec_on_stack(TreeNode *node)
{
    if (node == nullptr) {
        PushReal(1.0);
        return;
    }
    switch (node->op) {
    case OP_AND: {
        ExecTree(node->args[0].tree);
        if (PopInt() == 0) {
            PushInt(0);
            return;
        }
        ExecTree(node->args[1].tree);
        PushInt(PopInt());
        return;
    }
    case OP_OR: {
        ExecTree(node->args[0].tree);
        const int32_t l = PopInt();
        if (l != 0) {
            PushInt(l);
            return;
        }
        ExecTree(node->args[1].tree);
        PushInt(PopInt());
        return;
    }
    case OP_CONCAT:
        PushString(concat_text(node, bic->sp));
        return;
    case OP_PLUS: case OP_MINUS: case OP_TIMES: case OP_DIVIDE: case OP_POWER:
    case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE: {
        ExecTree(node->args[0].tree);
        ExecTree(node->args[1].tree);
        const double r = PopReal();
        const double l = PopReal();
        switch (node->op) {
        case OP_PLUS: PushReal(l + r); return;
        case OP_MINUS: PushReal(l - r); return;
        case OP_TIMES: PushReal(l * r); return;
        case OP_DIVIDE:
            if (r == 0.0)
                RunError(BE_DIV0, "Attempt to divide by zero.");
            PushReal(l / r);
            return;
        case OP_POWER: exec_power(l, r); return;
        case OP_EQ: PushInt(l == r); return;
        case OP_NE: PushInt(l != r); return;
        case OP_LT: PushInt(l < r); return;
        case OP_LE: PushInt(l <= r); return;
        case OP_GT: PushInt(l > r); return;
        default: PushInt(l >= r); return;
        }
    }
    case OP_DIV: case OP_MOD: {
        ExecTree(node->args[0].tree);
        ExecTree(node->args[1].tree);
        const int32_t r = PopIntInRange();
        const int32_t l = PopIntInRange();
        PushInt(node->op == OP_DIV ? int_div(l, r) : int_mod(l, r));
        return;
    }
    case OP_STRING_EQ: case OP_STRING_NE: case OP_STRING_LT:
    case OP_STRING_LE: case OP_STRING_GT: case OP_STRING_GE: {
        const char *l = string_at(node->args[0].tree, bic->sp);
        const char *r = string_at(node->args[1].tree, bic->sp + 1);
        const int c = std::strcmp(l, r);  // byte-wise, as unsigned characters
        switch (node->op) {
        case OP_STRING_EQ: PushInt(c == 0); return;
        case OP_STRING_NE: PushInt(c != 0); return;
        case OP_STRING_LT: PushInt(c < 0); return;
        case OP_STRING_LE: PushInt(c <= 0); return;
        case OP_STRING_GT: PushInt(c > 0); return;
        default: PushInt(c >= 0); return;
        }
    }
    case OP_NEGATE:
        ExecTree(node->args[0].tree);
        PushReal(-PopReal());
        return;
    case OP_NOT:
        ExecTree(node->args[0].tree);
        PushInt(PopInt() == 0 ? 1 : 0);
        return;
    case OP_PAREN:
        ExecTree(node->args[0].tree);
        return;
    case OP_DECINT:
    case OP_HEXINT:
        PushInt(node->args[0].integer);
        return;
    case OP_NUMBER:
        PushReal(node->args[0].number);
        return;
    case OP_STRING:
        PushString(literal_text(node));
        return;
    case OP_ID:
        exec_id(node);
        return;
    case OP_INTID:
        exec_intid(node);
        return;
    case OP_STRINGID:
        PushString(stringid_text(node));
        return;
    case OP_LABELID:
        exec_labelid(node);
        return;
    case OP_ELEM1: case OP_ELEM2: case OP_ELEM3: {
        LValue(node);
        const Value cell = *PopValue();
        push_pointed(&cell);
        return;
    }
    case OP_SUBSTR: case OP_SUBSTR_N: case OP_SUBSTR_P:
        PushString(substr_text(node, bic->sp));
        return;
    case OP_FN0: case OP_FN1: case OP_FN2: case OP_FN3: case OP_FN4:
    case OP_FN5: case OP_FN6: case OP_FN7: case OP_FN8: case OP_FN9:
        exec_call(node);
        return;
    case OP_DET:
        PushReal(MatDet(node->args[0].text));
        return;
    case OP_DOT:
        PushReal(MatDot(node->args[0].text, node->args[1].text));
        return;
    case OP_SUM:
        PushReal(MatPrdSum(OP_SUM, node->args[0].text));
        return;
    case OP_ERRL:
        exec_errl(node);
        return;
    default:
        RunError(BE_ABORT, "Bad ExecTree op %s (%d)", OpName(node->op), static_cast<int>(node->op));
    }
}

}  // namespace

void ExecTree(TreeNode *node)
{
    if (node != nullptr && !StackTraceOn()) {
        switch (node->op) {
        case OP_AND: case OP_OR: case OP_NOT: case OP_NEGATE:
        case OP_PLUS: case OP_MINUS: case OP_TIMES: case OP_DIVIDE: case OP_POWER:
        case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
        case OP_DIV: case OP_MOD:
        case OP_STRING_EQ: case OP_STRING_NE: case OP_STRING_LT:
        case OP_STRING_LE: case OP_STRING_GT: case OP_STRING_GE: {
            // Operators whose value is always a number: worked out in registers, pushed once.
            const Num n = eval(node, bic->sp);
            if (n.kind == T_REAL)
                PushReal(n.real);
            else
                PushInt(n.integer);
            return;
        }
        default:
            break;
        }
    }
    exec_on_stack(node);
}

double EvalReal(TreeNode *node)
{
    return real_at(node, bic->sp);
}

int32_t EvalInt(TreeNode *node)
{
    return int_at(node, bic->sp);
}

int32_t EvalIntAt(TreeNode *node, int32_t depth)
{
    return int_at(node, depth);
}

const char *EvalStringAt(TreeNode *node, int32_t depth)
{
    return string_at(node, depth);
}

const char *EvalSubstringAt(TreeNode *node, int32_t depth, int32_t *count)
{
    const char *from = substr_span(node, depth, count);
    StringTempRoom(*count);
    room(depth, kOverflowString);
    return from;
}

const char *EvalConcatAt(TreeNode *node, int32_t depth, size_t *left_length, const char **right,
                         size_t *right_length)
{
    const char *left = string_at(node->args[0].tree, depth);
    *right = string_at(node->args[1].tree, depth + 1);
    *left_length = strnlen(left, STRING_TEMP_TEXT);
    *right_length = strnlen(*right, STRING_TEMP_TEXT - *left_length);
    StringTempRoom(static_cast<int32_t>(*left_length + *right_length));
    room(depth, kOverflowString);
    return left;
}

const char *JoinedTemp(const char *left, size_t left_length, const char *right, size_t right_length)
{
    char *t = StringTempLen(static_cast<int32_t>(left_length + right_length));
    std::memmove(t, left, left_length);
    std::memmove(t + left_length, right, right_length);
    t[left_length + right_length] = '\0';
    return t;
}

Value EvalCell(TreeNode *node)
{
    Value cell{};
    if (StackTraceOn()) {
        ExecTree(node);
        cell = *PopValue();
        return cell;
    }
    const Num n = eval(node, bic->sp);
    cell.type = n.kind;
    if (n.kind == T_REAL)
        cell.v.real = n.real;
    else
        cell.v.integer = n.integer;
    return cell;
}

namespace {

// What QuickNumber does with each op, looked up by a dense table so that the choice is one jump.
enum QuickKind : uint8_t {
    QK_NONE, QK_NUMBER, QK_INTEGER, QK_NAME, QK_ELEMENT, QK_PAREN, QK_NEGATE, QK_NOT, QK_AND, QK_OR,
    QK_PLUS, QK_MINUS, QK_TIMES, QK_DIVIDE, QK_DIV, QK_MOD, QK_EQ, QK_NE, QK_LT, QK_LE, QK_GT, QK_GE
};

struct QuickKinds {
    uint8_t of[256];
};

constexpr QuickKinds quick_kinds()
{
    QuickKinds k{};
    k.of[OP_NUMBER] = QK_NUMBER;
    k.of[OP_DECINT] = QK_INTEGER;
    k.of[OP_HEXINT] = QK_INTEGER;
    k.of[OP_ID] = QK_NAME;
    k.of[OP_INTID] = QK_NAME;
    k.of[OP_ELEM1] = QK_ELEMENT;
    k.of[OP_ELEM2] = QK_ELEMENT;
    k.of[OP_PAREN] = QK_PAREN;
    k.of[OP_NEGATE] = QK_NEGATE;
    k.of[OP_NOT] = QK_NOT;
    k.of[OP_AND] = QK_AND;
    k.of[OP_OR] = QK_OR;
    k.of[OP_PLUS] = QK_PLUS;
    k.of[OP_MINUS] = QK_MINUS;
    k.of[OP_TIMES] = QK_TIMES;
    k.of[OP_DIVIDE] = QK_DIVIDE;
    k.of[OP_DIV] = QK_DIV;
    k.of[OP_MOD] = QK_MOD;
    k.of[OP_EQ] = QK_EQ;
    k.of[OP_NE] = QK_NE;
    k.of[OP_LT] = QK_LT;
    k.of[OP_LE] = QK_LE;
    k.of[OP_GT] = QK_GT;
    k.of[OP_GE] = QK_GE;
    return k;
}

constexpr QuickKinds kQuickKinds = quick_kinds();

QuickValue quick_number(const TreeNode *node, int32_t depth);

// An operand of quick_number: a name or constant taken here, without a call; anything else (inside
// parentheses or not) handed to quick_number.
__attribute__((always_inline)) inline QuickValue quick_operand(const TreeNode *node, int32_t depth)
{
    if (node != nullptr && depth < VALUE_STACK_CELLS) {
        const uint32_t op = node->op;
        if (op == OP_INTID || op == OP_ID)
            return QuickName(node);
        if (op == OP_DECINT)
            return {static_cast<double>(node->args[0].integer), true};
        if (op == OP_NUMBER)
            return {node->args[0].number, true};
        if (op == OP_PAREN)  // what it holds is taken in the call below
            node = node->args[0].tree;
    }
    return quick_number(node, depth);
}

}  // namespace

namespace {

QuickValue quick_number(const TreeNode *node, int32_t depth)
{
    constexpr QuickValue no{0.0, false};
    if (node == nullptr || depth >= VALUE_STACK_CELLS || node->op > 255)
        return no;
    const unsigned kind = kQuickKinds.of[node->op];
    switch (kind) {
    case QK_NONE:
        return no;
    case QK_NUMBER:
        return {node->args[0].number, true};
    case QK_INTEGER:
        return {static_cast<double>(node->args[0].integer), true};
    case QK_NAME:
        return QuickName(node);
    case QK_ELEMENT:
        if (const double *element = QuickElement(node, depth))
            return {*element, true};
        return no;
    case QK_PAREN:
        return quick_operand(node->args[0].tree, depth);
    case QK_NEGATE: {
        const QuickValue a = quick_number(node->args[0].tree, depth);
        return {-a.value, a.ok};
    }
    case QK_NOT: {
        const QuickValue a = quick_number(node->args[0].tree, depth);
        return {RealToInt(a.value) == 0 ? 1.0 : 0.0, a.ok};
    }
    case QK_AND: {
        const QuickValue a = quick_number(node->args[0].tree, depth);
        if (!a.ok)
            return no;
        if (RealToInt(a.value) == 0)
            return {0.0, true};
        const QuickValue b = quick_number(node->args[1].tree, depth);
        return {static_cast<double>(RealToInt(b.value)), b.ok};
    }
    case QK_OR: {
        const QuickValue a = quick_number(node->args[0].tree, depth);
        if (!a.ok)
            return no;
        const int32_t l = RealToInt(a.value);
        if (l != 0)
            return {static_cast<double>(l), true};
        const QuickValue b = quick_number(node->args[1].tree, depth);
        return {static_cast<double>(RealToInt(b.value)), b.ok};
    }
    default:
        break;
    }
    // A binary operator: the left operand at this depth, the right one above it.
    const QuickValue a = quick_operand(node->args[0].tree, depth);
    if (!a.ok)
        return no;
    const QuickValue b = quick_operand(node->args[1].tree, depth + 1);
    if (!b.ok)
        return no;
    const double l = a.value;
    const double r = b.value;
    switch (kind) {
    case QK_PLUS: return {l + r, true};
    case QK_MINUS: return {l - r, true};
    case QK_TIMES: return {l * r, true};
    case QK_DIVIDE:
        if (r == 0.0)
            return no;
        return {l / r, true};
    case QK_DIV: case QK_MOD: {
        if (!RealFitsInt(l) || !RealFitsInt(r))  // an error: the full way raises it
            return no;
        const int32_t li = RealToInt(l);
        const int32_t ri = RealToInt(r);
        if (ri == 0 || (kind == QK_DIV && li == INT32_MIN && ri == -1))
            return no;
        return {static_cast<double>(kind == QK_DIV ? int_div(li, ri) : int_mod(li, ri)), true};
    }
    case QK_EQ: return {l == r ? 1.0 : 0.0, true};
    case QK_NE: return {l != r ? 1.0 : 0.0, true};
    case QK_LT: return {l < r ? 1.0 : 0.0, true};
    case QK_LE: return {l <= r ? 1.0 : 0.0, true};
    case QK_GT: return {l > r ? 1.0 : 0.0, true};
    default: return {l >= r ? 1.0 : 0.0, true};
    }
}

// Whether every node of a tree is one quick_number takes (an element only with plain subscripts): when
// not, it never succeeds on that tree, which the root remembers.
bool quick_shape(const TreeNode *node)
{
    if (node == nullptr || node->op > 255)
        return false;
    switch (kQuickKinds.of[node->op]) {
    case QK_NONE:
        return false;
    case QK_NUMBER: case QK_INTEGER: case QK_NAME:
        return true;
    case QK_ELEMENT:
        for (int i = 1; i <= (node->op == OP_ELEM1 ? 1 : 2); ++i) {
            const TreeNode *sub = node->args[i].tree;
            if (sub == nullptr || (sub->op != OP_NUMBER && sub->op != OP_DECINT && sub->op != OP_HEXINT &&
                                   sub->op != OP_ID && sub->op != OP_INTID))
                return false;
        }
        return true;
    case QK_PAREN: case QK_NEGATE: case QK_NOT:
        return quick_shape(node->args[0].tree);
    default:
        return quick_shape(node->args[0].tree) && quick_shape(node->args[1].tree);
    }
}

// Whether a node is a name or a constant.
bool quick_leaf(const TreeNode *node)
{
    return node != nullptr && (node->op == OP_NUMBER || node->op == OP_DECINT || node->op == OP_HEXINT ||
                               node->op == OP_ID || node->op == OP_INTID);
}

// The mark QuickNumber keeps for an operator's tree.
int32_t quick_mark(const TreeNode *node)
{
    if (!quick_shape(node))
        return QUICK_SHAPE_NONE;
    if ((node->op == OP_PLUS || node->op == OP_MINUS || node->op == OP_TIMES) && quick_leaf(node->args[0].tree) &&
        quick_leaf(node->args[1].tree))
        return QUICK_SHAPE_PAIR;
    return QUICK_SHAPE_ANY;
}

}  // namespace

QuickValue QuickNumber(const TreeNode *node, int32_t depth)
{
    if (node == nullptr || node->op > 255)
        return {0.0, false};
    if (kQuickKinds.of[node->op] >= QK_PAREN) {  // an operator: its tree's shape known once
        TreeArg &mark = const_cast<TreeNode *>(node)->args[QUICK_SHAPE_SLOT];
        if (mark.integer == 0)
            mark.integer = quick_mark(node);
        if (mark.integer == QUICK_SHAPE_NONE)
            return {0.0, false};
    }
    return quick_number(node, depth);
}
