// The immediate commands that the parser's actions run, one function per command form.
#pragma once

#include <cstdint>

struct TreeNode;

// ---- immediate commands (each runs inside the parser action of its line) ----
void CmdEmptyLine();                       // an empty line: a single step when stepping
void CmdBreak(const TreeNode *target);     // <decint> or <labelid>; the tree stays the caller's
void CmdContinue(int hasCount, double count);
void CmdEdit();
void CmdHelp();                            // the built-in summary
void CmdHelpPattern(const char *pattern);  // help "text"
void CmdHelpMore();
void CmdHelpComments(const char *pattern); // help do / help gosub [ "text" ]; pattern may be null
void CmdHelpMap();
void CmdQuit();
void CmdRun();
void CmdRunLoop(double count);
void CmdScratch();
void CmdStep();
void CmdLoad(const char *name);            // null: the program file name
void CmdLoadsub(const char *name);
void CmdSave(const char *name);            // null: the program file name
void CmdDel(int32_t from, int32_t to);
void CmdList(int whole, int32_t from, int32_t to);
void CmdDumptree(int32_t from, int32_t to);
void CmdRenum(int32_t from, int32_t to, int32_t start);
