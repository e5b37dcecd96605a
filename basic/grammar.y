// The BASIC grammar: parses one line, builds its trees, stores numbered lines and runs commands.
%code requires {
#include <cstdint>

#include "basic/lexer_value.h"

// Per-parse state: the parser keeps nothing between calls, so that a command of a line
// (run, load, edit) may start a nested read-eval loop that parses lines of its own.
struct ParseState {
    bool rejected;      // a check failed: the line is neither stored nor run
    bool outOfMemory;   // the parser's stack could not grow
};

// Where a symbol stands in the line buffer: the columns are offsets of its first character
// and past its last; the parse is one line, so the line fields stay 1.
struct ParseLocation {
    int first_line;
    int first_column;
    int last_line;
    int last_column;
};

#define YYSTYPE_IS_TRIVIAL 1
#define YYLTYPE_IS_TRIVIAL 1
#define BASIC_YYLTYPE_IS_TRIVIAL 1
#define BASIC_YYSTYPE_IS_TRIVIAL 1
}

%code provides {
// Parses the line in the line buffer (the lexer must have been reset): 0 accepted,
// 1 abandoned, 2 parser stack overflow.
int yyparse();
}

%code {
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/compile_error.h"
#include "basic/held_write.h"
#include "basic/keywords.h"
#include "basic/lexer.h"
#include "basic/line_entry.h"
#include "basic/commands.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/typecheck.h"
#include "basic/workspace.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

// The parser's stack grows through here, so that a growth refused for want of memory is told apart
// from a line nested too deep: such a line is refused as out of memory, once the parser has let go of
// what it held.
static bool g_stack_refused = false;
static void *parser_stack_alloc(size_t size)
{
    void *block = malloc(size);
    if (block == nullptr)
        g_stack_refused = true;
    return block;
}
#define YYMALLOC parser_stack_alloc
#define YYFREE free

static int basic_yylex(ParseValue *value, ParseLocation *location)
{
    int token = Lex(value);
    location->first_line = location->last_line = 1;
    location->first_column = static_cast<int>(bic->tokenStart - bic->line);
    location->last_column = LexColumn();
    return token;
}

static void basic_yyerror(ParseLocation *, ParseState *ps, const char *message)
{
    // The skeleton reports a full stack as "memory exhausted"; every other report is a syntax error.
    const bool exhausted = strstr(message, "exhausted") != nullptr;
    if (exhausted && g_stack_refused) {
        ps->outOfMemory = true;   // said by the read-eval loop as every refusal of a line's memory
        return;
    }
    if (bic->lineAbandoned)  // already reported by the lexer
        return;
    CaretError(LexColumn(), exhausted ? "parser stack overflow" : "parse error");
}

namespace {

constexpr int32_t kMaxLineNum = 2147483647;
constexpr int32_t kTooBigLineNum = 10000000;
constexpr int kMaxStringLength = 4095;
constexpr double kMaxRepeat = 2147483647.0;  // a data repeat count must fit its 32-bit slot

void reject(ParseState *ps)
{
    ps->rejected = true;
    bic->errorFlag = 1;
}

void release(char *text)
{
    if (text != nullptr)
        FreeString(text);
}

// Releases the text a look-ahead token holds when the parser drops it.
void release_token(int token, ParseValue *value)
{
    switch (token) {
    case TK_ID: case TK_INTID: case TK_STRID: case TK_LABEL: case TK_STRING:
        release(value->text);
        break;
    default:
        break;
    }
}

// A line number as typed: integral, shifted by the loadsub offset, below the largest.
int32_t check_line_number(double value)
{
    if (value != std::floor(value)) {
        CompileError("You must use integer line numbers.");
        value = std::trunc(value);
    }
    double n = value + bic->lineOffset;
    if (n >= kMaxLineNum) {
        CompileError("Line number %d too big.", n >= 2147483647.0 ? kMaxLineNum : static_cast<int>(n));
        return kTooBigLineNum;
    }
    return static_cast<int32_t>(n);
}

// The number a tab-led line gets: past the last line (and the loadsub offset), on a multiple of 10.
int32_t auto_line_number()
{
    int64_t last = LastLineNumber();
    if (last < bic->lineOffset)
        last = bic->lineOffset;
    int64_t n = last / 10 * 10 + 10;
    return n >= kMaxLineNum ? kTooBigLineNum : static_cast<int32_t>(n);
}

char *intern_comment(const char *start)
{
    std::string text(start);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (bic->options[static_cast<unsigned char>('B')])
        HeldTrace("'%s'\n", text.c_str());
    return InternString(text.c_str());
}

// A comment after a statement keeps the blanks before its "!".
char *statement_comment(const char *bang)
{
    const char *start = bang;
    while (start > bic->line && (start[-1] == ' ' || start[-1] == '\t'))
        --start;
    SkipRestOfLine();
    return intern_comment(start);
}

// A comment after a label starts right after the ":" (the blank that the listing puts
// behind a label is not taken twice); otherwise at the "!".
char *label_comment(const char *bang)
{
    const char *start = bang;
    while (start > bic->line && (start[-1] == ' ' || start[-1] == '\t'))
        --start;
    if (start > bic->line && start[-1] == ':') {
        if (*start == ' ')
            ++start;
    } else {
        start = bang;
    }
    SkipRestOfLine();
    return intern_comment(start);
}

// The statement of a line that does not parse, kept to be listed and reported when run: its text
// from `start`, or after the line number when `start` is not in the line.
TreeNode *kept_statement(int32_t start)
{
    const char *line_end = bic->line + strcspn(bic->line, "\n");
    const char *text = bic->line + start;
    if (start < 0 || text > line_end)
        text = SkipLineNumber(bic->line);
    return KeptText(text, KEPT_SYNTAX);
}

// The statement of a line that does not parse: its text after the line number (and label).
// The lexer goes to the line feed.
TreeNode *syntax_statement(int32_t start)
{
    // The statement that failed starts where the parser gave up the symbols before the error:
    // after the line number and label, or after the "then" or "else" of its branch.
    TreeNode *kept = kept_statement(start);
    char *lf = strchr(bic->line, '\n');
    bic->lexPos = lf != nullptr ? lf : bic->line + strlen(bic->line);
    return kept;
}

// Appends a list node; the link to the next node is the node's last argument.
void append(ParseValue &list, TreeNode *node)
{
    if (list.list.first == nullptr) {
        list.list.first = node;
    } else {
        TreeNode *last = list.list.last;
        last->args[last->count - 1].tree = node;
    }
    list.list.last = node;
}

ParseValue new_list(TreeNode *node)
{
    ParseValue v;
    v.list.first = node;
    v.list.last = node;
    return v;
}

// The line buffer and the lexer state around a command: a command may run a program
// or a nested read-eval loop that uses them for lines of its own.
struct SavedLine {
    char line[LINE_BUF_SIZE];
    ptrdiff_t pos;
    uint8_t firstToken;
    uint8_t internLiterals;
    uint8_t lineEchoed;
};

void save_line(SavedLine *s)
{
    memcpy(s->line, bic->line, sizeof s->line);
    s->pos = bic->lexPos - bic->line;
    s->firstToken = bic->firstToken;
    s->internLiterals = bic->internLiterals;
    s->lineEchoed = bic->lineEchoed;
}

void restore_line(const SavedLine *s)
{
    memcpy(bic->line, s->line, sizeof s->line);
    bic->lexPos = bic->line + s->pos;
    bic->firstToken = s->firstToken;
    bic->internLiterals = s->internLiterals;
    bic->lineEchoed = s->lineEchoed;
}

// The repeat count of a data item (checked to fit before).
int32_t repeat_count(double n)
{
    return static_cast<int32_t>(std::trunc(n));
}

struct LineGuard {
    std::unique_ptr<SavedLine> saved{new SavedLine};
    bool noting = PauseParseNodes();   // what the command makes is not the line's own
    LineGuard() { save_line(saved.get()); }
    ~LineGuard()
    {
        ResumeParseNodes(noting);
        restore_line(saved.get());
    }
    LineGuard(const LineGuard &) = delete;
    LineGuard &operator=(const LineGuard &) = delete;
};

bool invalid_if_object(const TreeNode *t)
{
    return t != nullptr && (t->op == OP_DATA || t->op == OP_DIM || t->op == OP_FOR || t->op == OP_FOR_INT ||
                            t->op == OP_NEXT);
}

TreeNode *call_tree(const KeywordEntry *f, std::initializer_list<TreeNode *> args)
{
    TreeNode *t = Tree(OP_FN0 + static_cast<uint32_t>(args.size()), {ArgFunc(f)});
    int i = 1;
    for (TreeNode *a : args)
        t->args[i++].tree = a;
    t->count = static_cast<uint8_t>(args.size() + 1);
    return t;
}

}  // namespace

// Runs an immediate command with the line saved around it (also when it raises an error).
#define COMMAND(call)          \
    do {                       \
        LineGuard guard_;      \
        call;                  \
    } while (0)

// Type-checks a new tree; a failure frees it, rejects the line and enters error recovery.
#define CHECKED(target, tree)                  \
    do {                                       \
        TreeNode *t_ = (tree);                 \
        if (TypeCheck(t_) == nullptr) {        \
            FreeTree(t_);                      \
            reject(ps);                        \
            YYERROR;                           \
        }                                      \
        target = t_;                           \
    } while (0)

// Drops the look-ahead token: the lexer has been moved.
#define DROP_LOOKAHEAD()                         \
    do {                                         \
        if (yychar != TK_BASIC_YYEMPTY && yychar != TK_YYEOF) \
            release_token(yychar, &yylval);      \
        yyclearin;                               \
    } while (0)
}

