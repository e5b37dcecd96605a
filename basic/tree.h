// Parse trees: the TreeNode record, the OP table and the tree builders and accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

struct KeywordEntry;
struct TreeNode;

// Op codes: rows of the OP table. 0-127 interpreter ops, 128-201 instrument
// statements, 202-219 mode and option words.
enum : uint32_t {
    OP_SYNTAX = 0,
    OP_AND = 1,
    OP_ASSIGN = 2,
    OP_ASSIGN_TO = 3,
    OP_CONCAT = 4,
    OP_DATA = 5,
    OP_DATALIST = 6,
    OP_DECINT = 7,
    OP_DIM = 8,
    OP_DIMLIST = 9,
    OP_DIM0 = 10,
    OP_DIM1 = 11,
    OP_DIM2 = 12,
    OP_DIM_STRING = 13,
    OP_DIM_NUM = 14,
    OP_DIVIDE = 15,
    OP_DIV = 16,
    OP_EQ = 17,
    OP_END = 18,
    OP_ENTER = 19,
    OP_ENTERLINE = 20,
    OP_ERROR = 21,
    OP_ERROR_RETURN = 22,
    OP_FOR = 23,
    OP_FOR_INT = 24,
    OP_FN0 = 25,
    OP_FN1 = 26,
    OP_FN2 = 27,
    OP_FN3 = 28,
    OP_FN4 = 29,
    OP_FN5 = 30,
    OP_FN6 = 31,
    OP_FN7 = 32,
    OP_FN8 = 33,
    OP_FN9 = 34,
    OP_GE = 35,
    OP_GOSUB = 36,
    OP_GOTO = 37,
    OP_GT = 38,
    OP_HEXINT = 39,
    OP_IF = 40,
    OP_ELSE = 41,
    OP_ENDIF = 42,
    OP_INPUT = 43,
    OP_INPUT_PROMPT = 44,
    OP_INTID = 45,
    OP_KNOB = 46,
    OP_LABEL = 47,
    OP_LABELID = 48,
    OP_LE = 49,
    OP_LINELIST = 50,
    OP_LOGFILE_IS = 51,
    OP_LOOP = 52,
    OP_LT = 53,
    OP_MAT_ADD = 54,
    OP_MAT_ASSIGN = 55,
    OP_MAT_ENTER = 56,
    OP_MAT_FN = 57,
    OP_MAT_FN1 = 58,
    OP_MAT_FN2 = 59,
    OP_MAT_INPUT = 60,
    OP_MAT_INV = 61,
    OP_MAT_MULT = 62,
    OP_MAT_PRINT = 63,
    OP_MAT_READ = 64,
    OP_MAT_IDN = 65,
    OP_MAT_SC_ADD = 66,
    OP_MAT_SC_ASS = 67,
    OP_MAT_SC_MUL = 68,
    OP_MAT_SC_SUB = 69,
    OP_MAT_SUB = 70,
    OP_MAT_TRN = 71,
    OP_MAT_NEG = 72,
    OP_MAT_ZER = 73,
    OP_MINUS = 74,
    OP_MOD = 75,
    OP_TIMES = 76,
    OP_NE = 77,
    OP_NEXT = 78,
    OP_NOT = 79,
    OP_BLANK = 80,
    OP_NULL = 81,
    OP_OFF_ERROR = 82,
    OP_ON = 83,
    OP_ON_ERROR = 84,
    OP_OPTION = 85,
    OP_OR = 86,
    OP_OUTPUT = 87,
    OP_PAREN = 88,
    OP_PAUSE = 89,
    OP_PLUS = 90,
    OP_POWER = 91,
    OP_PRINT = 92,
    OP_PRINTER_IS = 93,
    OP_PRINTCMPCT = 94,
    OP_PRINTDFLT = 95,
    OP_PRINTNOCR = 96,
    OP_PRINT_OUTPUT = 97,
    OP_RANDOMIZE = 98,
    OP_READ = 99,
    OP_NUMBER = 100,
    OP_ID = 101,
    OP_REM = 102,
    OP_RESTORE = 103,
    OP_RETURN = 104,
    OP_STOP = 105,
    OP_STRING_ASS = 106,
    OP_STRING_EQ = 107,
    OP_STRING_GE = 108,
    OP_STRING_GT = 109,
    OP_STRING_NE = 110,
    OP_STRING_LE = 111,
    OP_STRING_LT = 112,
    OP_STRING = 113,
    OP_STRINGID = 114,
    OP_ELEM1 = 115,
    OP_ELEM2 = 116,
    OP_ELEM3 = 117,
    OP_SUBSTR = 118,
    OP_SUBSTR_N = 119,
    OP_SUBSTR_P = 120,
    OP_NEGATE = 121,
    OP_VARLIST = 122,
    OP_WAIT = 123,
    OP_DET = 124,
    OP_DOT = 125,
    OP_ERRL = 126,
    OP_SUM = 127,
    OP_ACQUIRE = 128,
    OP_CALFILE = 129,
    OP_CALVERT = 130,
    OP_CONFIG = 131,
    OP_CONFIG_LCA = 132,
    OP_CONNECT = 133,
    OP_CONVERT = 134,
    OP_COPY_DATA = 135,
    OP_COPY_FRAMES = 136,
    OP_CURSOR_CLEAR = 137,
    OP_CURSOR_LINE = 138,
    OP_CURSOR_SHAPE = 139,
    OP_DEL_INST_RAMP = 140,
    OP_FIT = 141,
    OP_GRAB_WORD = 142,
    OP_GRAB_EXPR = 143,
    OP_LCA = 144,
    OP_LIVE = 145,
    OP_LOAD_INST_RAMP = 146,
    OP_MAGVERT = 147,
    OP_MAP = 148,
    OP_MAP_RAM = 149,
    OP_PLOT = 150,
    OP_PLOTI = 151,
    OP_PTOV = 152,
    OP_PRINT_PMI_RAMPS = 153,
    OP_PRINT_RAMP = 154,
    OP_PRINT_RAMPS = 155,
    OP_PRINT_SWLI_RAMPS = 156,
    OP_REMOVE = 157,
    OP_RI = 158,
    OP_RI_LLC = 159,
    OP_RI_LLC_RANGE = 160,
    OP_RI_LLC_STATUS = 161,
    OP_RI_POWER = 162,
    OP_RI_RAMP_STATUS = 163,
    OP_RI_RAMP = 164,
    OP_RI_STATUS = 165,
    OP_RI_TURRET = 166,
    OP_READ_CAL = 167,
    OP_READ_RAMP = 168,
    OP_READB = 169,
    OP_READS = 170,
    OP_READL = 171,
    OP_READHW = 172,
    OP_REF = 173,
    OP_RESET_BOARD = 174,
    OP_RESET_INST = 175,
    OP_RESET_INST_LLC = 176,
    OP_RESET_INST_MOTION = 177,
    OP_RESET_INST_RAMP = 178,
    OP_RESET_INST_UART = 179,
    OP_RESET_MOTION = 180,
    OP_SELECT_RAMP = 181,
    OP_STATUS = 182,
    OP_SUBTRACT = 183,
    OP_TEST_DATA_RAM = 184,
    OP_TEST_CURSOR_RAM = 185,
    OP_TEST_FOCUS = 186,
    OP_WI = 187,
    OP_WI_LLC = 188,
    OP_WI_RAMP = 189,
    OP_WI_RAMP_OFFSET = 190,
    OP_WI_STATUS = 191,
    OP_WI_TURRET = 192,
    OP_WINDOW = 193,
    OP_WRITE_CAL = 194,
    OP_WRITE_DATA = 195,
    OP_WRITE_GRAB = 196,
    OP_WRITE_RAMP = 197,
    OP_WRITEB = 198,
    OP_WRITES = 199,
    OP_WRITEL = 200,
    OP_WRITEHW = 201,
    OP_ALL = 202,
    OP_AUTO = 203,
    OP_AUTO_HI = 204,
    OP_BEST = 205,
    OP_BRIGHT = 206,
    OP_CIRC = 207,
    OP_CONN = 208,
    OP_CONN_XR = 209,
    OP_DARK = 210,
    OP_DEFAULT = 211,
    OP_DISC = 212,
    OP_MAN = 213,
    OP_MAX = 214,
    OP_MIN = 215,
    OP_OFF = 216,
    OP_PMI = 217,
    OP_RECT = 218,
    OP_SWLI = 219,
};

