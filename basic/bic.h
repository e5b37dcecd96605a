// The interpreter context BIC: all interpreter state in one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "basic/channel.h"
#include "basic/symbol.h"
#include "basic/value.h"

struct TreeNode;   // parse trees
struct LineEntry;  // basic/line_entry.h
struct LineTable;  // basic/workspace.cpp

constexpr int BIC_NAME_SIZE = 256;       // program and edit file names, terminating zero included
constexpr int LOADSUB_SLOTS = 99;        // loadsub file names
constexpr int OPTION_FLAGS = 128;        // one per character code
constexpr int LINE_BUF_SIZE = 4096;      // the line being processed
constexpr int LINE_READ_SIZE = 4095;     // a read takes at most 4,094 characters and the zero
constexpr int LINE_TOO_LONG_POS = 4093;  // a byte here other than 0 or LF: the line was too long
constexpr int GOSUB_DEPTH = 120;
constexpr int FOR_DEPTH = 10;
constexpr int ERRM_SIZE = 4096;          // errm$: 4,095 characters and the zero
constexpr int32_t MAX_LINE_NUM = 2147483647;
constexpr int MAX_LOOP_DEPTH = 16;       // read-eval loops running at once: the session's and nested loads

// Input origins: typed at the prompt, the main program file; loadsub file k is k + 1.
constexpr int32_t ORIGIN_TYPED = -1;
constexpr int32_t ORIGIN_MAIN = 0;

// Provenance flags.
constexpr uint32_t PROV_NOT_PROGRAM = 1u;  // a command, immediate statement, shell escape or "#" line
constexpr uint32_t PROV_LOADSUB = 2u;      // a loadsub merged lines

// One active for loop.
struct ForFrame {
    uint32_t loopLine;     // the line after the for
    LineEntry *loopEntry;  // the entry of that line
    Symbol *var;           // the loop variable
    double limit;
    double step;
};

// Where the next DATA item is read.
struct DataCursor {
    int32_t dataLine;  // the line from which the search for the next DATA statement starts
    TreeNode *node;    // current list node of a DATA statement, or null
    int32_t taken;     // values taken from that node
    int32_t nodeLine;  // line of the DATA statement that holds node (editing that line resets the cursor)
};

