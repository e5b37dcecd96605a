// Renumbering a range of program lines and rewriting the line references of every statement.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "basic/bic.h"
#include "basic/compile_error.h"
#include "basic/line_entry.h"
#include "basic/run.h"
#include "basic/tree.h"
#include "basic/workspace.h"

namespace {

struct LinePair {
    int32_t from;
    int32_t to;
};

// The map of the renumber in progress (old numbers ascending); empty otherwise.
std::vector<LinePair> line_map;

void map_ref(TreeNode *ref)
{
    if (ref != nullptr && ref->op == OP_DECINT)
        ref->args[0].integer = MapLine(ref->args[0].integer);
}

void renumber_refs(TreeNode *stmt)
{
    if (stmt == nullptr)
        return;
    switch (stmt->op) {
    case OP_GOSUB:
    case OP_GOTO:
        map_ref(stmt->args[0].tree);
        break;
    case OP_IF:
        renumber_refs(stmt->args[1].tree);
        renumber_refs(stmt->args[2].tree);
        break;
    case OP_ON:
        for (TreeNode *item = stmt->args[2].tree; item != nullptr; item = item->args[1].tree)
            map_ref(item->args[0].tree);
        break;
    case OP_ON_ERROR:
        renumber_refs(stmt->args[0].tree);
        break;
    default:
        break;
    }
}

}  // namespace

int32_t MapLine(int32_t n)
{
    auto it = std::lower_bound(line_map.begin(), line_map.end(), n,
                               [](const LinePair &p, int32_t v) { return p.from < v; });
    return it != line_map.end() && it->from == n ? it->to : n;
}

void Renumber(int32_t from, int32_t to, int32_t start)
{
    const int64_t n = WorkspaceLines();
    if (n == 0) {
        CompileError("Workspace empty.");
        return;
    }
    LineEntry *first = FindLine(from);
    if (first != bic->lineBuf && first[-1].lineNumber >= start) {
        CompileError("Cannot overlap lines in renumber.");
        return;
    }
    LineEntry *past = first;
    while (past != bic->lineEnd && past->lineNumber <= to)
        ++past;
    const int64_t count = past - first;
    if (past != bic->lineEnd && past->lineNumber <= static_cast<int64_t>(start) + 10 * n) {
        CompileError("Cannot overlap lines in renumber.");
        return;
    }
    // The new numbers must stay below the closing record's, in 64 bits: no wrap, no unsorted table.
    if (count > 0 && static_cast<int64_t>(start) + 10 * (count - 1) >= MAX_LINE_NUM) {
        CompileError("Cannot renumber: line numbers would pass %d.", MAX_LINE_NUM - 1);
        return;
    }

    try {
        line_map.reserve(static_cast<size_t>(count));
    } catch (...) {
        CompileError("Out of memory");
        return;
    }
    int64_t next = start;
    for (LineEntry *e = first; e != past; ++e, next += 10)
        line_map.push_back({e->lineNumber, static_cast<int32_t>(next)});

    for (LineEntry *e = bic->lineBuf; e != bic->lineEnd; ++e)
        renumber_refs(e->statement);
    RunStateRenumbered();
    LineTableChanged();
    for (LineEntry *e = first; e != past; ++e)
        e->lineNumber = MapLine(e->lineNumber);
    line_map.clear();
    line_map.shrink_to_fit();
    SetChanged();
}
