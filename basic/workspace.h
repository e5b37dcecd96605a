// The program workspace: the line table, listing, saving, renumbering and the edit cycle.
#pragma once

#include <cstdint>
#include <cstdio>

struct LineEntry;
struct LineTable;
struct TreeNode;

// ---- line table ----
void AllocFastTab();
void FreeFastTab();
// The first line whose number is at least n; the closing record when none.
LineEntry *FindLine(int32_t n);
// Stores a line (takes the trees and the comment), replacing a line of the same number. A line whose
// listing would be longer than MAX_LISTING_LENGTH is refused; one read from a program's text (`written`:
// its statement as written, in the line buffer) is kept as that text instead, a line that stops a run.
void InsertLine(int32_t n, int32_t indent, TreeNode *label, TreeNode *statement, char *comment,
                const char *written = nullptr);
// Removes line n when it exists.
void DeleteLine(int32_t n);
// Removes the lines from..to, as many single deletions would; gives how many went.
int32_t DeleteLines(int32_t from, int32_t to);
// Closes the printer and log files and deletes every line.
void ClearWorkspace();
// Closes the printer and log files and clears the provenance flags, as a new program begins.
void CloseWorkspaceFiles();
// A new program (a load, an edit) is built apart: the workspace's lines are set aside while it is
// stored into a table of its own, which replaces them only once it is whole; else they come back
// as they were. Nothing of the three asks for memory but setting aside, which gives false when
// that memory cannot be had (nothing changed then).
struct ProgramAside {
    LineTable *table;
    LineEntry *first;
    LineEntry *closing;
    int32_t count;
    int32_t capacity;
};
bool SetProgramAside(ProgramAside *old);
// The new program stays: the lines set aside are freed.
void KeepNewProgram(ProgramAside *old);
// The new program goes: the lines set aside are the workspace again.
void PutProgramBack(ProgramAside *old);
// Takes out every line numbered from `from` on, asking for no memory and saying nothing: the lines a
// loadsub stored, all past the program's last line, when it cannot store them all.
void TakeBackLinesFrom(int32_t from);
// Lines in the workspace, the closing record not counted.
int32_t WorkspaceLines();
// The number of the last line; 0 when the workspace is empty.
int32_t LastLineNumber();
// Bumped by every change of the line table, so that cached line positions can be checked (in line:
// a goto, gosub and return ask each time).
extern uint32_t lineTableGeneration;
inline uint32_t LineTableGeneration()
{
    return lineTableGeneration;
}
void LineTableChanged();

// ---- listing and saving ----
// Prints the lines from..to; 0, or 1 after "Workspace empty." / "No lines in range.".
int ListLines(FILE *stream, int32_t from, int32_t to);
// Prints at most `most` of the lines from..to and flushes the stream: how many it printed, and in *next
// the number of the line after the last one printed (-1 when none of the range is left).
int32_t ListSomeLines(FILE *stream, int32_t from, int32_t to, int32_t most, int32_t *next);
void PrintLine(FILE *stream, const LineEntry *entry);
// The length of the line's listing without its line feed; -1 when it cannot be measured.
int64_t ListingLength(const LineEntry *entry);
// The longest listing a line may have: what the read-eval loop reads back as one line.
constexpr int64_t MAX_LISTING_LENGTH = 4093;
// Writes the workspace as its listing; 0 on success, 1 after an error report.
int SaveProgram(const char *name, int verbose);
void ResetLineOrigins();
// The numbers of count records from the given one on.
void DumpLineTable(const LineEntry *records, int32_t count);

// ---- editing ----
// The edit cycle through a temporary file. A null editor (or "notepad") means the user's editor:
// $VISUAL, else $EDITOR, else vi.
void EditProgram(const char *editor);
// Enters every line label as a LineNum symbol; 1 after a reported conflict, else 0.
int DefineLabels(int allowExisting);
// Renumbers the lines from..to in steps of 10 from start and rewrites the line references.
void Renumber(int32_t from, int32_t to, int32_t start);
// The new number of an old line number during a renumber (identity when not renumbered).
int32_t MapLine(int32_t n);

void SetChanged();
void ClearChanged();