%define api.pure full
%define api.prefix {basic_yy}
%define api.value.type {ParseValue}
%define api.location.type {ParseLocation}
%locations
%define api.token.prefix {TK_}
%parse-param {ParseState *ps}
%expect 2

%token <number> NUMBER
%token <integer> HEXNUM
%token <bang> BANG
%token <text> ID INTID LABEL STRING STRID
%token TABLINE
%token <keyword> ADDOP POWOP LOGOP MULOP RELOP FUNC
%token UNARY

/* Commands. */
%token BREAK CONTINUE DUMPTREE EDIT HELP IN LIST LOADSUB OPTION QUIT RENUM SAVE SCRATCH
/* Keywords. */
%token ACQUIRE ALL ASSIGN AUTO AUTO_HI BEST BRIGHT CALFILE CALVERT CIRC CLEAR CONFIG CONN CONNECT
%token CONN_XR CONVERT COPY CURSOR DARK DATA DEFAULT DEL DET DIM DISC DOT DUMP ELSE END ENDIF ENTER
%token ENTERLINE ERRL ERROR FIT FOR GOSUB GOTO GRAB IDN IF INPUT INST INV IS KNOB LCA LET LIVE LLC
%token LOAD LOGFILE LOOP MAGVERT MAN MAP MAT MAXREAL MORE MOTION NEXT NO NOT OFF OFFSET ON OUTPUT
%token PAUSE PMI POWER PRINT PRINTER PTOV RAM RAMP RAMPS RANDOMIZE RANGE READ READB READL READS RECT
%token REM REMOVE RESET RESTORE RETURN RI RUN SELECT STATUS STEP STOP SUBTRACT SUM SWLI TEST THEN TO
%token TRN TURRET WAIT WI WINDOW WRITE WRITEB WRITEL WRITES YES ZER

%left LOGOP
%nonassoc RELOP '='
%left ADDOP
%left MULOP
%precedence UNARY
%right POWOP

%type <tree> stmt simple_stmt dim_stmt dim_item dim_decl dim_name let_stmt mat_stmt if_stmt if_branch
%type <tree> for_stmt print_stmt print_head print_item mat_print_item input_stmt data_stmt data_item
%type <tree> constant lvalue variable expr func_call reset_stmt hw_stmt hw_operand cursor_stmt
%type <tree> operand_opt board_opt operand inst_stmt llc_mode ramp_arg acq_stmt proc_stmt file_stmt
%type <tree> ramp_stmt expr_opt label_opt line_ref
%type <list> line_ref_list dim_list print_list mat_print_list var_list mat_var_list data_list
%type <pair> point extent
%type <range> line_range
%type <integer> line_number line_head hw_read_op hw_write_op cursor_shape
%type <text> file_opt file_name line_tail stmt_end

%destructor { FreeTree($$); } <tree>
%destructor { FreeTree($$.first); } <list>
%destructor { FreeTree($$.x); FreeTree($$.y); } <pair>
%destructor { release($$); } <text>

%start line

%%

