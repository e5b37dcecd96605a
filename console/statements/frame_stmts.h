// Instrument statements of windows, cursors and frames: window, cursor, test cursor ram, test data
// ram, grab, copy grab, copy live, copy ID ID and write grab.
#pragma once

struct TreeNode;

// Runs the statement when it is one of these; 1 when handled, 0 otherwise.
int ExecFrameStmt(TreeNode *node);
