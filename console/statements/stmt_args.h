// Arguments of instrument statements: the children of a statement tree and their evaluation.
#pragma once

#include <cstdint>
#include <string>

struct TreeNode;

// Child i of a statement tree, or null past its children.
TreeNode *StmtChild(const TreeNode *node, int i);
// Whether an optional argument was left out (no child, or the parser's empty node).
bool StmtOmitted(const TreeNode *arg);
// The argument evaluated as an integer, a real or a text. An integer argument holds the value a Real
// gives it: one beyond the Integer range is BASIC error 104 "Integer overflow".
int32_t StmtInt(TreeNode *arg);
// An integer argument handed to a field or register narrower than an Integer: one outside low to high is
// error 104 naming that range, never its low bits (which would be another gain, level or address).
int32_t StmtIntIn(TreeNode *arg, int32_t low, int32_t high);
double StmtReal(TreeNode *arg);
std::string StmtString(TreeNode *arg);