line
    : line_end
        { COMMAND(CmdEmptyLine()); }
    | error line_end
        { yyerrok; }
    | BREAK line_ref line_end
        { COMMAND(CmdBreak($2)); FreeTree($2); }
    | CONTINUE line_end
        { COMMAND(CmdContinue(0, 0.0)); }
    | CONTINUE NUMBER line_end
        { COMMAND(CmdContinue(1, $2)); }
    | del_cmd
    | dumptree_cmd
    | EDIT line_end
        { COMMAND(CmdEdit()); }
    | HELP line_end
        { COMMAND(CmdHelp()); }
    | list_cmd
    | load_cmd
    | QUIT line_end
        { CmdQuit(); }   /* reads no line and takes no memory: the user can leave when memory is full */
    | renum_cmd
    | RUN line_end
        { COMMAND(CmdRun()); }
    | RUN LOOP NUMBER line_end
        { COMMAND(CmdRunLoop($3)); }
    | save_cmd
    | SCRATCH line_end
        { COMMAND(CmdScratch()); }
    | STEP line_end
        { COMMAND(CmdStep()); }
    | simple_stmt line_end
        {
            // A line with a reported error or a failed check is not run.
            if (ps->rejected || $1 == nullptr || yynerrs > 0) {
                FreeTree($1);
                bic->errorFlag = 1;
                YYERROR;
            }
            bic->provenance |= PROV_NOT_PROGRAM;
            bic->immediateTree = $1;
            HoldParseNodes();
        }
    | line_head label_opt line_tail
        {
            if (ps->rejected) {
                FreeTree($2);
                release($3);
                bic->errorFlag = 1;
                YYERROR;
            }
            if ($2 == nullptr && $3 == nullptr)
                DeleteLine($1);
            else
                InsertLine($1, StatementIndent(), $2, nullptr, $3);
        }
    | line_head label_opt stmt stmt_end
        {
            if ((ps->rejected || $3 == nullptr) && bic->errorsUnsaid) {
                // Past a program's too many errors a refused line is not reported: it is kept as it
                // is written, as a line that does not parse, so that none is left out unsaid.
                if ($3 == nullptr || $3->op != OP_SYNTAX) {
                    FreeTree($3);
                    $3 = nullptr;
                    $3 = kept_statement(@3.first_column);
                }
                bic->errorFlag = 1;
            } else if (ps->rejected || $3 == nullptr) {
                FreeTree($2);
                FreeTree($3);
                release($4);
                bic->errorFlag = 1;
                YYERROR;
            }
            if ($3->op == OP_SYNTAX) {
                release($4);
                InsertLine($1, StatementIndent(), $2, $3, nullptr);
            } else {
                // A program's line whose statement would list too long is kept as it is written.
                const char *written = bic->programText ? bic->line + @3.first_column : nullptr;
                InsertLine($1, StatementIndent(), $2, $3, $4, written);
            }
        }
    | help_cmd
    ;

line_end
    : '\n'
    ;

line_tail
    : BANG
        { $$ = label_comment($1); }
    | REM
        {
            const char *start = bic->line + @1.first_column;  // the word rem itself
            SkipRestOfLine();
            $$ = intern_comment(start);
        }
    | '\n'
        { $$ = nullptr; }
    ;

stmt_end
    : BANG
        { $$ = statement_comment($1); }
    | '\n'
        { $$ = nullptr; }
    ;

label_opt
    : %empty
        { $$ = nullptr; }
    | LABEL
        { $$ = Tree(OP_LABEL, {ArgText($1)}); }
    ;

load_cmd
    : LOAD file_opt line_end
        { COMMAND(CmdLoad($2)); release($2); }
    | LOADSUB file_name line_end
        { COMMAND(CmdLoadsub($2)); release($2); }
    ;

save_cmd
    : SAVE file_opt line_end
        { COMMAND(CmdSave($2)); release($2); }
    ;

file_opt
    : %empty
        { $$ = nullptr; }
    | file_name
    ;

file_name
    : STRING
        {
            char message[256];
            if (CheckFileName($1, message) != 0) {
                CompileError("%s", message);
                release($1);
                reject(ps);
                YYERROR;
            }
            $$ = $1;
        }
    ;

del_cmd
    : DEL line_range line_end
        { COMMAND(CmdDel($2.from, $2.to)); }
    ;

line_range
    : line_number
        { $$.from = $1; $$.to = $1; }
    | line_number ADDOP line_number
        { $$.from = $1; $$.to = $3; }
    | '%'
        { $$.from = 0; $$.to = kMaxLineNum; }
    ;

renum_cmd
    : RENUM line_end
        { COMMAND(CmdRenum(1, kMaxLineNum, 10)); }
    | RENUM line_number line_end
        { COMMAND(CmdRenum(1, kMaxLineNum, $2)); }
    | RENUM IN line_range line_end
        { COMMAND(CmdRenum($3.from, $3.to, 10)); }
    | RENUM line_number IN line_range line_end
        { COMMAND(CmdRenum($4.from, $4.to, $2)); }
    ;

line_head
    : TABLINE
        { $$ = auto_line_number(); bic->provenance |= PROV_NOT_PROGRAM; }
    | line_number
    ;

line_number
    : NUMBER
        { $$ = check_line_number($1); }
    ;

line_ref
    : NUMBER
        { $$ = TypedTree(OP_DECINT, T_LINENUM, {ArgInt(check_line_number($1))}); }
    | ID
        { $$ = TypedTree(OP_LABELID, T_LINENUM, {ArgText($1)}); }
    ;

line_ref_list
    : line_ref
        { $$ = new_list(Tree(OP_LINELIST, {ArgTree($1), ArgNone()})).list; }
    | line_ref_list ',' line_ref
        { ParseValue v; v.list = $1; append(v, Tree(OP_LINELIST, {ArgTree($3), ArgNone()})); $$ = v.list; }
    ;

list_cmd
    : LIST line_range line_end
        { COMMAND(CmdList(0, $2.from, $2.to)); }
    | LIST line_end
        { COMMAND(CmdList(1, 1, kMaxLineNum)); }
    ;

dumptree_cmd
    : DUMPTREE line_range line_end
        { COMMAND(CmdDumptree($2.from, $2.to)); }
    | DUMPTREE line_end
        { COMMAND(CmdDumptree(1, kMaxLineNum)); }
    ;

stmt
    : simple_stmt
    | error
        {
            $$ = syntax_statement(@1.first_column);
            DROP_LOOKAHEAD();
        }
    ;

