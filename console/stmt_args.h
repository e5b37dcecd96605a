// Arguments of instrument statement trees: children, omitted arguments and their evaluation.
#pragma once

#include <cstdint>
#include <string>

struct TreeNode;

// Child i of a statement tree, null when it has none.
TreeNode *StmtChild(const TreeNode *node, int i);
// An argument the user left out (no tree, or the parser's empty node).
bool StmtOmitted(const TreeNode *arg);
// The argument evaluated as an integer or a string.
int32_t StmtInt(TreeNode *arg);
std::string StmtString(TreeNode *arg);
