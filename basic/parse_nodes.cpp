// The nodes of a line being parsed: noted while its parse is open, freed when it is abandoned.
#include <cstdlib>
#include <new>
#include <vector>

#include "basic/symbol.h"
#include "basic/tree.h"

namespace {

// The nodes noted, in the order made; a freed one leaves a null. Nested parses (a load that a
// command of the line runs) note after the outer one's mark. Kept between parses: a parse that
// makes no more nodes than the one before asks for no memory here.
std::vector<TreeNode *> g_noted;
size_t g_mark = 0;       // where the innermost open parse's notes begin
bool g_noting = false;

// Frees the node alone: its own texts, not its subtrees (each noted in turn).
void free_alone(TreeNode *node)
{
    char kinds[TREE_MAX_ARGS];
    const int count = TreeArgKinds(node, kinds);
    for (int i = 0; i < count; ++i) {
        if ((kinds[i] == 's' || kinds[i] == 'q') && node->args[i].text != nullptr)
            FreeString(node->args[i].text);
    }
    std::free(node);
}

// Forgets the notes from the mark on, each node's own mark taken away.
void forget_from(size_t mark)
{
    for (size_t i = mark; i < g_noted.size(); ++i) {
        if (g_noted[i] != nullptr)
            g_noted[i]->noted = 0;
    }
    g_noted.resize(mark);
}

}  // namespace

ParseNodes OpenParseNodes()
{
    const ParseNodes open{g_mark, g_noting};
    g_mark = g_noted.size();
    g_noting = true;
    return open;
}

void KeepParseNodes(const ParseNodes &open)
{
    forget_from(g_mark);
    g_mark = open.outerMark;
    g_noting = open.wasNoting;
}

void FreeParseNodes(const ParseNodes &open)
{
    // Taken off the list first: freeing a node's texts never reaches a node.
    for (size_t i = g_mark; i < g_noted.size(); ++i) {
        TreeNode *node = g_noted[i];
        g_noted[i] = nullptr;
        if (node != nullptr) {
            node->noted = 0;
            free_alone(node);
        }
    }
    g_noted.resize(g_mark);
    g_mark = open.outerMark;
    g_noting = open.wasNoting;
}

void HoldParseNodes()
{
    // Only the innermost parse's own: an outer line's nodes are still its parser's.
    if (g_noting)
        forget_from(g_mark);
}

bool PauseParseNodes()
{
    const bool noting = g_noting;
    g_noting = false;
    return noting;
}

void ResumeParseNodes(bool noting)
{
    g_noting = noting;
}

void NoteParseNode(TreeNode *node)
{
    if (!g_noting)
        return;
    try {
        g_noted.push_back(node);
    } catch (const std::bad_alloc &) {
        std::free(node);
        throw;
    }
    node->noted = static_cast<uint32_t>(g_noted.size());
}

void StrikeParseNode(TreeNode *node)
{
    if (node->noted != 0 && node->noted <= g_noted.size() && g_noted[node->noted - 1] == node)
        g_noted[node->noted - 1] = nullptr;
    node->noted = 0;
}
