// The instrument-board statements: read inst power, read inst status, write inst status, read inst ramp
// [status], write inst ramp (its board forms), write inst ramp offset, read inst, write inst and reset
// inst uart.
#pragma once

struct TreeNode;

// Runs an instrument-board statement; false when the operator is not one of them.
bool ExecBoardStmt(TreeNode *node);
