// A stored program line: one record of the workspace's line table.
#pragma once

#include <cstdint>

struct TreeNode;

struct LineEntry {
    int32_t fileIndex;   // -1 typed, 0 the main program file, k + 1 loadsub file k
    int32_t sourceLine;  // line number within that source
    int32_t lineNumber;  // the BASIC line number
    int32_t indent;      // indentation column of the statement
    TreeNode *label;     // <label> tree, or null
    TreeNode *statement; // statement tree, or null
    char *comment;       // interned comment text, or null
    LineEntry *prev;     // the line before, null for the first
    LineEntry *next;     // the line after (the closing record after the last), null for the closing record
};
