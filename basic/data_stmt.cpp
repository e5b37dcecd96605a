// DATA, read and restore: the DATA cursor over the program's data statements.
#include <cstring>

#include "basic/bic.h"
#include "basic/expr.h"
#include "basic/line_entry.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/tree.h"
#include "basic/workspace.h"

namespace {

// Where a restore puts the DATA cursor, kept while the line table is unchanged: a program that
// restores again and again does not walk its lines from the first to the first DATA each time.
struct RestorePoint {
    bool kept;
    uint32_t generation;  // the line table's when it was found
    TreeNode *node;
    int32_t nodeLine;
    int32_t dataLine;
};
RestorePoint restore_point{};

}  // namespace

void NextDataStatement()
{
    DataCursor &d = bic->data;
    d.taken = 0;
    if (d.node != nullptr) {
        d.node = d.node->args[2].tree;
        if (d.node != nullptr)
            return;
    }
    if (bic->lineTable != nullptr && d.dataLine != MAX_LINE_NUM) {
        for (LineEntry *e = FindLine(d.dataLine); e != bic->lineEnd; e = e->next) {
            if (e->statement != nullptr && e->statement->op == OP_DATA) {
                d.node = e->statement->args[0].tree;
                d.nodeLine = e->lineNumber;
                d.dataLine = e->next->lineNumber;
                return;
            }
        }
    }
    d.dataLine = MAX_LINE_NUM;
    d.node = nullptr;
}

void RestoreData()
{
    DataCursor &d = bic->data;
    // With the line trace on, the search is made (and shown) every time.
    if (restore_point.kept && restore_point.generation == LineTableGeneration() &&
        bic->options[static_cast<unsigned char>('F')] == 0) {
        d.node = restore_point.node;
        if (d.node != nullptr)
            d.nodeLine = restore_point.nodeLine;
        d.dataLine = restore_point.dataLine;
        d.taken = 0;
        return;
    }
    d.dataLine = 0;
    d.node = nullptr;
    NextDataStatement();
    d.taken = 0;
    restore_point = {true, LineTableGeneration(), d.node, d.nodeLine, d.dataLine};
}

Value ReadDataItem()
{
    DataCursor &d = bic->data;
    if (d.node == nullptr || d.taken >= d.node->args[0].integer)
        NextDataStatement();
    // A repeat count below 1 gives no value: such nodes are passed over.
    while (d.node != nullptr && d.node->args[0].integer < 1)
        NextDataStatement();
    if (d.node == nullptr)
        RunError(BE_EOF, "No more data to read.");
    ++d.taken;
    const TreeNode *item = d.node->args[1].tree;
    Value v{};
    switch (item != nullptr ? item->op : OP_NULL) {
    case OP_NUMBER:
        v.type = T_REAL;
        v.v.real = item->args[0].number;
        break;
    case OP_HEXINT:
        v.type = T_REAL;
        v.v.real = item->args[0].integer;
        break;
    case OP_NEGATE:
        v.type = T_REAL;
        v.v.real = -item->args[0].tree->args[0].number;
        break;
    case OP_STRING: {
        const char *text = item->args[0].text;
        char *t = StringTempLen(static_cast<int32_t>(std::strlen(text)));
        ProcessEscapes(text, t);
        v.type = T_STRING;
        v.v.text = t;
        break;
    }
    default:
        RunError(BE_ABORT, "Bad op %s in data list.", item != nullptr ? OpName(item->op) : "NULL");
    }
    return v;
}

void ExecRead(TreeNode *list)
{
    for (TreeNode *item = list; item != nullptr; item = item->args[1].tree) {
        TreeNode *target = item->args[0].tree;
        LValue(target);
        const Value cell = *PopValue();
        const Value value = ReadDataItem();
        StoreValue(target, &cell, &value);
    }
}
