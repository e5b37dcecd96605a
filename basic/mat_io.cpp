// Whole-array input (mat input, mat read, mat enter) and printing (mat print, mat output).
#include <cstdint>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/mat.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/symbol.h"
#include "basic/tree.h"

namespace {

// Moves whole arrays between channels and storage. Each statement walks a chain of list nodes,
// takes one array name from each and visits its elements row by row. Input points a cell into the
// array and stores each value through it, while printing wraps each element in a value and passes
// it to the channel. Both look for a break after each row, so a stop can leave part of the work
// done. The checks rely on RunError not returning, since what they test is used straight after.
bool is_name(const TreeNode *node)
{
    return node->op == OP_ID || node->op == OP_INTID || node->op == OP_STRINGID;
}

// Decides whether the callers read dim2. A type not listed counts as one column, so a
// two-dimensional type left out here would have only its first dim1 elements visited.
bool two_dimensional(uint32_t type)
{
    switch (type) {
    case T_REAL_MAT2: case T_FLOAT_MAT2: case T_INT_MAT2: case T_SHORT_MAT2: case T_USHORT_MAT2:
    case T_CHAR_MAT2: case T_STRING_MAT2:
        return true;
    default:
        return false;
    }
}

// Ends the channel's open line, and the log file's with the output channel.
void end_lines(Channel *ch)
{
    EndLine(ch);
    if (ch == &bic->out && ChannelIsOpen(&bic->log))
        EndLine(&bic->log);
}

void input_one(uint32_t op, Channel *ch, TreeNode *node)
{
    if (!is_name(node))
        RunError(BE_FATAL, "MAT INPUT takes names, not expressions(%s).", OpName(node->op));
    const char *name = node->args[0].text;
    Symbol *s = FindSymbol(name);
    if (s == nullptr)
        RunError(BE_FATAL, "Matrix '%s' not dimensioned.", name);
    const uint32_t type = s->value.type;
    // The target is both the kind of cell to store into and the kind InputValue is asked for.
    // Float, short and char arrays can be printed but have no target, so input refuses them.
    uint32_t target;
    if (type == T_REAL_ARRAY1 || type == T_REAL_MAT2)
        target = T_REAL_PTR;
    else if (type == T_INT_ARRAY1 || type == T_INT_MAT2)
        target = T_INT_PTR;
    else if (type == T_STRING_ARRAY1 || type == T_STRING_MAT2)
        target = T_STRING;
    else
        RunError(BE_FATAL, "'%s' is the wrong kind of variable for MAT input.", name);
    const int64_t rows = s->value.x.dims.dim1;
    const int64_t cols = two_dimensional(type) ? s->value.x.dims.dim2 : 1;
    const int64_t width = s->value.length;
    for (int64_t i = 0; i < rows; ++i) {
        for (int64_t j = 0; j < cols; ++j) {
            // Elements lie row after row: in a 3 x 4 array, i = 1 and j = 2 give 1 * 4 + 2 = 6.
            // With one column k is simply i.
            const int64_t k = i * cols + j;
            Value cell{};
            cell.type = target;
            if (target == T_REAL_PTR) {
                cell.v.ptr = static_cast<double *>(s->value.v.ptr) + k;
            } else if (target == T_INT_PTR) {
                cell.v.ptr = static_cast<int32_t *>(s->value.v.ptr) + k;
            } else {
                // String elements fill slots of width + 1 bytes, so with width 18 element 2 starts
                // at byte 38.
                cell.v.text = static_cast<char *>(s->value.v.ptr) + k * (width + 1);
                cell.length = static_cast<uint32_t>(width);
            }
            // Mat read takes its values from the data items and leaves ch unused, which is null
            // for it. Each value is stored before the next is fetched.
            Value value = op == OP_MAT_READ ? ReadDataItem() : InputValue(ch, target);
            StoreValue(node, &cell, &value);
        }
        if (two_dimensional(type))
            CtrlCInstall();
        // A break stops the statement between rows: the rows read keep their values, the rest theirs.
        CheckBreakWithinStatement();
    }
}

// One element as a value cell of the kind it prints as.
Value element(const Symbol *s, int64_t k)
{
    Value v{};
    const void *data = s->value.v.ptr;
    switch (s->value.type) {
    case T_REAL_ARRAY1: case T_REAL_MAT2:
        v.type = T_REAL;
        v.v.real = static_cast<const double *>(data)[k];
        break;
    case T_FLOAT_ARRAY1: case T_FLOAT_MAT2:
        v.type = T_REAL;
        v.v.real = static_cast<const float *>(data)[k];
        break;
    case T_INT_ARRAY1: case T_INT_MAT2:
        v.type = T_INTEGER;
        v.v.integer = static_cast<const int32_t *>(data)[k];
        break;
    case T_SHORT_ARRAY1: case T_SHORT_MAT2:
        v.type = T_INTEGER;
        v.v.integer = static_cast<const int16_t *>(data)[k];
        break;
    case T_USHORT_ARRAY1: case T_USHORT_MAT2:
        v.type = T_INTEGER;
        v.v.integer = static_cast<const uint16_t *>(data)[k];
        break;
    case T_CHAR_ARRAY1: case T_CHAR_MAT2:
        v.type = T_INTEGER;
        // Read as signed, so a byte of 0xFF prints as -1, whereas a ushort of 0xFFFF above prints
        // as 65535.
        v.v.integer = static_cast<const signed char *>(data)[k];
        break;
    // Only string arrays get here because print_one has already filtered with printable. The text
    // points into the array itself, so the value is good only while that storage stays.
    default:  // string arrays
        v.type = T_STRING;
        v.v.text = static_cast<char *>(s->value.v.ptr) + k * (static_cast<int64_t>(s->value.length) + 1);
        break;
    }
    return v;
}

// Must agree with the cases in element: a type added here but not there would fall into its string
// default and have its numbers read as text.
bool printable(uint32_t type)
{
    switch (type) {
    case T_REAL_ARRAY1: case T_REAL_MAT2: case T_FLOAT_ARRAY1: case T_FLOAT_MAT2: case T_INT_ARRAY1:
    case T_INT_MAT2: case T_SHORT_ARRAY1: case T_SHORT_MAT2: case T_USHORT_ARRAY1: case T_USHORT_MAT2:
    case T_CHAR_ARRAY1: case T_CHAR_MAT2: case T_STRING_ARRAY1: case T_STRING_MAT2:
        return true;
    default:
        return false;
    }
}

void print_one(Channel *ch, const TreeNode *node, int wide)
{
    if (!is_name(node))
        RunError(BE_FATAL, "MAT PRINT takes names, not expressions(%s).", OpName(node->op));
    const char *name = node->args[0].text;
    Symbol *s = FindSymbol(name);
    if (s == nullptr)
        RunError(BE_FATAL, "Matrix '%s' not dimensioned.", name);
    const uint32_t type = s->value.type;
    if (type == T_UCHAR_ARRAY1 || type == T_UCHAR_MAT2)
        RunError(BE_FATAL, "'%s' is not a matrix.", name);
    if (!printable(type))
        RunError(BE_FATAL, "'%s' is the wrong kind of variable for MAT PRINT.", name);
    end_lines(ch);
    const int64_t rows = s->value.x.dims.dim1;
    const int64_t cols = two_dimensional(type) ? s->value.x.dims.dim2 : 1;
    for (int64_t i = 0; i < rows; ++i) {
        for (int64_t j = 0; j < cols; ++j) {
            Value v = element(s, i * cols + j);
            PrintValue(ch, &v, wide);
        }
        // A one-dimensional array gets no line end between elements, so they run on along the line
        // and ExecMatPrint decides whether to close it.
        if (two_dimensional(type)) {
            end_lines(ch);
            CtrlCInstall();
        }
        // Ten million elements take a while to print: a break stops the statement between rows.
        CheckBreakWithinStatement();
    }
}

}  // namespace

