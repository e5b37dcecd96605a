// Arguments of instrument statements: the children of a statement tree and their evaluation.
#include "console/statements/stmt_args.h"

#include "basic/expr.h"
#include "basic/tree.h"
#include "basic/value.h"

// Fetches the arguments of a statement and evaluates them. ExecTree leaves its result for the pop
// that follows, so nothing may come between the two calls.
TreeNode *StmtChild(const TreeNode *node, int i)
{
    return i < node->count ? node->args[i].tree : nullptr;
}

bool StmtOmitted(const TreeNode *arg)
{
    return arg == nullptr || arg->op == OP_BLANK;
}

int32_t StmtInt(TreeNode *arg)
{
    ExecTree(arg);
    return PopIntInRange();
}

int32_t StmtIntIn(TreeNode *arg, int32_t low, int32_t high)
{
    return IntInRange(StmtInt(arg), low, high);
}

double StmtReal(TreeNode *arg)
{
    ExecTree(arg);
    return PopReal();
}

std::string StmtString(TreeNode *arg)
{
    ExecTree(arg);
    const char *text = PopString();
    // A null text becomes an empty string, since std::string cannot be built from null.
    return text != nullptr ? text : "";
}
