// The acquire statement: phase-shifted frames with the selected ramp into gl.fb_mat and gl.ac_mat.
#pragma once

struct TreeNode;

// Runs the statement and returns 1, or 0 when it is not acquire.
int ExecAcqStmt(TreeNode *node);
