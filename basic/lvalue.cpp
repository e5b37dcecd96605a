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

// Turns the tree node of a variable or a subscripted element into a cell that points at its
// storage, so that a caller can write through it. LValue takes the node, LValueCell picks
// name_cell or ElementCell by the node's op, and LValue pushes the result on the value stack. Both
// paths find the symbol through the node's cache, which LookupAndCache fills and
// InvalidateSymbolCache outdates by advancing the shared symbolEpoch. Nodes that cannot be
// resolved end in RunError, which does not return.
Value pointer_cell(uint32_t type, void *ptr, uint32_t length = 0)
{
    Value c{};
    c.type = type;
    c.length = length;
    c.v.ptr = ptr;
    return c;
}

// The upper limit printed is the last valid subscript: base 1 with extent 10 reads "1 to 10", and
// an empty extent at base 0 reads "0 to -1".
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

// The cell of a variable's storage (the variable is created at its first use).
Value name_cell(TreeNode *node)
{
    Symbol *s = LookupCached(node);
    // A miss leaves nothing in the node's cache, so the second lookup finds the symbol just
    // created.
    if (s == nullptr) {
        CreateVariable(node);
        s = LookupCached(node);
    }
    // Has to be a reference: the cells below carry addresses inside the symbol's own value, and a
    // copy would leave them pointing at a dead local.
    Value &v = s->value;
    switch (v.type) {
    case T_STRING:
        return pointer_cell(T_STRING_PTR, &v.v.text, v.length);
    case T_REAL_VAR:
        return pointer_cell(T_REAL_PTR, &v.v.real);
    case T_INT_VAR:
        return pointer_cell(T_INT_PTR, &v.v.integer);
    // The variable already refers to storage elsewhere, so its cell is handed on as it is;
    // wrapping it again would add a level of indirection.
    case T_REAL_PTR: case T_FLOAT_PTR: case T_INT_PTR: case T_SHORT_PTR: case T_USHORT_PTR:
    case T_CHAR_PTR: case T_UCHAR_PTR: case T_STRING_PTR:
        return v;
    default:
        RunError(BE_FATAL, "Cannot have %s '%s' here.", TypeName(v.type), s->name);
    }
}

}  // namespace