simple_stmt
    : ASSIGN '@' ID TO expr STRING
        { $$ = Tree(OP_ASSIGN_TO, {ArgText($3), ArgTree($5), ArgText($6)}); }
    | ASSIGN '@' ID TO expr
        { $$ = Tree(OP_ASSIGN_TO, {ArgText($3), ArgTree($5), ArgNone()}); }
    | data_stmt
    | dim_stmt
    | END
        { $$ = Tree(OP_END, {}); }
    | ERROR RETURN
        { $$ = Tree(OP_ERROR_RETURN, {}); }
    | ERROR expr
        { $$ = Tree(OP_ERROR, {ArgTree($2)}); }
    | for_stmt
    | func_call
        {
            const KeywordEntry *f = $1->args[0].func;
            if (f->resultType != 0) {
                CompileError("Function %s return value is ignored.", f->name);
                FreeTree($1);
                reject(ps);
                $$ = nullptr;
            } else {
                $$ = $1;
            }
        }
    | GOSUB line_ref
        { $$ = Tree(OP_GOSUB, {ArgTree($2)}); }
    | GOTO line_ref
        { $$ = Tree(OP_GOTO, {ArgTree($2)}); }
    | if_stmt
    | input_stmt
    | let_stmt
    | LOGFILE IS expr
        { $$ = Tree(OP_LOGFILE_IS, {ArgTree($3)}); }
    | ELSE
        { $$ = Tree(OP_ELSE, {}); }
    | ENDIF
        { $$ = Tree(OP_ENDIF, {}); }
    | mat_stmt
    | NEXT ID
        { $$ = Tree(OP_NEXT, {ArgText($2)}); }
    | NEXT INTID
        { $$ = Tree(OP_NEXT, {ArgText($2)}); }
    | OFF ERROR
        { $$ = Tree(OP_OFF_ERROR, {}); }
    | ON expr GOTO line_ref_list
        { $$ = Tree(OP_ON, {ArgTree($2), ArgInt(OP_GOTO), ArgTree($4.first)}); }
    | ON expr GOSUB line_ref_list
        { $$ = Tree(OP_ON, {ArgTree($2), ArgInt(OP_GOSUB), ArgTree($4.first)}); }
    | ON ERROR GOSUB line_ref
        { $$ = Tree(OP_ON_ERROR, {ArgTree(Tree(OP_GOSUB, {ArgTree($4)}))}); }
    | ON ERROR GOTO line_ref
        { $$ = Tree(OP_ON_ERROR, {ArgTree(Tree(OP_GOTO, {ArgTree($4)}))}); }
    | OPTION STRING
        { $$ = Tree(OP_OPTION, {ArgText($2)}); }
    | PAUSE
        { $$ = Tree(OP_PAUSE, {}); }
    | print_stmt
    | RANDOMIZE
        { $$ = Tree(OP_RANDOMIZE, {ArgNone()}); }
    | RANDOMIZE expr
        { $$ = Tree(OP_RANDOMIZE, {ArgTree($2)}); }
    | RESTORE
        { $$ = Tree(OP_RESTORE, {}); }
    | RETURN
        { $$ = Tree(OP_RETURN, {}); }
    | STOP
        { $$ = Tree(OP_STOP, {ArgNone()}); }
    | STOP expr
        { $$ = Tree(OP_STOP, {ArgTree($2)}); }
    | WAIT expr
        { $$ = Tree(OP_WAIT, {ArgTree($2)}); }
    | reset_stmt
    | hw_stmt
    | cursor_stmt
    | inst_stmt
    | proc_stmt
    | acq_stmt
    | file_stmt
    | ramp_stmt
    ;

dim_stmt
    : DIM dim_list
        { $$ = Tree(OP_DIM, {ArgTree($2.first)}); }
    ;

dim_list
    : dim_item
        { $$ = new_list(Tree(OP_DIMLIST, {ArgTree($1), ArgNone()})).list; }
    | dim_list ',' dim_item
        { ParseValue v; v.list = $1; append(v, Tree(OP_DIMLIST, {ArgTree($3), ArgNone()})); $$ = v.list; }
    ;

dim_item
    : dim_decl
    | dim_decl '[' NUMBER ']'
        {
            const char *message = nullptr;
            if ($1->args[0].tree->op != OP_DIM_STRING)
                message = "String length only allowed for strings.";
            else if ($3 != std::floor($3))
                message = "Length of string should be integer.";
            else if ($3 > kMaxStringLength)
                message = "String length greater than maximum of %d.";
            else if ($3 < 1)
                message = "String length must be positive.";
            if (message != nullptr) {
                CaretError(LexColumn(), message, kMaxStringLength);
                FreeTree($1);
                reject(ps);
                YYERROR;
            }
            $1->args[$1->count - 1].integer = static_cast<int32_t>($3);
            $$ = $1;
        }
    ;

dim_decl
    : dim_name '(' expr ')'
        { $$ = Tree(OP_DIM1, {ArgTree($1), ArgTree($3), ArgInt(0)}); }
    | dim_name '(' expr ',' expr ')'
        { $$ = Tree(OP_DIM2, {ArgTree($1), ArgTree($3), ArgTree($5), ArgInt(0)}); }
    | dim_name
        {
            if ($1->op == OP_DIM_NUM) {
                CaretError(LexColumn(), "Dimensions missing.");
                FreeTree($1);
                reject(ps);
                YYERROR;
            }
            $$ = Tree(OP_DIM0, {ArgTree($1), ArgInt(0)});
        }
    ;

dim_name
    : ID
        { $$ = TypedTree(OP_DIM_NUM, T_REAL, {ArgText($1)}); }
    | STRID
        { $$ = TypedTree(OP_DIM_STRING, T_STRING, {ArgText($1)}); }
    | INTID
        { $$ = TypedTree(OP_DIM_NUM, T_INTEGER, {ArgText($1)}); }
    ;

let_stmt
    : LET lvalue '=' expr
        { CHECKED($$, Tree(OP_ASSIGN, {ArgTree($2), ArgTree($4)})); }
    | lvalue '=' expr
        { CHECKED($$, Tree(OP_ASSIGN, {ArgTree($1), ArgTree($3)})); }
    ;

mat_stmt
    : MAT ID '=' ID
        { $$ = Tree(OP_MAT_ASSIGN, {ArgText($2), ArgText($4)}); }
    | MAT ID '=' ID ADDOP ID
        { $$ = Tree($5->id == OP_PLUS ? OP_MAT_ADD : OP_MAT_SUB, {ArgText($2), ArgText($4), ArgText($6)}); }
    | MAT ID '=' ID MULOP ID
        {
            uint32_t op = MatOp(static_cast<uint32_t>($5->id));
            if (op == OP_NULL) {
                release($2); release($4); release($6);
                reject(ps);
                YYERROR;
            }
            $$ = Tree(op, {ArgText($2), ArgText($4), ArgText($6)});
        }
    | MAT ID '=' '(' expr ')'
        { $$ = Tree(OP_MAT_SC_ASS, {ArgText($2), ArgTree($5)}); }
    | MAT ID '=' '(' expr ')' ADDOP ID
        { $$ = Tree($7->id == OP_PLUS ? OP_MAT_SC_ADD : OP_MAT_SC_SUB, {ArgText($2), ArgTree($5), ArgText($8)}); }
    | MAT ID '=' '(' expr ')' MULOP ID
        {
            uint32_t op = ScalarMatOp(static_cast<uint32_t>($7->id));
            if (op == OP_NULL) {
                release($2); FreeTree($5); release($8);
                reject(ps);
                YYERROR;
            }
            $$ = Tree(op, {ArgText($2), ArgTree($5), ArgText($8)});
        }
    | MAT ID '=' FUNC
        { CHECKED($$, Tree(OP_MAT_FN, {ArgText($2), ArgFunc($4)})); }
    | MAT ID '=' FUNC '(' ID ')'
        { CHECKED($$, Tree(OP_MAT_FN1, {ArgText($2), ArgFunc($4), ArgText($6)})); }
    | MAT ID '=' ADDOP ID
        {
            if ($4->id == OP_MINUS)
                $$ = Tree(OP_MAT_NEG, {ArgText($2), ArgText($5)});
            else
                $$ = Tree(OP_MAT_ASSIGN, {ArgText($2), ArgText($5)});
        }
    | MAT ID '=' IDN
        { $$ = Tree(OP_MAT_IDN, {ArgText($2)}); }
    | MAT ID '=' ZER
        { $$ = Tree(OP_MAT_ZER, {ArgText($2)}); }
    | MAT ID '=' INV '(' ID ')'
        { $$ = Tree(OP_MAT_INV, {ArgText($2), ArgText($6)}); }
    | MAT ID '=' TRN '(' ID ')'
        { $$ = Tree(OP_MAT_TRN, {ArgText($2), ArgText($6)}); }
    ;

