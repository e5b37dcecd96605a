// Instrument statements of power and light: reset inst, reset inst ramp, read inst llc [status]
// and write inst llc.
#pragma once

struct TreeNode;

// Runs the statement and returns 1, or 0 when it is not one of these.
int ExecPowerStmt(TreeNode *node);
// What `reset inst 0` does to the current record: live video off (with a frame grabber), the
// instrument off, no ramp selected; then a failure of either is error 114.
void ResetInstOff();