void ExecMatInput(uint32_t op, const char *channelId, TreeNode *list)
{
    Channel *ch = nullptr;
    if (op == OP_MAT_ENTER)
        ch = FileIdChannel(channelId, BE_OPEN);
    else if (op == OP_MAT_INPUT)
        ch = &bic->in;
    for (; list != nullptr; list = list->args[1].tree)
        input_one(op, ch, list->args[0].tree);
}

void ExecMatPrint(TreeNode *channelNode, TreeNode *list)
{
    Channel *ch;
    if (channelNode != nullptr && channelNode->op == OP_OUTPUT)
        ch = FileIdChannel(channelNode->args[0].text, BE_OPEN);
    else
        ch = ChannelIsOpen(&bic->printer) ? &bic->printer : &bic->out;
    bool last_wide = false;
    for (; list != nullptr; list = list->args[1].tree) {
        // Set even for a node without an item, so the last node of the list decides how the line
        // is left.
        last_wide = list->op == OP_PRINTDFLT;
        if (list->args[0].tree != nullptr)
            print_one(ch, list->args[0].tree, last_wide ? 1 : 0);
    }
    // This matters after a one-dimensional array, whose line is still open. A column of 0 means
    // nothing is pending, and ending the line then would add a blank one.
    if (last_wide && ch->column > 0)
        end_lines(ch);
    CheckChannelWrite(ch);
}
