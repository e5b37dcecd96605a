// The dim statement: creation of numeric, integer and string arrays and sized string variables.
#include "basic/arrays.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "basic/bic.h"
#include "basic/expr.h"
#include "basic/held_write.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/tree.h"

namespace {

// The existing symbol to re-dimension (null for a new name), which must be of an allowed type.
// A bound special symbol's storage belongs to a library record, so it is never re-dimensioned.
Symbol *existing_symbol(const char *name, bool (*allowed)(uint32_t))
{
    Symbol *symbol = FindSymbol(name);
    if (symbol == nullptr)
        return nullptr;
    // The type test lets an array change its rank or element type within its own family, but a
    // plain numeric variable or a name of the other family is refused.
    if (symbol->bound || !allowed(symbol->value.type))
        RunError(BE_ABORT, " Variable '%s' already exists as type %s.", name, TypeName(symbol->value.type));
    return symbol;
}

bool numeric_array(uint32_t type)
{
    return type == T_REAL_ARRAY1 || type == T_REAL_MAT2 || type == T_INT_ARRAY1 || type == T_INT_MAT2;
}

// A sized string and the string arrays form one family, so either can be re-dimensioned into the
// other.
bool string_kind(uint32_t type)
{
    return type == T_STRING || type == T_STRING_ARRAY1 || type == T_STRING_MAT2;
}

// Gives the symbol (created now when it is new) its new storage, freeing the old. The block is
// made before, so a failed allocation leaves the symbol table as it was.
void install(Symbol *symbol, const char *name, uint32_t type, void *data, uint32_t length, int32_t d1,
             int32_t d2)
{
    if (symbol == nullptr) {
        try {
            symbol = CreateSymbol(name, 0);
        } catch (...) {
            // Until it is installed the block belongs to no symbol, so it must be freed here
            // before the exception travels on.
            std::free(data);
            throw;
        }
    }
    // The old contents are not carried over: re-dimensioning a name leaves it with the freshly
    // zeroed block. The symbol owns that block from here on.
    std::free(symbol->value.v.ptr);
    symbol->value.type = type;
    symbol->value.length = length;
    symbol->value.v.ptr = data;
    symbol->value.x.raw = 0;
    // The narrowing loses nothing for sizes from ExecDim, which stops each dimension at 10,000,
    // below the int16_t limit of 32,767.
    symbol->value.x.dims.dim1 = static_cast<int16_t>(d1);
    symbol->value.x.dims.dim2 = static_cast<int16_t>(d2);
}

// An absent expression counts as 1. Otherwise the value that ExecTree leaves on the stack is
// popped again at once.
int32_t dimension(TreeNode *expr)
{
    if (expr == nullptr)
        return 1;
    ExecTree(expr);
    return PopInt();
}

}  // namespace

void DimNumeric(int count, int32_t d1, int32_t d2, const char *name, uint32_t elementType)
{
    if (elementType != T_REAL && elementType != T_INTEGER)
        RunError(BE_ABORT, "Unknown type of dim");
    // Looked up before the allocation, so a refused name leaves no block behind.
    Symbol *symbol = existing_symbol(name, numeric_array);
    const int64_t elements = static_cast<int64_t>(d1) * d2;
    const size_t size = elementType == T_REAL ? sizeof(double) : sizeof(int32_t);
    void *data = std::calloc(static_cast<size_t>(elements), size);
    if (data == nullptr)
        RunError(BE_FATAL, "Not enough memory for array with %d elements.", static_cast<int32_t>(elements));
    uint32_t type;
    if (elementType == T_REAL)
        type = count == 2 ? T_REAL_MAT2 : T_REAL_ARRAY1;
    else
        type = count == 2 ? T_INT_MAT2 : T_INT_ARRAY1;
    // A one-dimensional array stores 1 as its second dimension, so dim1 * dim2 is still its
    // element count.
    install(symbol, name, type, data, 0, d1, count == 2 ? d2 : 1);
}

