// Instrument statements of phase maps: convert, calvert, magvert, connect, fit, remove, ptov,
// subtract and write data.
#pragma once

struct TreeNode;

// Runs the statement and returns 1, or 0 when it is not one of these.
int ExecMapStmt(TreeNode *node);
