// Lvalues: the storage of a variable or an array or matrix element, with the subscript checks;
// and the per-node cache of symbol lookups.
#include <cstdint>
#include <cstring>

#include "basic/bic.h"
#include "basic/expr.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/value.h"
#include "core/framebuf.h"
#include "core/matrix.h"

namespace {

// Name nodes keep their symbol in two argument slots that their print format never reaches.
constexpr int kCacheSymbol = TREE_MAX_ARGS - 2;
constexpr int kCacheEpoch = TREE_MAX_ARGS - 1;

// Bumped whenever symbols may have been freed: every cached lookup before it is stale.
uint64_t symbol_epoch = 1;

Value pointer_cell(uint32_t type, void *ptr, uint32_t length = 0)
{
    Value c{};
    c.type = type;
    c.length = length;
    c.v.ptr = ptr;
    return c;
}

[[noreturn]] void range_error(const char *name, const char *which, int32_t value, int32_t base, int64_t extent)
{
    RunError(BE_SUBSCRIPT, "Array '%s' subscript%s: %d is out of range %d to %d", name, which, value, base,
             static_cast<int>(base + extent - 1));
}

bool is_1d(uint32_t t)
{
    switch (t) {
    case T_REAL_ARRAY1: case T_FLOAT_ARRAY1: case T_INT_ARRAY1: case T_SHORT_ARRAY1: case T_USHORT_ARRAY1:
    case T_CHAR_ARRAY1: case T_UCHAR_ARRAY1: case T_STRING_ARRAY1: case T_CSTRING_ARRAY1:
        return true;
    default:
        return false;
    }
}

bool is_2d(uint32_t t)
{
    switch (t) {
    case T_REAL_MAT2: case T_FLOAT_MAT2: case T_INT_MAT2: case T_SHORT_MAT2: case T_USHORT_MAT2:
    case T_CHAR_MAT2: case T_UCHAR_MAT2: case T_STRING_MAT2: case T_CSTRING_MAT2:
        return true;
    default:
        return false;
    }
}

void lvalue_name(TreeNode *node)
{
    Symbol *s = LookupCached(node);
    if (s == nullptr) {
        CreateVariable(node);
        s = LookupCached(node);
    }
    Value &v = s->value;
    switch (v.type) {
    case T_STRING: {
        Value c = pointer_cell(T_STRING_PTR, &v.v.text, v.length);
        PushValue(&c);
        return;
    }
    case T_REAL_VAR: {
        Value c = pointer_cell(T_REAL_PTR, &v.v.real);
        PushValue(&c);
        return;
    }
    case T_INT_VAR: {
        Value c = pointer_cell(T_INT_PTR, &v.v.integer);
        PushValue(&c);
        return;
    }
    case T_REAL_PTR: case T_FLOAT_PTR: case T_INT_PTR: case T_SHORT_PTR: case T_USHORT_PTR:
    case T_CHAR_PTR: case T_UCHAR_PTR: case T_STRING_PTR:
        PushValue(&v);
        return;
    default:
        RunError(BE_FATAL, "Cannot have %s '%s' here.", TypeName(v.type), s->name);
    }
}

void lvalue_element(TreeNode *node)
{
    TreeNode *var = node->args[0].tree;
    const char *name = var->args[0].text;
    Symbol *s = LookupCached(var);
    if (s == nullptr)
        RunError(BE_FATAL, "Array '%s' not dimensioned.", name);
    int32_t base = s->bound ? 0 : 1;
    const int given = static_cast<int>(node->op - OP_ELEM1) + 1;
    int32_t sub[3];
    for (int i = 0; i < 3; ++i) {
        if (i < given) {
            ExecTree(node->args[i + 1].tree);
            sub[i] = PopInt();
        }
    }

    const Value &v = s->value;
    int required;
    int64_t e1 = 0, e2 = 1, e3 = 1;
    const mt_matrix_t *mat = nullptr;
    if (is_1d(v.type)) {
        required = 1;
        e1 = v.x.dims.dim1;
    } else if (is_2d(v.type)) {
        required = 2;
        e1 = v.x.dims.dim1;
        e2 = v.x.dims.dim2;
    } else if (v.type == T_FRAMEBUF_MAT) {
        required = 3;
        base = 0;
        const auto *fb = static_cast<const mt_frame_buf_t *>(v.v.ptr);
        if (fb != nullptr) {
            e1 = fb->n_buckets;
            e2 = fb->window.height;
            e3 = fb->window.width;
        }
    } else if (v.type == T_INTENS_MAT || v.type == T_DATA_MAT) {
        required = v.type == T_INTENS_MAT ? 3 : 2;
        base = 0;
        mat = static_cast<const mt_matrix_t *>(v.v.ptr);
        e1 = e2 = e3 = 0;
        if (mat != nullptr && mat->matrix != nullptr) {
            if (v.type == T_INTENS_MAT) {
                e1 = mat->n_frames;
                e2 = mat->window.height;
                e3 = mat->window.width;
            } else {
                e1 = mat->window.height;
                e2 = mat->window.width;
            }
        }
    } else {
        RunError(BE_FATAL, "Cannot check subscript of '%s'.", TypeName(v.type));
    }
    if (given != required) {
        static const char *const words[] = {"one", "two", "three"};
        RunError(BE_FATAL, "Array '%s' requires %s subscript%s", name, words[required - 1], required > 1 ? "s" : "");
    }
    for (int i = given; i < 3; ++i)
        sub[i] = base;
    if (required == 3 && (sub[2] < base || sub[2] - static_cast<int64_t>(base) >= e3))
        range_error(name, " three", sub[2], base, e3);
    if (required >= 2 && (sub[1] < base || sub[1] - static_cast<int64_t>(base) >= e2))
        range_error(name, " two", sub[1], base, e2);
    if (sub[0] < base || sub[0] - static_cast<int64_t>(base) >= e1)
        range_error(name, required == 1 ? "" : " one", sub[0], base, e1);

    const int64_t s1 = sub[0] - static_cast<int64_t>(base);
    const int64_t s2 = required >= 2 ? sub[1] - static_cast<int64_t>(base) : 0;
    const int64_t s3 = required == 3 ? sub[2] - static_cast<int64_t>(base) : 0;
    const int64_t index = required == 1 ? s1 : s1 * e2 + s2;
    if (v.v.ptr == nullptr)  // a bound array without storage behind it
        RunError(BE_FATAL, "Array '%s' not dimensioned.", name);

    Value c{};
    switch (v.type) {
    case T_REAL_ARRAY1: case T_REAL_MAT2:
        c = pointer_cell(T_REAL_PTR, static_cast<double *>(v.v.ptr) + index);
        break;
    case T_FLOAT_ARRAY1: case T_FLOAT_MAT2:
        c = pointer_cell(T_FLOAT_PTR, static_cast<float *>(v.v.ptr) + index);
        break;
    case T_INT_ARRAY1: case T_INT_MAT2:
        c = pointer_cell(T_INT_PTR, static_cast<int32_t *>(v.v.ptr) + index);
        break;
    case T_SHORT_ARRAY1: case T_SHORT_MAT2:
        c = pointer_cell(T_SHORT_PTR, static_cast<int16_t *>(v.v.ptr) + index);
        break;
    case T_USHORT_ARRAY1: case T_USHORT_MAT2:
        c = pointer_cell(T_USHORT_PTR, static_cast<uint16_t *>(v.v.ptr) + index);
        break;
    case T_CHAR_ARRAY1: case T_CHAR_MAT2:
        c = pointer_cell(T_CHAR_PTR, static_cast<int8_t *>(v.v.ptr) + index);
        break;
    case T_UCHAR_ARRAY1: case T_UCHAR_MAT2:
        c = pointer_cell(T_UCHAR_PTR, static_cast<uint8_t *>(v.v.ptr) + index);
        break;
    case T_STRING_ARRAY1: case T_STRING_MAT2: {
        const int64_t width = ValueLength16(&v);
        c.type = T_STRING;
        c.length = v.length;
        c.v.text = static_cast<char *>(v.v.ptr) + index * (width + 1);
        break;
    }
    case T_CSTRING_ARRAY1: case T_CSTRING_MAT2: {
        char **slot = static_cast<char **>(v.v.ptr) + index;
        c = pointer_cell(T_STRING_PTR, slot, *slot != nullptr ? static_cast<uint32_t>(std::strlen(*slot)) : 0);
        break;
    }
    case T_FRAMEBUF_MAT:
        RunError(BE_RANGE, "bi_expr LValue() case V_FB_MAT not implemented for 16-bit frame grabbing\n");
    case T_INTENS_MAT:
        c = pointer_cell(T_SHORT_PTR, static_cast<int16_t *>(mat->matrix) + (s1 * e2 * e3 + s2 * e3 + s3));
        break;
    case T_DATA_MAT:
        c = pointer_cell(T_INT_PTR, static_cast<int32_t *>(mat->matrix) + index);
        break;
    default:
        RunError(BE_FATAL, "Cannot subscript '%s'.", TypeName(v.type));
    }
    PushValue(&c);
}

}  // namespace

Symbol *LookupCached(TreeNode *node)
{
    TreeArg &sym = node->args[kCacheSymbol];
    TreeArg &epoch = node->args[kCacheEpoch];
    if (sym.raw != 0 && static_cast<uint64_t>(epoch.raw) == symbol_epoch)
        return static_cast<Symbol *>(reinterpret_cast<void *>(sym.raw));
    Symbol *s = FindSymbol(node->args[0].text);
    if (s != nullptr) {
        sym.raw = reinterpret_cast<intptr_t>(s);
        epoch.raw = static_cast<int64_t>(symbol_epoch);
    }
    return s;
}

void InvalidateSymbolCache()
{
    ++symbol_epoch;
}

void LValue(TreeNode *node)
{
    switch (node->op) {
    case OP_ID:
    case OP_INTID:
    case OP_STRINGID:
        lvalue_name(node);
        return;
    case OP_ELEM1:
    case OP_ELEM2:
    case OP_ELEM3:
        lvalue_element(node);
        return;
    default:
        RunError(BE_ABORT, "Cannot do '%s' yet.", OpName(node->op));
    }
}
