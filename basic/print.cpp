// print and output @id: values in 14-column zones or packed, the 80-column wrap, line ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/expr.h"
#include "basic/functions.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "core/util_string.h"

namespace {

constexpr uint32_t kZone = 14;      // columns of a print zone
constexpr uint32_t kLineWidth = 80;  // a value reaching this column starts a new line

// A custom format is used only when it holds exactly one conversion of the value's kind.
const char *real_format(int wide)
{
    if (bic->ofmtr != nullptr && CheckPrintFormat(bic->ofmtr, 1))
        return bic->ofmtr;
    return wide ? "%-13g " : "%g";
}

const char *int_format(int wide)
{
    if (bic->ofmti != nullptr && CheckPrintFormat(bic->ofmti, 0))
        return bic->ofmti;
    return wide ? "%-13d " : "%d";
}

bool is_print_item(const TreeNode *node)
{
    return node->op == OP_PRINTDFLT || node->op == OP_PRINTCMPCT || node->op == OP_PRINTNOCR;
}

}  // namespace

void PrintValue(Channel *ch, const Value *value, int wide)
{
    std::string text;
    char small[512];
    switch (value->type) {
    case T_REAL:
        std::snprintf(small, sizeof small, real_format(wide), value->v.real);
        text = small;
        break;
    case T_INTEGER:
        std::snprintf(small, sizeof small, int_format(wide), value->v.integer);
        text = small;
        break;
    case T_STRING: {
        text = value->v.text != nullptr ? value->v.text : "";
        if (wide) {
            // Left-aligned to the next multiple of 14 columns less one, then a blank; an empty
            // text is one blank wide before its blank. A UTF-8 character takes one column.
            const size_t columns = u_text_chars(text.data(), text.size());
            size_t zones = (columns + kZone - 1) / kZone;
            size_t width = zones == 0 ? 1 : zones * kZone - 1;
            if (zones == 0)
                text.insert(0, 1, ' ');
            else if (columns < width)
                text.append(width - columns, ' ');
            text.push_back(' ');
        }
        break;
    }
    default:
        RunError(BE_ABORT, "Cannot PrintValue %s.", TypeName(value->type));
    }
    if (ch->port == CHANNEL_NO_PORT && ch->column > 0 &&
        uint64_t(ch->column) + u_text_chars(text.data(), text.size()) >= kLineWidth) {
        EndLine(ch);
        if (ch == &bic->out && bic->log.stream != nullptr)
            EndLine(&bic->log);
    }
    WriteText(ch, text.c_str());
}

void ExecPrint(TreeNode *channelNode, TreeNode *list)
{
    Channel *ch;
    if (channelNode != nullptr && channelNode->op == OP_OUTPUT)
        ch = FileIdChannel(channelNode->args[0].text, BE_OPEN);
    else
        ch = ChannelIsOpen(&bic->printer) ? &bic->printer : &bic->out;

    bool packed_end = false;  // the last item was followed by ';'
    for (TreeNode *node = list; node != nullptr; node = node->count > 1 ? node->args[1].tree : nullptr) {
        if (!is_print_item(node))
            RunError(BE_ABORT, "Bad op %s in print list.", OpName(node->op));
        TreeNode *next = node->count > 1 ? node->args[1].tree : nullptr;
        packed_end = node->op != OP_PRINTDFLT;
        TreeNode *expr = node->count > 0 ? node->args[0].tree : nullptr;
        if (expr == nullptr)
            continue;
        ExecTree(expr);
        Value value = *PopValue();
        PrintValue(ch, &value, node->op == OP_PRINTDFLT && next != nullptr);
    }
    if (!packed_end)
        WriteLineEnd(ch);
}
