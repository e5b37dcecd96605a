// The arguments of a tree node as its op's print format names them, and FreeTree, which walks them.
#include <cstdlib>

#include "basic/symbol.h"
#include "basic/tree.h"

int TreeArgKinds(const TreeNode *node, char kinds[TREE_MAX_ARGS])
{
    // A corrupt op has no format to walk: no arguments.
    const char *f = node != nullptr && node->op < OpCount ? OpTable[node->op].format : "";
    int i = 0;
    for (; *f != '\0' && i < TREE_MAX_ARGS; ++f) {
        if (*f != '%')
            continue;
        const char d = *++f;
        if (d == '\0')
            break;
        switch (d) {
        case 't': case 'o': case 's': case 'q':
        case 'f': case 'c': case 'g': case 'i': case 'x': case '*': case 'n':
            kinds[i++] = d;
            break;
        case '?':
            if (node->args[i].raw == 0)  // the rest of the node is absent
                return i;
            break;
        default:
            break;
        }
    }
    return i;
}

void FreeTree(TreeNode *node)
{
    if (node == nullptr)
        return;
    char kinds[TREE_MAX_ARGS];
    const int count = TreeArgKinds(node, kinds);
    for (int i = 0; i < count; ++i) {
        TreeArg &a = node->args[i];
        if (ArgIsTree(kinds[i]))
            FreeTree(a.tree);
        else if ((kinds[i] == 's' || kinds[i] == 'q') && a.text != nullptr)
            FreeString(a.text);
    }
    StrikeParseNode(node);
    free(node);
}