struct BIC {
    // 1. Program file name (empty: none).
    char programFile[BIC_NAME_SIZE];
    // 2. Edit file name (empty until first used).
    char editFile[BIC_NAME_SIZE];
    // 3. Loadsub list: owned names, null in a free slot.
    char *loadsub[LOADSUB_SLOTS];
    // 4. Option flags, indexed by character code: 0 off, 1..9 on or trace level.
    uint8_t options[OPTION_FLAGS];
    // 5. State bytes.
    uint8_t interactive;    // standard input is a terminal (cleared while a file loads)
    uint8_t immediate;      // an immediate statement is executing
    uint8_t quitRequested;  // quit or exit: the read-eval loop ends before the next line
    uint8_t loopDepth;      // read-eval loops running (a load or an edit nests one more)
    // 6. Standard channels.
    Channel in;
    Channel out;
    Channel printer;
    Channel log;
    // 7. Input origin.
    int32_t fileIndex;  // ORIGIN_TYPED, ORIGIN_MAIN, or loadsub slot + 1
    int32_t inputLine;  // lines read from that source
    uint8_t programText; // the lines are a program's text read whole (load, loadsub, the edit, the command line's
                         // program), not the session's input
    // 8. Line buffer.
    char line[LINE_BUF_SIZE];
    // 9. Lexer state.
    char *lexPos;            // position in the line buffer
    uint8_t lineEchoed;
    uint8_t internLiterals;
    uint8_t firstToken;
    TreeNode *immediateTree; // the line's immediate statement, or null
    char literal[256];       // the string scanner's buffer while literals are not interned
    uint8_t lineAbandoned;   // the lexer ended the line after reporting it (ambiguous command)
    char *tokenStart;        // where the last token began in the line buffer
    // 10. Symbol table.
    Symbol *symbols[SYMBOL_CHAINS];
    // 11. Subroutine return stack and run position.
    int32_t gosubStack[GOSUB_DEPTH];
    int32_t gosubCount;      // entries on the gosub stack; 0 empty
    int32_t nextLineNum;
    int32_t stmtLine;        // line of the statement being executed; 0 none
    int32_t breakLine;
    LineEntry *nextLine;     // the entry that runs next
    void *jumpPoint;         // where a run-time error resumes (owned by the run loop)
    // 12. Value stack.
    Value stack[VALUE_STACK_CELLS];
    int32_t sp;              // cells on the stack; 0 empty
    // 13. for stack.
    ForFrame forStack[FOR_DEPTH];
    int32_t forCount;        // frames on the for stack; 0 empty
    // 14. Line table: the records in line order, each linked to the next, and their index by number.
    LineEntry *lineFirst;
    LineEntry *lineEnd;      // the closing record
    LineTable *lineTable;    // null before AllocFastTab and after FreeFastTab
    uint32_t stmtCount;      // statements executed in the current run
    int32_t lineCount;       // records, the closing one included
    int32_t lineCapacity;    // records the table has grown to: 128 at first, doubled when reached
    uint32_t errorFlag;      // the current line was rejected
    uint8_t errorsUnsaid;    // a program's text past too many errors: its lines' errors are not reported
    uint8_t stopped;
    uint8_t singleStep;
    uint8_t changed;
    int32_t lineOffset;      // added to line numbers read from a loadsub file
    uint32_t provenance;     // PROV_ flags
    // The line of a program's text that could not be stored (memory ran out, or its listing would be
    // too long even as written): the load stops there and is refused whole. 0: none.
    int32_t refusedLine;
    int64_t refusedListing;  // that line's listing length when it was too long; 0: memory ran out
    // 15. Error variables.
    char errm[ERRM_SIZE];
    int32_t errln;
    TreeNode *errHandler;    // on error target statement, or null
    int32_t errn;
    int32_t recoveryDepth;
    int32_t savedGosubCount; // stack positions recorded by on error
    int32_t savedForCount;
    // 16. DATA cursor.
    DataCursor data;
    // 17. Interned-string table: its chains double as the texts grow, so that a lookup stays short
    // however many distinct literals a program holds (null until the first text).
    InternEntry **interned;
    uint32_t internChains;
    uint32_t internCount;
    // 18. Temporaries.
    char stringTemp[STRING_TEMP_SIZE];
    int32_t stringTempPos;   // offset of the cursor in stringTemp
    double *doubleTemp;
    int32_t *intTemp;
    // 19. Print formats (null: the defaults).
    char *ofmti;
    char *ofmtr;
    // 20. Unit factors.
    double angleIn;          // applied to the argument of sin, cos, tan
    double angleOut;         // applied to the results of acs, asn, atn, atn2
    double angleToDeg;
    double lengthToLib;      // millimetres to the library's inches
    double lengthFromLib;
    // 21. Stop value: type T_NULL, T_REAL or T_STRING (an owned copy).
    Value stopValue;
};

// The one interpreter context, set by the console session.
extern BIC *bic;

// ---- read-eval loop and program loading ----

int ReadEvalLoop(FILE *stream, int32_t fileIndex, int prompt);
// The loop over a program's text read whole before (lines as a file read would give them, a CR
// before a LF already dropped), without a prompt. *stopped_at, when given, receives the text's line
// at which a second Ctrl-C stopped it (0: it was not stopped).
int ReadEvalText(const char *text, size_t size, int32_t fileIndex, int32_t *stopped_at = nullptr);
// The memory the read-eval loop holds back for the line after one that could not be parsed for want
// of memory; let go (for good) at the session's end, whose steps may need it. Less than the C library
// maps on its own (128 KiB): given back, it stays in the heap the next allocations come from.
constexpr size_t PARSE_RESERVE_BYTES = 96 * 1024;
void ReleaseParseReserve();
// Reads a program file whole, then feeds it through the read-eval loop as the main program (replacing
// the workspace) or a loadsub file (merged behind it): 1 when the loop counted no erroneous line, else
// 0. A file that cannot be read whole (a line longer than the loop reads or holding a NUL byte, a
// failed or stopped read) is refused, named with its line, and nothing changes; *refused, when given,
// says whether the workspace was left as it was; *stopped, whether a second Ctrl-C stopped the load
// part-way (the lines before the stop are stored).
int LoadProgram(const char *name, int loadsub, int verbose, bool *refused = nullptr, bool *stopped = nullptr);
// The loadsub slot of the name (its own, or a new one: *added, when given, says which); -1 after
// "Too many loadsub files" or "Out of memory".
int AddLoadsubFile(const char *name, bool *added = nullptr);
void FreeLoadsubFiles();
// The file whose lines come from the origin (the main program file or a loadsub file); "" when none.
const char *OriginFileName(int32_t fileIndex);