void DimString(int count, int32_t d1, int32_t d2, const char *name, int32_t width)
{
    if (width <= 0)
        width = DIM_DEFAULT_WIDTH;
    Symbol *symbol = existing_symbol(name, string_kind);
    // One byte more than the width holds the closing zero; store_element in the assignment code
    // pads up to and including it. A 10 by 5 array of width 32 takes 50 * 33 = 1650 bytes.
    const size_t element = static_cast<size_t>(width) + 1;
    if (count == 0) {
        void *buffer = std::calloc(element, 1);
        if (buffer == nullptr)
            RunError(BE_FATAL, "Not enough memory for array with %d elements.", 1);
        // Dimensions 0, 0 go with a single string; its width is kept in the length field, as it is
        // for string arrays.
        install(symbol, name, T_STRING, buffer, static_cast<uint32_t>(width), 0, 0);
        if (bic->options['D'])
            HeldTrace("alloc string %s len %d.\n", name, width);
        return;
    }
    const int64_t elements = static_cast<int64_t>(d1) * d2;
    void *data = std::calloc(static_cast<size_t>(elements), element);
    if (data == nullptr)
        RunError(BE_FATAL, "Not enough memory for array with %d elements.", static_cast<int32_t>(elements));
    install(symbol, name, count == 2 ? T_STRING_MAT2 : T_STRING_ARRAY1, data, static_cast<uint32_t>(width), d1,
            count == 2 ? d2 : 1);
    if (bic->options['D'])
        HeldTrace("alloc string %s[%d,%d] len %d, addr %x.\n", name, d1, d2, width,
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
}

// Takes the statement node or its list and handles the items in order. Each is installed before
// the next is looked at, so an error in a later item leaves the earlier ones dimensioned.
void ExecDim(TreeNode *list)
{
    if (list != nullptr && list->op == OP_DIM)
        list = list->args[0].tree;
    for (; list != nullptr; list = list->args[1].tree) {
        TreeNode *item = list->args[0].tree;
        int count;
        if (item->op == OP_DIM0)
            count = 0;
        else if (item->op == OP_DIM1)
            count = 1;
        else if (item->op == OP_DIM2)
            count = 2;
        else
            RunError(BE_ABORT, "Wrong dim: %s.", OpName(item->op));
        const TreeNode *name_node = item->args[0].tree;
        const char *name = name_node->args[0].text;
        // Both sizes are evaluated before the symbol is touched, so an expression may still read
        // the old array of the same name.
        const int32_t d1 = count >= 1 ? dimension(item->args[1].tree) : 1;
        const int32_t d2 = count == 2 ? dimension(item->args[2].tree) : 1;
        // The message numbers the first dimension only when there are two.
        const char *which = count == 2 ? " one" : "";
        if (d1 < 1)
            RunError(BE_FATAL, "Array '%s' dimension%s is less than minimum of 1.", name, which);
        if (d1 > DIM_MAX_EXTENT)
            RunError(BE_FATAL, "Array '%s' dimension%s is greater than maximum of %d.", name, which,
                     DIM_MAX_EXTENT);
        if (d2 < 1)
            RunError(BE_FATAL, "Array '%s' dimension two is less than minimum of 1.", name);
        if (d2 > DIM_MAX_EXTENT)
            RunError(BE_FATAL, "Array '%s' dimension two is greater than maximum of %d.", name, DIM_MAX_EXTENT);
        // Each extent may be legal while the product is not: 10,000 by 1,000 just passes, 10,000
        // by 1,001 is refused.
        if (static_cast<int64_t>(d1) * d2 > DIM_MAX_ELEMENTS)
            RunError(BE_FATAL, "Array '%s' dimensions are too big.", name);
        // The string width is the item's last argument, whose position shifts with the number of
        // dimensions, so it is found through item->count. DimString replaces a width of 0 or less
        // with the default of 32.
        if (name_node->op == OP_DIM_STRING)
            DimString(count, d1, d2, name, item->args[item->count - 1].integer);
        else
            DimNumeric(count, d1, d2, name, name_node->type);
    }
}