if_stmt
    : IF expr THEN if_branch ELSE if_branch
        { CHECKED($$, Tree(OP_IF, {ArgTree($2), ArgTree($4), ArgTree($6)})); }
    | IF expr THEN if_branch
        { CHECKED($$, Tree(OP_IF, {ArgTree($2), ArgTree($4), ArgNone()})); }
    | IF expr THEN
        { CHECKED($$, Tree(OP_IF, {ArgTree($2), ArgNone(), ArgNone()})); }
    | IF expr GOTO line_ref
        { CHECKED($$, Tree(OP_IF, {ArgTree($2), ArgTree(Tree(OP_GOTO, {ArgTree($4)})), ArgNone()})); }
    ;

if_branch
    : line_ref
        { $$ = Tree(OP_GOTO, {ArgTree($1)}); }
    | stmt
        {
            if (invalid_if_object($1))
                CompileError("Invalid object of if statement.");
            $$ = $1;
        }
    ;

for_stmt
    : FOR ID '=' expr TO expr STEP expr
        { CHECKED($$, Tree(OP_FOR, {ArgText($2), ArgTree($4), ArgTree($6), ArgTree($8)})); }
    | FOR ID '=' expr TO expr
        { CHECKED($$, Tree(OP_FOR, {ArgText($2), ArgTree($4), ArgTree($6), ArgNone()})); }
    | FOR INTID '=' expr TO expr STEP expr
        { CHECKED($$, Tree(OP_FOR_INT, {ArgText($2), ArgTree($4), ArgTree($6), ArgTree($8)})); }
    | FOR INTID '=' expr TO expr
        { CHECKED($$, Tree(OP_FOR_INT, {ArgText($2), ArgTree($4), ArgTree($6), ArgNone()})); }
    ;

print_stmt
    : print_head print_list
        { $$ = Tree(OP_PRINT_OUTPUT, {ArgTree($1), ArgTree($2.first)}); }
    | print_head print_list expr
        {
            ParseValue v; v.list = $2;
            append(v, Tree(OP_PRINTDFLT, {ArgTree($3), ArgNone()}));
            $$ = Tree(OP_PRINT_OUTPUT, {ArgTree($1), ArgTree(v.list.first)});
        }
    | MAT print_head mat_print_list
        { $$ = Tree(OP_MAT_PRINT, {ArgTree($2), ArgTree($3.first)}); }
    | MAT print_head mat_print_list variable
        {
            ParseValue v; v.list = $3;
            append(v, Tree(OP_PRINTDFLT, {ArgTree($4), ArgNone()}));
            $$ = Tree(OP_MAT_PRINT, {ArgTree($2), ArgTree(v.list.first)});
        }
    | PRINTER IS expr
        { $$ = Tree(OP_PRINTER_IS, {ArgTree($3)}); }
    ;

print_head
    : PRINT
        { $$ = Tree(OP_PRINT, {}); }
    | OUTPUT '@' ID ';'
        { $$ = Tree(OP_OUTPUT, {ArgText($3)}); }
    ;

print_list
    : %empty
        { $$.first = nullptr; $$.last = nullptr; }
    | print_list print_item
        { ParseValue v; v.list = $1; append(v, $2); $$ = v.list; }
    ;

print_item
    : ','
        { $$ = Tree(OP_PRINTDFLT, {ArgNone(), ArgNone()}); }
    | ';'
        { $$ = Tree(OP_PRINTCMPCT, {ArgNone(), ArgNone()}); }
    | expr ','
        { $$ = Tree(OP_PRINTDFLT, {ArgTree($1), ArgNone()}); }
    | expr ';'
        { $$ = Tree(OP_PRINTCMPCT, {ArgTree($1), ArgNone()}); }
    ;

mat_print_list
    : %empty
        { $$.first = nullptr; $$.last = nullptr; }
    | mat_print_list mat_print_item
        { ParseValue v; v.list = $1; append(v, $2); $$ = v.list; }
    ;

mat_print_item
    : ','
        { $$ = Tree(OP_PRINTDFLT, {ArgNone(), ArgNone()}); }
    | ';'
        { $$ = Tree(OP_PRINTCMPCT, {ArgNone(), ArgNone()}); }
    | variable ','
        { $$ = Tree(OP_PRINTDFLT, {ArgTree($1), ArgNone()}); }
    | variable ';'
        { $$ = Tree(OP_PRINTCMPCT, {ArgTree($1), ArgNone()}); }
    ;

input_stmt
    : INPUT var_list
        { $$ = Tree(OP_INPUT, {ArgTree($2.first)}); }
    | INPUT STRING ',' var_list
        { $$ = Tree(OP_INPUT_PROMPT, {ArgText($2), ArgTree($4.first)}); }
    | INPUT STRING
        { $$ = Tree(OP_INPUT_PROMPT, {ArgText($2), ArgNone()}); }
    | READ var_list
        { $$ = Tree(OP_READ, {ArgTree($2.first)}); }
    | ENTER '@' ID ';' var_list
        { $$ = Tree(OP_ENTER, {ArgText($3), ArgTree($5.first)}); }
    | ENTERLINE '@' ID ';' var_list
        { $$ = Tree(OP_ENTERLINE, {ArgText($3), ArgTree($5.first)}); }
    | MAT INPUT mat_var_list
        { $$ = Tree(OP_MAT_INPUT, {ArgTree($3.first)}); }
    | MAT ENTER '@' ID ';' mat_var_list
        { $$ = Tree(OP_MAT_ENTER, {ArgText($4), ArgTree($6.first)}); }
    | MAT READ mat_var_list
        { $$ = Tree(OP_MAT_READ, {ArgTree($3.first)}); }
    ;

