// FreeTree: releases a parse tree and the texts it owns, walking its op's print format.
#include <cstdlib>

#include "basic/symbol.h"
#include "basic/tree.h"

void FreeTree(TreeNode *node)
{
    if (node == nullptr)
        return;
    // A corrupt op has no format to walk; the node alone is released.
    const char *f = node->op < OpCount ? OpTable[node->op].format : "";
    int i = 0;
    bool stop = false;
    for (; !stop && *f != '\0' && i < TREE_MAX_ARGS; ++f) {
        if (*f != '%')
            continue;
        char d = *++f;
        if (d == '\0')
            break;
        TreeArg &a = node->args[i];
        switch (d) {
        case 't':
        case 'o':
            FreeTree(a.tree);
            ++i;
            break;
        case 's':
        case 'q':
            if (a.text != nullptr)
                FreeString(a.text);
            ++i;
            break;
        case 'f': case 'c': case 'g': case 'i': case 'x': case '*': case 'n':
            ++i;
            break;
        case '?':
            stop = a.raw == 0;  // the rest of the node is absent
            break;
        default:
            break;
        }
    }
    free(node);
}