constexpr uint32_t OpCount = 220;
constexpr int TREE_MAX_ARGS = 11;

// One argument slot of a tree node; what it holds is given by the op's print format.
union TreeArg {
    TreeNode *tree;
    char *text;  // interned
    const KeywordEntry *func;
    int32_t integer;  // also op codes
    double number;
    int64_t raw;
};

struct TreeNode {
    uint8_t count;  // arguments in use, 0 to 11
    uint32_t op;    // row of the OP table
    uint32_t type;  // TYPE code of the value; 0 = not yet known
    uint32_t noted; // 1 + its place among the nodes of the line being parsed (below); 0 when not
    TreeArg args[TREE_MAX_ARGS];
};

struct OpRow {
    const char *name;
    int32_t arity;  // informational
    const char *format;  // print format: printing and freeing walk it
};

extern const OpRow OpTable[OpCount];

// Argument makers for Tree.
inline TreeArg ArgTree(TreeNode *t) { TreeArg a; a.raw = 0; a.tree = t; return a; }
inline TreeArg ArgText(char *s) { TreeArg a; a.raw = 0; a.text = s; return a; }
inline TreeArg ArgFunc(const KeywordEntry *k) { TreeArg a; a.raw = 0; a.func = k; return a; }
inline TreeArg ArgInt(int32_t i) { TreeArg a; a.raw = 0; a.integer = i; return a; }
inline TreeArg ArgNum(double d) { TreeArg a; a.raw = 0; a.number = d; return a; }
inline TreeArg ArgNone() { TreeArg a; a.raw = 0; return a; }