var_list
    : lvalue
        { $$ = new_list(Tree(OP_VARLIST, {ArgTree($1), ArgNone()})).list; }
    | var_list ',' lvalue
        { ParseValue v; v.list = $1; append(v, Tree(OP_VARLIST, {ArgTree($3), ArgNone()})); $$ = v.list; }
    ;

mat_var_list
    : variable
        { $$ = new_list(Tree(OP_VARLIST, {ArgTree($1), ArgNone()})).list; }
    | mat_var_list ',' variable
        { ParseValue v; v.list = $1; append(v, Tree(OP_VARLIST, {ArgTree($3), ArgNone()})); $$ = v.list; }
    ;

data_stmt
    : DATA data_list
        { $$ = Tree(OP_DATA, {ArgTree($2.first)}); }
    ;

data_list
    : data_item
        { $$ = new_list(Tree(OP_DATALIST, {ArgInt(1), ArgTree($1), ArgNone()})).list; }
    | NUMBER MULOP data_item
        {
            if ($2->id != OP_TIMES || !(std::trunc($1) <= kMaxRepeat)) {
                CompileError("Invalid data statement.");
                FreeTree($3);
                reject(ps);
                YYERROR;
            }
            $$ = new_list(Tree(OP_DATALIST, {ArgInt(repeat_count($1)), ArgTree($3), ArgNone()})).list;
        }
    | data_list ',' data_item
        { ParseValue v; v.list = $1; append(v, Tree(OP_DATALIST, {ArgInt(1), ArgTree($3), ArgNone()})); $$ = v.list; }
    | data_list ',' NUMBER MULOP data_item
        {
            if ($4->id != OP_TIMES || !(std::trunc($3) <= kMaxRepeat)) {
                CompileError("Invalid data statement.");
                FreeTree($1.first);
                FreeTree($5);
                reject(ps);
                YYERROR;
            }
            ParseValue v; v.list = $1;
            append(v, Tree(OP_DATALIST, {ArgInt(repeat_count($3)), ArgTree($5), ArgNone()}));
            $$ = v.list;
        }
    ;

data_item
    : constant
    | ADDOP NUMBER
        {
            TreeNode *number = TypedTree(OP_NUMBER, T_REAL, {ArgNum($2)});
            $$ = $1->id == OP_MINUS ? Tree(OP_NEGATE, {ArgTree(number)}) : number;
        }
    ;

constant
    : NUMBER
        { $$ = TypedTree(OP_NUMBER, T_REAL, {ArgNum($1)}); }
    | MAXREAL
        { $$ = TypedTree(OP_NUMBER, T_REAL, {ArgNum(HUGE_VAL)}); }
    | HEXNUM
        { $$ = TypedTree(OP_HEXINT, T_INTEGER, {ArgInt($1)}); }
    | STRING
        { $$ = TypedTree(OP_STRING, T_STRING, {ArgText($1)}); }
    ;

lvalue
    : variable
    | variable '(' expr ')'
        { CHECKED($$, Tree(OP_ELEM1, {ArgTree($1), ArgTree($3)})); }
    | variable '(' expr ',' expr ')'
        { CHECKED($$, Tree(OP_ELEM2, {ArgTree($1), ArgTree($3), ArgTree($5)})); }
    | variable '(' expr ',' expr ',' expr ')'
        { CHECKED($$, Tree(OP_ELEM3, {ArgTree($1), ArgTree($3), ArgTree($5), ArgTree($7)})); }
    ;

variable
    : ID
        { $$ = TypedTree(OP_ID, T_REAL, {ArgText($1)}); }
    | STRID
        { $$ = TypedTree(OP_STRINGID, T_STRING, {ArgText($1)}); }
    | INTID
        { $$ = TypedTree(OP_INTID, T_INTEGER, {ArgText($1)}); }
    ;

expr
    : constant
    | lvalue
    | lvalue '[' expr ']'
        { CHECKED($$, Tree(OP_SUBSTR, {ArgTree($1), ArgTree($3)})); }
    | lvalue '[' expr ',' expr ']'
        { CHECKED($$, Tree(OP_SUBSTR_P, {ArgTree($1), ArgTree($3), ArgTree($5)})); }
    | lvalue '[' expr ';' expr ']'
        { CHECKED($$, Tree(OP_SUBSTR_N, {ArgTree($1), ArgTree($3), ArgTree($5)})); }
    | expr ADDOP expr
        { CHECKED($$, Tree(static_cast<uint32_t>($2->id), {ArgTree($1), ArgTree($3)})); }
    | expr MULOP expr
        { CHECKED($$, Tree(static_cast<uint32_t>($2->id), {ArgTree($1), ArgTree($3)})); }
    | expr POWOP expr
        { CHECKED($$, Tree(static_cast<uint32_t>($2->id), {ArgTree($1), ArgTree($3)})); }
    | expr '=' expr
        { CHECKED($$, Tree(OP_EQ, {ArgTree($1), ArgTree($3)})); }
    | expr RELOP expr
        { CHECKED($$, Tree(static_cast<uint32_t>($2->id), {ArgTree($1), ArgTree($3)})); }
    | expr LOGOP expr
        { CHECKED($$, Tree(static_cast<uint32_t>($2->id), {ArgTree($1), ArgTree($3)})); }
    | ADDOP expr %prec UNARY
        {
            if ($1->id == OP_MINUS)
                CHECKED($$, Tree(OP_NEGATE, {ArgTree($2)}));
            else
                $$ = $2;
        }
    | NOT expr %prec UNARY
        { CHECKED($$, Tree(OP_NOT, {ArgTree($2)})); }
    | '(' expr ')'
        { $$ = Tree(OP_PAREN, {ArgTree($2)}); }
    | DET '(' ID ')'
        { $$ = Tree(OP_DET, {ArgText($3)}); }
    | DOT '(' ID ',' ID ')'
        { $$ = Tree(OP_DOT, {ArgText($3), ArgText($5)}); }
    | SUM '(' ID ')'
        { $$ = Tree(OP_SUM, {ArgText($3)}); }
    | ERRL '(' line_ref ')'
        { $$ = TypedTree(OP_ERRL, T_INTEGER, {ArgTree($3)}); }
    | func_call
        {
            const KeywordEntry *f = $1->args[0].func;
            if (f->resultType == 0) {
                CompileError("Function %s does not return a value.", f->name);
                FreeTree($1);
                reject(ps);
                YYERROR;
            }
            $$ = $1;
        }
    ;

