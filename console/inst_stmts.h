// Instrument statements of BASIC: the console's handler of statement operators above 123.
#pragma once

struct TreeNode;

// Runs one instrument statement; 1 when the operator has a handler, 0 otherwise (the interpreter
// then reports "Stmt %s (%d) handling missing"). Failures raise BASIC run-time errors.
int ExecInstStmt(TreeNode *node);
