// The expression evaluator: operators, constants, variables, elements, substrings and calls.
#include "basic/expr.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "basic/arrays.h"
#include "basic/bic.h"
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

// A pointer cell (from LValue) or a String element turned into its value.
void push_pointed(const Value *c)
{
    switch (c->type) {
    case T_REAL_PTR:
        PushReal(*static_cast<const double *>(c->v.ptr));
        return;
    case T_FLOAT_PTR:
        PushReal(*static_cast<const float *>(c->v.ptr));
        return;
    case T_INT_PTR:
        PushInt(*static_cast<const int32_t *>(c->v.ptr));
        return;
    case T_SHORT_PTR:
        PushInt(*static_cast<const int16_t *>(c->v.ptr));
        return;
    case T_CHAR_PTR:
        PushInt(*static_cast<const int8_t *>(c->v.ptr));
        return;
    case T_USHORT_PTR:
        PushInt(*static_cast<const uint16_t *>(c->v.ptr));
        return;
    case T_UCHAR_PTR:
        PushInt(*static_cast<const uint8_t *>(c->v.ptr));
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

void exec_stringid(TreeNode *node)
{
    Symbol *s = read_symbol(node);
    if (s->value.type == T_STRING_PTR)
        PushString(text_at(&s->value));
    else if (s->value.type == T_STRING)
        PushString(s->value.v.text != nullptr ? s->value.v.text : "");
    else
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

void exec_substr(TreeNode *node)
{
    int32_t second = 0;
    if (node->op != OP_SUBSTR) {
        ExecTree(node->args[2].tree);
        second = PopInt();
    }
    ExecTree(node->args[0].tree);
    const char *s = PopString();
    ExecTree(node->args[1].tree);
    const int32_t i = PopInt();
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
    const int32_t count = static_cast<int32_t>(end - i + 1);
    char *t = StringTempLen(count);
    std::memcpy(t, s + i - 1, static_cast<size_t>(count));
    t[count] = '\0';
    PushString(t);
}

void exec_concat(TreeNode *node)
{
    ExecTree(node->args[0].tree);
    ExecTree(node->args[1].tree);
    const char *right = PopString();
    const char *left = PopString();
    const size_t ll = strnlen(left, STRING_TEMP_TEXT);
    const size_t rl = strnlen(right, STRING_TEMP_TEXT - ll);
    char *t = StringTempLen(static_cast<int32_t>(ll + rl));
    std::memmove(t, left, ll);
    std::memmove(t + ll, right, rl);
    t[ll + rl] = '\0';
    PushString(t);
}

void exec_call(TreeNode *node)
{
    const KeywordEntry *f = node->args[0].func;
    const int count = static_cast<int>(node->op - OP_FN0);
    Value slot[9];
    void *a[9];
    for (int i = 0; i < count; ++i) {
        ExecTree(node->args[i + 1].tree);
        slot[i] = Value{};
        PopType(static_cast<uint32_t>(f->argTypes[i]), &slot[i]);
        a[i] = &slot[i];
    }
    Value result{};
    const int32_t id = f->id;
    switch (count) {
    case 0: ApplyFunc0(id, &result); break;
    case 1: ApplyFunc1(id, &result, a[0]); break;
    case 2: ApplyFunc2(id, &result, a[0], a[1]); break;
    case 3: ApplyFunc3(id, &result, a[0], a[1], a[2]); break;
    case 4: ApplyFunc4(id, &result, a[0], a[1], a[2], a[3]); break;
    case 5: ApplyFunc5(id, &result, a[0], a[1], a[2], a[3], a[4]); break;
    case 6: ApplyFunc6(id, &result, a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case 7: ApplyFunc7(id, &result, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
    case 8: ApplyFunc8(id, &result, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    default: ApplyFunc9(id, &result, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); break;
    }
    PushType(static_cast<uint32_t>(f->resultType), &result);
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

void exec_power(double l, double r)
{
    errno = 0;
    const double v = std::pow(l, r);
    // A result too small to represent is an underflow to zero or a tiny value, as exp(-1000) gives;
    // only a domain error or an overflow fails.
    const bool failed = errno == EDOM || (errno == ERANGE && std::isinf(v));
    PushReal(v);
    if (failed || (l == 0.0 && !(r > 0.0)) || (l < 0.0 && r != std::trunc(r)))
        RunError(BE_EXP, "Invalid exponentiation: %g^%g.", l, r);
}

int32_t int_div(int32_t l, int32_t r)
{
    if (r == 0)
        RunError(BE_DIV0, "Attempt to divide by zero.");
    const int64_t q = static_cast<int64_t>(l) / r;  // only INT32_MIN DIV -1 leaves the range
    return q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

int32_t int_mod(int32_t l, int32_t r)
{
    if (r == 0)
        RunError(BE_DIV0, "Attempt to divide by zero.");
    return static_cast<int32_t>(static_cast<int64_t>(l) % r);
}

}  // namespace

void ExecTree(TreeNode *node)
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
        exec_concat(node);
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
        const int32_t r = PopInt();
        const int32_t l = PopInt();
        PushInt(node->op == OP_DIV ? int_div(l, r) : int_mod(l, r));
        return;
    }
    case OP_STRING_EQ: case OP_STRING_NE: case OP_STRING_LT:
    case OP_STRING_LE: case OP_STRING_GT: case OP_STRING_GE: {
        ExecTree(node->args[0].tree);
        ExecTree(node->args[1].tree);
        const char *r = PopString();
        const char *l = PopString();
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
    case OP_STRING: {
        const char *text = node->args[0].text;
        char *t = StringTempLen(static_cast<int32_t>(std::strlen(text)));
        ProcessEscapes(text, t);
        PushString(t);
        return;
    }
    case OP_ID:
        exec_id(node);
        return;
    case OP_INTID:
        exec_intid(node);
        return;
    case OP_STRINGID:
        exec_stringid(node);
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
        exec_substr(node);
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
