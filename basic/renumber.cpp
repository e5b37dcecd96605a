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

// Calls visit for every line reference of a statement that a renumber rewrites: the <decint>
// targets of goto and gosub (alone, in either branch of if, in on error), of an on list, and the
// argument of errl wherever an expression holds it.
template <typename Visit>
void for_each_ref(TreeNode *node, Visit visit)
{
    if (node == nullptr)
        return;
    auto ref = [&](TreeNode *r) {
        if (r != nullptr && r->op == OP_DECINT)
            visit(r);
    };
    switch (node->op) {
    case OP_GOSUB:
    case OP_GOTO:
    case OP_ERRL:
        ref(node->args[0].tree);
        break;
    case OP_ON:  // the mode word on has no list
        for (TreeNode *item = node->count != 0 ? node->args[2].tree : nullptr; item != nullptr;
             item = item->args[1].tree)
            ref(item->args[0].tree);
        break;
    default:
        break;
    }
    char kinds[TREE_MAX_ARGS];
    const int count = TreeArgKinds(node, kinds);
    for (int i = 0; i < count; ++i) {
        if (ArgIsTree(kinds[i]))
            for_each_ref(node->args[i].tree, visit);
    }
}

void renumber_refs(TreeNode *stmt)
{
    for_each_ref(stmt, [](TreeNode *r) { r->args[0].integer = MapLine(r->args[0].integer); });
}

// Characters of a number as "%d" writes it.
int64_t digits(int64_t n)
{
    int64_t count = n < 0 ? 2 : 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10)
        ++count;
    return count;
}

// The line-number field of a listing: "%5d".
int64_t number_field(int64_t n)
{
    return digits(n) > 5 ? digits(n) : 5;
}

// With the map in place: the first line whose listing would grow past an input line, or null. A
// listing that cannot be measured (its stream could not have its memory) gives -1 in *length.
const LineEntry *line_too_long_after(int64_t *length)
{
    for (const LineEntry *e = bic->lineFirst; e != bic->lineEnd; e = e->next) {
        int64_t growth = number_field(MapLine(e->lineNumber)) - number_field(e->lineNumber);
        for_each_ref(e->statement, [&](TreeNode *r) {
            growth += digits(MapLine(r->args[0].integer)) - digits(r->args[0].integer);
        });
        if (growth <= 0)
            continue;
        const int64_t listed = ListingLength(e);
        if (listed < 0 || listed + growth > MAX_LISTING_LENGTH) {
            *length = listed < 0 ? -1 : listed + growth;
            return e;
        }
    }
    return nullptr;
}

// The map lives for one renumber, however it ends.
struct MapInUse {
    ~MapInUse()
    {
        line_map.clear();
        line_map.shrink_to_fit();
    }
};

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
    if (first->prev != nullptr && first->prev->lineNumber >= start) {
        CompileError("Cannot overlap lines in renumber.");
        return;
    }
    LineEntry *past = first;
    int64_t count = 0;
    for (; past != bic->lineEnd && past->lineNumber <= to; past = past->next)
        ++count;
    if (past != bic->lineEnd && past->lineNumber <= static_cast<int64_t>(start) + 10 * n) {
        CompileError("Cannot overlap lines in renumber.");
        return;
    }
    // The new numbers must stay below the closing record's, in 64 bits: no wrap, no unsorted table.
    if (count > 0 && static_cast<int64_t>(start) + 10 * (count - 1) >= MAX_LINE_NUM) {
        CompileError("Cannot renumber: line numbers would pass %d.", MAX_LINE_NUM - 1);
        return;
    }

    // Everything that may need memory comes before the first change: the map, and the listings'
    // measure. The changes themselves ask for none, so the renumber is made whole or not at all.
    const MapInUse map_in_use;
    try {
        line_map.reserve(static_cast<size_t>(count));
    } catch (...) {
        CompileError("Out of memory");
        return;
    }
    int64_t next = start;
    for (LineEntry *e = first; e != past; e = e->next, next += 10)
        line_map.push_back({e->lineNumber, static_cast<int32_t>(next)});
    // Longer numbers make longer listings: a line that could no longer be read back refuses it.
    int64_t length = 0;
    if (const LineEntry *e = line_too_long_after(&length)) {
        if (length < 0)
            CompileError("Out of memory");
        else
            CompileError("Cannot renumber: line %d would be listed %lld characters long, more than %lld.",
                         e->lineNumber, static_cast<long long>(length), static_cast<long long>(MAX_LISTING_LENGTH));
        return;
    }

    for (LineEntry *e = bic->lineFirst; e != bic->lineEnd; e = e->next)
        renumber_refs(e->statement);
    RunStateRenumbered();
    LineTableChanged();
    // In place: the lines keep their order, so the line table's index stays sorted.
    for (LineEntry *e = first; e != past; e = e->next)
        e->lineNumber = MapLine(e->lineNumber);
    SetChanged();
}