// A new node with the op and the arguments in order; its type is 0.
TreeNode *Tree(uint32_t op, std::initializer_list<TreeArg> args);
// The same with a type.
TreeNode *TypedTree(uint32_t op, uint32_t type, std::initializer_list<TreeArg> args);
// The statement of a line kept as its text (from `text` to the line feed, a carriage return before it
// dropped): listed as it stands, and a run stops at it, saying why it was kept.
enum KeptWhy : int32_t {
    KEPT_SYNTAX = 0,      // the line does not parse
    KEPT_LISTING = 1,     // its statement would list longer than a line the console reads
};
TreeNode *KeptText(const char *text, KeptWhy why);
// The kind of each argument of a node, in order, as its op's print format names it ('t' and 'o' a
// subtree, 's' and 'q' an interned text, any other letter a plain value), up to an absent optional
// part; returns how many. A node whose op is outside the table has none.
int TreeArgKinds(const TreeNode *node, char kinds[TREE_MAX_ARGS]);
inline bool ArgIsTree(char kind) { return kind == 't' || kind == 'o'; }
// Frees a tree and everything its print format says it owns (subtrees, interned texts).
void FreeTree(TreeNode *node);

// ---- the nodes of a line being parsed ----
// A parse may be abandoned part-way by an exception (memory that runs out): the nodes it made that no
// line or statement holds yet, only the parser's own stack, would be lost. While a parse is open every
// node made is noted, and a node freed is struck off; the parse that ends hands the nodes still noted
// to what holds them, the one abandoned frees them. A command the line runs (a load, a run) makes
// nodes of its own, for lines and statements that outlive the parse: noting pauses meanwhile.
struct ParseNodes {
    size_t outerMark;   // where the outer parse's notes begin (put back at the end)
    bool wasNoting;     // whether the outer parse was noting
};
ParseNodes OpenParseNodes();
// The parse ended: its nodes belong to what holds them now.
void KeepParseNodes(const ParseNodes &open);
// The parse was abandoned: its nodes still noted are freed, each alone (its subtrees are noted too).
void FreeParseNodes(const ParseNodes &open);
// A line stored, or a statement kept to run: the open parse's nodes so far are held.
void HoldParseNodes();
// Noting pauses while a command of the line runs; gives what Resume must put back.
bool PauseParseNodes();
void ResumeParseNodes(bool noting);
// For the node makers and FreeTree: notes a new node while a parse is open (throws std::bad_alloc,
// the node freed, when the note itself cannot be had); strikes a freed one off.
void NoteParseNode(TreeNode *node);
void StrikeParseNode(TreeNode *node);
// Prints a tree as source text.
void PrintTree(FILE *stream, const TreeNode *node);
// The text of a numeric constant as listed: the shortest form that reads back to the same double.
void FormatNumber(char *buf, size_t size, double value);

// The OP table's name; at or above OpCount the name of the keyword row with that id.
const char *OpName(uint32_t code);
// Name for messages: a variable's name, an array element's array name, else OpName.
const char *TreeName(const TreeNode *node);
// MAT op of a binary operator, or OP_NULL after "Wrong operator for matrices.".
uint32_t MatOp(uint32_t op);
// MAT op of a scalar-and-matrix operator, or OP_NULL after "Wrong operator between scalar and matrix.".
uint32_t ScalarMatOp(uint32_t op);
// String form of an assignment or comparison op.
uint32_t StringOp(uint32_t op);
// The hook behind the dumptree command: prints nothing.
void DumpTree(int32_t from, int32_t to);