// Works in three stages: evaluate the subscripts, check their count and ranges, then compute the
// element's address in row-major order. Unlike a plain variable, an array is not created here at
// first use.
Value ElementCell(TreeNode *node, int32_t depth)
{
    TreeNode *var = node->args[0].tree;
    const char *name = var->args[0].text;
    Symbol *s = LookupCached(var);
    if (s == nullptr)
        RunError(BE_FATAL, "Array '%s' not dimensioned.", name);
    int32_t base = s->bound ? 0 : 1;
    // Relies on the three element op codes being consecutive: OP_ELEM1 gives 1, OP_ELEM3 gives 3.
    const int given = static_cast<int>(node->op - OP_ELEM1) + 1;
    int32_t sub[3];
    for (int i = 0; i < given; ++i) {
        double quick;
        // QuickReal is tried only while stack tracing is off; when it declines, the full evaluator
        // computes the subscript at the same stack depth.
        if (!StackTraceOn() && QuickReal(node->args[i + 1].tree, depth, &quick))
            sub[i] = RealToInt(quick);
        else
            sub[i] = EvalIntAt(node->args[i + 1].tree, depth);
    }

    const Value &v = s->value;
    if (v.type == T_REAL_ARRAY1 || v.type == T_REAL_MAT2 || v.type == T_INT_ARRAY1 || v.type == T_INT_MAT2) {
        // The common case, an element inside a dimensioned Real or Integer array, without the general
        // checks below (which report everything else).
        const bool one = v.type == T_REAL_ARRAY1 || v.type == T_INT_ARRAY1;
        const int64_t n1 = v.x.dims.dim1;
        const int64_t n2 = one ? 1 : v.x.dims.dim2;
        // Widened before subtracting, so that the most negative subscript with base 1 does not
        // overflow.
        const int64_t i1 = sub[0] - static_cast<int64_t>(base);
        const int64_t i2 = one ? 0 : sub[1] - static_cast<int64_t>(base);
        // A failed condition is not an error yet: control falls to the general path, which reuses
        // the evaluated subscripts and words the message.
        if (given == (one ? 1 : 2) && v.v.ptr != nullptr && i1 >= 0 && i1 < n1 && i2 >= 0 && i2 < n2) {
            // In a 3 by 4 matrix with base 1, element (2,3) gives 1 * 4 + 2 = 6.
            const int64_t index = i1 * n2 + i2;
            if (v.type == T_REAL_ARRAY1 || v.type == T_REAL_MAT2)
                return pointer_cell(T_REAL_PTR, static_cast<double *>(v.v.ptr) + index);
            return pointer_cell(T_INT_PTR, static_cast<int32_t *>(v.v.ptr) + index);
        }
    }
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
        // Without a frame buffer e1 stays 0, so no first subscript can pass the range check.
        if (fb != nullptr) {
            e1 = fb->n_buckets;
            e2 = fb->window.height;
            e3 = fb->window.width;
        }
    } else if (v.type == T_INTENS_MAT || v.type == T_DATA_MAT) {
        required = v.type == T_INTENS_MAT ? 3 : 2;
        base = 0;
        mat = static_cast<const mt_matrix_t *>(v.v.ptr);
        // Zero extents make every subscript fail when there is no matrix, which keeps the address
        // computations below from using a null one.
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
    // The last subscript is checked first, so with several out of range the last is the one
    // reported.
    if (required == 3 && (sub[2] < base || sub[2] - static_cast<int64_t>(base) >= e3))
        range_error(name, " three", sub[2], base, e3);
    if (required >= 2 && (sub[1] < base || sub[1] - static_cast<int64_t>(base) >= e2))
        range_error(name, " two", sub[1], base, e2);
    if (sub[0] < base || sub[0] - static_cast<int64_t>(base) >= e1)
        range_error(name, required == 1 ? "" : " one", sub[0], base, e1);

    const int64_t s1 = sub[0] - static_cast<int64_t>(base);
    const int64_t s2 = required >= 2 ? sub[1] - static_cast<int64_t>(base) : 0;
    const int64_t s3 = required == 3 ? sub[2] - static_cast<int64_t>(base) : 0;
    // Covers the first two dimensions only; the three-dimensional intensity case works out its own
    // offset.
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
        // Of the array's length only the unsigned bits pass to the element.
        c = pointer_cell(T_SHORT_PTR, static_cast<int16_t *>(v.v.ptr) + index, v.length & VALUE_UNSIGNED_BITS);
        break;
    case T_USHORT_ARRAY1: case T_USHORT_MAT2:
        c = pointer_cell(T_USHORT_PTR, static_cast<uint16_t *>(v.v.ptr) + index);
        break;
    case T_CHAR_ARRAY1: case T_CHAR_MAT2:
        c = pointer_cell(T_CHAR_PTR, static_cast<int8_t *>(v.v.ptr) + index, v.length & VALUE_UNSIGNED_BITS);
        break;
    case T_UCHAR_ARRAY1: case T_UCHAR_MAT2:
        c = pointer_cell(T_UCHAR_PTR, static_cast<uint8_t *>(v.v.ptr) + index);
        break;
    case T_STRING_ARRAY1: case T_STRING_MAT2: {
        // Strings lie in one block, each taking width + 1 bytes: with width 10, index 3 starts at
        // byte 33. The cell is therefore a T_STRING pointing at the text itself, with no pointer
        // slot behind it.
        const int64_t width = ValueLength16(&v);
        c.type = T_STRING;
        c.length = v.length;
        c.v.text = static_cast<char *>(v.v.ptr) + index * (width + 1);
        break;
    }
    case T_CSTRING_ARRAY1: case T_CSTRING_MAT2: {
        // Here each element is a separate char pointer, and the cell addresses that slot so the
        // pointer can be replaced. A null slot counts as length 0.
        char **slot = static_cast<char **>(v.v.ptr) + index;
        c = pointer_cell(T_STRING_PTR, slot, *slot != nullptr ? static_cast<uint32_t>(std::strlen(*slot)) : 0);
        break;
    }
    case T_FRAMEBUF_MAT:
        RunError(BE_RANGE, "bi_expr LValue() case V_FB_MAT not implemented for 16-bit frame grabbing\n");
    case T_INTENS_MAT:  // 16-bit intensities, 0 to 65535 (65535 a saturated pixel), which BASIC reads signed
        // Frame, row, column order: with e2 = 4 and e3 = 5, offsets (1,2,3) give 20 + 10 + 3 = 33.
        c = pointer_cell(T_SHORT_PTR, static_cast<int16_t *>(mat->matrix) + (s1 * e2 * e3 + s2 * e3 + s3),
                         VALUE_UNSIGNED_BITS);
        break;
    case T_DATA_MAT:
        c = pointer_cell(T_INT_PTR, static_cast<int32_t *>(mat->matrix) + index);
        break;
    default:
        RunError(BE_FATAL, "Cannot subscript '%s'.", TypeName(v.type));
    }
    return c;
}

uint64_t symbolEpoch = 1;

Symbol *LookupAndCache(TreeNode *node)
{
    Symbol *s = FindSymbol(node->args[0].text);
    // Only hits are stored, so a name that is created later is still found.
    if (s != nullptr) {
        node->args[SYMBOL_CACHE_SLOT].raw = reinterpret_cast<intptr_t>(s);
        node->args[SYMBOL_EPOCH_SLOT].raw = static_cast<int64_t>(symbolEpoch);
    }
    return s;
}

// One increment outdates the stamps in all nodes at once, without walking the trees that hold raw
// Symbol addresses.
void InvalidateSymbolCache()
{
    ++symbolEpoch;
}

Value LValueCell(TreeNode *node, int32_t depth)
{
    Value c;
    switch (node->op) {
    case OP_ID:
    case OP_INTID:
    case OP_STRINGID:
        c = name_cell(node);
        break;
    case OP_ELEM1:
    case OP_ELEM2:
    case OP_ELEM3:
        c = ElementCell(node, depth);
        break;
    default:
        RunError(BE_ABORT, "Cannot do '%s' yet.", OpName(node->op));
    }
    // The result needs a free stack cell at index depth, even though this function does not push
    // it.
    if (depth >= VALUE_STACK_CELLS)
        RunError(BE_ABORT, "%s", "Stack overflow in PushValue.  Basic bug!");
    return c;
}

void LValue(TreeNode *node)
{
    // Passing the current stack pointer as depth makes subscript evaluation start above the cells
    // already in use.
    const Value c = LValueCell(node, bic->sp);
    PushValue(&c);
}
