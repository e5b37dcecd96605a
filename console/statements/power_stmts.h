// Instrument statements of power and light: reset inst, reset inst ramp, read inst llc [status]
// and write inst llc.
#pragma once

struct TreeNode;

// Runs the statement and returns 1, or 0 when it is not one of these.
int ExecPowerStmt(TreeNode *node);
