// The motion statements: reset motion and reset inst motion, which set the motion controller up.
#pragma once

struct TreeNode;

// True when the statement is one of them (and has been run).
bool ExecMotionStmt(TreeNode *node);
