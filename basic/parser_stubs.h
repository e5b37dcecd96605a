// What the parser's actions call in the workspace, the immediate commands and the channel code.
// Stand-ins live in parser_stubs.cpp until those modules land; each moves to its owner's
// header with the same signature.
#pragma once

#include <cstdint>

struct LineEntry;
struct TreeNode;

// ---- workspace ----
// The first line whose number is at least n; the closing record when none.
LineEntry *FindLine(int32_t n);
// Stores a line (takes the trees and the comment), replacing a line of the same number.
void InsertLine(int32_t n, int32_t indent, TreeNode *label, TreeNode *statement, char *comment);
// Removes line n when it exists.
void DeleteLine(int32_t n);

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

// ---- channels ----
// 0 for an acceptable file name, else 1 with the message in message (at least 128 bytes).
int CheckFileName(const char *name, char *message);
