// The built-in summary that the help command writes.
#include "basic/help.h"

// 23 lines: on a terminal of 24 rows, the prompt after it leaves the first line, the one that says how
// to search, on the screen (hence no empty line before it, and one after the text).
const char HELP_SUMMARY[] =
    "help String          Search for detailed help\n"
    "edit                 Edit program (with line numbers)\n"
    "load [FileName]      Load or reload file of commands and/or program\n"
    "save [FileName]      Save or resave program to file\n"
    "scratch              Clear program from workspace\n"
    "del LineNumRange     Delete program lines\n"
    "list [LineNumRange]  List program lines (e.g. list 110-200)\n"
    "LineNum Stmt         Insert statement with fixed line number\n"
    "Tab Stmt             Insert statement with automatic line numbering\n"
    "run                  Run program\n"
    "step                 Start program in single-step mode\n"
    "break LineNum        Stop execution at LineNum and enter single-step mode\n"
    "cont [N]             Execute one or N statements in single-step mode\n"
    "! DosCmd             Execute command ('!' must be in first column)\n"
    "quit                 Exit interpreter\n"
    "\n"
    "where   []           indicates an optional parameter\n"
    "        String       is text in quotes\n"
    "        FileName     is a file name in quotes\n"
    "        LineNum      is an integer greater than 0\n"
    "        LineNumRange is a LineNum or LineNum1-LineNum2 or '%' for all\n"
    "                     (e.g. 110 or 10-120)\n"
    "\n";