func_call
    : FUNC
        { CHECKED($$, call_tree($1, {})); }
    | FUNC '(' ')'
        { CHECKED($$, call_tree($1, {})); }
    | FUNC '(' expr ')'
        { CHECKED($$, call_tree($1, {$3})); }
    | FUNC '(' expr ',' expr ')'
        { CHECKED($$, call_tree($1, {$3, $5})); }
    | FUNC '(' expr ',' expr ',' expr ')'
        { CHECKED($$, call_tree($1, {$3, $5, $7})); }
    | FUNC '(' expr ',' expr ',' expr ',' expr ')'
        { CHECKED($$, call_tree($1, {$3, $5, $7, $9})); }
    | FUNC '(' expr ',' expr ',' expr ',' expr ',' expr ')'
        { CHECKED($$, call_tree($1, {$3, $5, $7, $9, $11})); }
    | FUNC '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ')'
        { CHECKED($$, call_tree($1, {$3, $5, $7, $9, $11, $13})); }
    | FUNC '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ')'
        { CHECKED($$, call_tree($1, {$3, $5, $7, $9, $11, $13, $15})); }
    | FUNC '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ')'
        { CHECKED($$, call_tree($1, {$3, $5, $7, $9, $11, $13, $15, $17})); }
    | FUNC '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ')'
        { CHECKED($$, call_tree($1, {$3, $5, $7, $9, $11, $13, $15, $17, $19})); }
    ;

help_cmd
    : HELP STRING line_end
        { COMMAND(CmdHelpPattern($2)); release($2); }
    | HELP MORE line_end
        { COMMAND(CmdHelpMore()); }
    | HELP GOSUB line_end
        { COMMAND(CmdHelpComments(nullptr)); }
    | HELP GOSUB STRING line_end
        { COMMAND(CmdHelpComments($3)); release($3); }
    | HELP MAP line_end
        { COMMAND(CmdHelpMap()); }
    ;

reset_stmt
    : RESET board_opt operand_opt
        { $$ = Tree(OP_RESET_BOARD, {ArgTree($2), ArgTree($3)}); }
    ;

hw_stmt
    : CONFIG LCA expr_opt
        { $$ = Tree(OP_CONFIG_LCA, {ArgTree($3)}); }
    | MAP board_opt
        { $$ = Tree(OP_MAP, {ArgTree($2)}); }
    | MAP RAM operand
        { $$ = Tree(OP_MAP_RAM, {ArgTree($3)}); }
    | hw_read_op hw_operand
        { $$ = Tree(static_cast<uint32_t>($1), {ArgInt(OP_BLANK), ArgTree($2)}); }
    | hw_read_op LOOP hw_operand
        { $$ = Tree(static_cast<uint32_t>($1), {ArgInt(OP_LOOP), ArgTree($3)}); }
    | hw_write_op hw_operand operand
        { $$ = Tree(static_cast<uint32_t>($1), {ArgInt(OP_BLANK), ArgInt(OP_BLANK), ArgTree($2), ArgTree($3)}); }
    | hw_write_op LOOP hw_operand operand
        { $$ = Tree(static_cast<uint32_t>($1), {ArgInt(OP_BLANK), ArgInt(OP_LOOP), ArgTree($3), ArgTree($4)}); }
    | hw_write_op hw_read_op LOOP hw_operand
        { $$ = Tree(static_cast<uint32_t>($1), {ArgInt($2), ArgInt(OP_LOOP), ArgTree($4), ArgNone()}); }
    ;

hw_operand
    : constant
    | variable
    ;

hw_read_op
    : READB  { $$ = OP_READB; }
    | READS  { $$ = OP_READS; }
    | READL  { $$ = OP_READL; }
    ;

hw_write_op
    : WRITEB  { $$ = OP_WRITEB; }
    | WRITES  { $$ = OP_WRITES; }
    | WRITEL  { $$ = OP_WRITEL; }
    ;

cursor_stmt
    : CURSOR CLEAR
        { $$ = Tree(OP_CURSOR_CLEAR, {}); }
    | CURSOR operand operand operand_opt
        { $$ = Tree(OP_CURSOR_LINE, {ArgTree($2), ArgTree($3), ArgTree($4)}); }
    | CURSOR cursor_shape point extent operand_opt
        { $$ = Tree(OP_CURSOR_SHAPE, {ArgInt($2), ArgTree($3.x), ArgTree($3.y), ArgTree($4.x), ArgTree($4.y), ArgTree($5)}); }
    | STATUS
        { $$ = Tree(OP_STATUS, {}); }
    | TEST CURSOR RAM operand_opt
        { $$ = Tree(OP_TEST_CURSOR_RAM, {ArgTree($4)}); }
    | TEST DATA RAM operand_opt
        { $$ = Tree(OP_TEST_DATA_RAM, {ArgTree($4)}); }
    ;

cursor_shape
    : CIRC  { $$ = OP_CIRC; }
    | RECT  { $$ = OP_RECT; }
    ;

point
    : operand operand
        { $$.x = $1; $$.y = $2; }
    ;

extent
    : operand operand
        { $$.x = $1; $$.y = $2; }
    ;

operand_opt
    : %empty
        { $$ = Tree(OP_BLANK, {}); }
    | operand
    ;

board_opt
    : DEFAULT
        { $$ = Tree(OP_DEFAULT, {}); }
    | operand
    ;

operand
    : constant
    | variable
    ;

inst_stmt
    : read_inst POWER
        { $$ = Tree(OP_RI_POWER, {}); }
    | read_inst STATUS
        { $$ = Tree(OP_RI_STATUS, {}); }
    | RESET INST operand
        { $$ = Tree(OP_RESET_INST, {ArgTree($3)}); }
    | RESET INST MOTION
        { $$ = Tree(OP_RESET_MOTION, {}); }
    | RESET MOTION
        { $$ = Tree(OP_RESET_MOTION, {}); }
    | write_inst STATUS
        { $$ = Tree(OP_WI_STATUS, {}); }
    | read_inst LLC
        { $$ = Tree(OP_RI_LLC, {}); }
    | read_inst LLC STATUS
        { $$ = Tree(OP_RI_LLC_STATUS, {}); }
    | write_inst LLC llc_mode
        { $$ = Tree(OP_WI_LLC, {ArgTree($3)}); }
    | DEL INST RAMP ALL
        { $$ = Tree(OP_DEL_INST_RAMP, {ArgTree(Tree(OP_ALL, {}))}); }
    | DEL INST RAMP operand
        { $$ = Tree(OP_DEL_INST_RAMP, {ArgTree($4)}); }
    | LOAD INST RAMP PMI operand
        { $$ = Tree(OP_LOAD_INST_RAMP, {ArgTree(Tree(OP_PMI, {})), ArgTree($5)}); }
    | LOAD INST RAMP SWLI operand
        { $$ = Tree(OP_LOAD_INST_RAMP, {ArgTree(Tree(OP_SWLI, {})), ArgTree($5)}); }
    | LOAD INST RAMP operand
        { $$ = Tree(OP_LOAD_INST_RAMP, {ArgTree(Tree(OP_BLANK, {})), ArgTree($4)}); }
    | read_inst RAMP
        { $$ = Tree(OP_RI_RAMP, {}); }
    | read_inst RAMP STATUS
        { $$ = Tree(OP_RI_RAMP_STATUS, {}); }
    | RESET INST RAMP
        { $$ = Tree(OP_RESET_INST_RAMP, {}); }
    | write_inst RAMP ramp_arg
        { $$ = Tree(OP_WI_RAMP, {ArgTree($3), ArgNone(), ArgNone()}); }
    | write_inst RAMP operand operand operand
        { $$ = Tree(OP_WI_RAMP, {ArgTree($3), ArgTree($4), ArgTree($5)}); }
    | write_inst RAMP OFFSET expr
        { $$ = Tree(OP_WI_RAMP_OFFSET, {ArgTree($4)}); }
    | read_inst TURRET
        { $$ = Tree(OP_RI_TURRET, {}); }
    | write_inst TURRET operand
        { $$ = Tree(OP_WI_TURRET, {ArgTree($3)}); }
    | read_inst hw_operand
        { $$ = Tree(OP_RI, {ArgTree($2)}); }
    | write_inst hw_operand operand
        { $$ = Tree(OP_WI, {ArgTree($2), ArgTree($3)}); }
    ;

