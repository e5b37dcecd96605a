// The ramp-list statements: load inst ramp, del inst ramp, select ramp, print ramp(s), read ramp and
// write ramp, and the gain forms of write inst ramp.
#pragma once

#include <cstdint>

struct TreeNode;

// Runs a ramp-list statement; false when the operator is not one of them.
bool ExecRampStmt(TreeNode *node);
// write inst ramp default / write inst ramp n: the selected ramp's gain (the caller has made the
// statement's checks). False for the other forms of the statement.
bool ExecRampGainStmt(TreeNode *node);