read_inst
    : READ INST
    | RI
    ;

write_inst
    : WRITE INST
    | WI
    ;

llc_mode
    : operand
    | AUTO     { $$ = Tree(OP_AUTO, {}); }
    | AUTO_HI  { $$ = Tree(OP_AUTO_HI, {}); }
    | BEST     { $$ = Tree(OP_BEST, {}); }
    | BRIGHT   { $$ = Tree(OP_BRIGHT, {}); }
    | DARK     { $$ = Tree(OP_DARK, {}); }
    | KNOB     { $$ = Tree(OP_KNOB, {}); }
    | MAN      { $$ = Tree(OP_MAN, {}); }
    | FUNC
        {
            if ($1->id == 250) {
                $$ = Tree(OP_MAX, {});
            } else if ($1->id == 252) {
                $$ = Tree(OP_MIN, {});
            } else {
                CaretError(LexColumn(), "This function not allowed here.");
                reject(ps);
                $$ = nullptr;
            }
        }
    ;

ramp_arg
    : operand
    | DEFAULT  { $$ = Tree(OP_DEFAULT, {}); }
    | ON       { $$ = Tree(OP_ON, {}); }
    | OFF      { $$ = Tree(OP_OFF, {}); }
    | CONN     { $$ = Tree(OP_CONN, {}); }
    | CONN_XR  { $$ = Tree(OP_CONN_XR, {}); }
    | DISC     { $$ = Tree(OP_DISC, {}); }
    ;

acq_stmt
    : ACQUIRE operand operand
        { $$ = Tree(OP_ACQUIRE, {ArgTree($2), ArgTree($3)}); }
    | GRAB expr
        { $$ = Tree(OP_GRAB_EXPR, {ArgTree($2)}); }
    | COPY GRAB
        { $$ = Tree(OP_COPY_FRAMES, {ArgTree(Tree(OP_GRAB_WORD, {}))}); }
    | COPY LIVE
        { $$ = Tree(OP_COPY_FRAMES, {ArgTree(Tree(OP_LIVE, {}))}); }
    | WINDOW
        { $$ = Tree(OP_WINDOW, {ArgNone(), ArgNone(), ArgNone(), ArgNone()}); }
    | WINDOW point extent
        { $$ = Tree(OP_WINDOW, {ArgTree($2.x), ArgTree($2.y), ArgTree($3.x), ArgTree($3.y)}); }
    | WINDOW DEFAULT
        { $$ = Tree(OP_WINDOW, {ArgTree(Tree(OP_DEFAULT, {})), ArgNone(), ArgNone(), ArgNone()}); }
    ;

proc_stmt
    : CALVERT
        { $$ = Tree(OP_CALVERT, {}); }
    | CONVERT
        { $$ = Tree(OP_CONVERT, {}); }
    | MAGVERT operand operand_opt
        { $$ = Tree(OP_MAGVERT, {ArgTree($2), ArgTree($3)}); }
    | WRITE GRAB expr_opt
        { $$ = Tree(OP_WRITE_GRAB, {ArgTree($3)}); }
    | CONNECT
        { $$ = Tree(OP_CONNECT, {}); }
    | COPY ID ID
        { $$ = Tree(OP_COPY_DATA, {ArgText($2), ArgText($3)}); }
    | FIT
        { $$ = Tree(OP_FIT, {}); }
    | PTOV
        { $$ = Tree(OP_PTOV, {}); }
    | REMOVE
        { $$ = Tree(OP_REMOVE, {}); }
    | SUBTRACT ID ID
        { $$ = Tree(OP_SUBTRACT, {ArgText($2), ArgText($3)}); }
    | WRITE DATA expr_opt
        { $$ = Tree(OP_WRITE_DATA, {ArgTree($3)}); }
    ;

file_stmt
    : CALFILE expr
        { $$ = Tree(OP_CALFILE, {ArgTree($2)}); }
    | READ CALFILE expr_opt
        { $$ = Tree(OP_READ_CAL, {ArgTree($3)}); }
    | READ RAMP expr
        { $$ = Tree(OP_READ_RAMP, {ArgTree($3)}); }
    | WRITE CALFILE expr_opt
        { $$ = Tree(OP_WRITE_CAL, {ArgTree($3)}); }
    | WRITE RAMP expr_opt
        { $$ = Tree(OP_WRITE_RAMP, {ArgTree($3)}); }
    ;

ramp_stmt
    : SELECT RAMP operand
        { $$ = Tree(OP_SELECT_RAMP, {ArgTree($3)}); }
    | PRINT RAMP operand_opt
        { $$ = Tree(OP_PRINT_RAMP, {ArgTree($3)}); }
    | PRINT RAMPS
        { $$ = Tree(OP_PRINT_RAMPS, {}); }
    | PRINT PMI RAMPS
        { $$ = Tree(OP_PRINT_PMI_RAMPS, {}); }
    | PRINT SWLI RAMPS
        { $$ = Tree(OP_PRINT_SWLI_RAMPS, {}); }
    ;

expr_opt
    : %empty
        { $$ = Tree(OP_BLANK, {}); }
    | expr
    ;

%%

#undef yyparse  // the skeleton's name for basic_yyparse

int yyparse()
{
    ParseState state{};
    bic->lineAbandoned = 0;
    g_stack_refused = false;
    const int result = basic_yyparse(&state);
    if (state.outOfMemory)
        throw std::bad_alloc();   // the line is refused for want of memory, as at any of its allocations
    return result;
}
