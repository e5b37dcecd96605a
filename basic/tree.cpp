// The OP table, the tree builders and the op-name helpers of parse trees.
#include "basic/tree.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "basic/compile_error.h"
#include "basic/keywords.h"
#include "basic/symbol.h"

// Name, arity and print format of every op code.
const OpRow OpTable[OpCount] = {
    {"syntax", 1, "%s"},
    {"and", 2, "%o and %o"},
    {"=", 2, "%t = %t"},
    {"assign to", 2, "assign @%s to %t%? %q"},
    {"&", 2, "%o & %o"},
    {"data", 1, "data %t"},
    {"DATALIST", 2, "%*%t%?, %t"},
    {"<decint>", 1, "%i"},
    {"dim", 1, "dim %t"},
    {"DIMLIST", 2, "%t%?, %t"},
    {"DIM0", 1, "%t%?[%n]"},
    {"DIM1", 2, "%t(%t)%?[%n]"},
    {"DIM2", 3, "%t(%t,%t)%?[%n]"},
    {"DIM_STRING", 1, "%s"},
    {"DIM_NUM", 1, "%s"},
    {"/", 2, "%o/%o"},
    {"DIV", 2, "%o DIV %o"},
    {"=", 2, "%o = %o"},
    {"end", 0, "end"},
    {"enter", 2, "enter @%s; %t"},
    {"enterline", 2, "enterline @%s; %t"},
    {"error", 1, "error %t"},
    {"error return", 0, "error return"},
    {"for", 4, "for %s = %t to %t%? step %t"},
    {"for (int)", 4, "for %s = %t to %t%? step %t"},
    {"fn0", 1, "%f"},
    {"()", 2, "%f(%t)"},
    {"(,)", 3, "%f(%t, %t)"},
    {"(,)", 4, "%f(%t, %t, %t)"},
    {"(,)", 5, "%f(%t, %t, %t, %t)"},
    {"(,)", 6, "%f(%t, %t, %t, %t, %t)"},
    {"(,)", 7, "%f(%t, %t, %t, %t, %t, %t)"},
    {"(,)", 8, "%f(%t, %t, %t, %t, %t, %t, %t)"},
    {"(,)", 9, "%f(%t, %t, %t, %t, %t, %t, %t, %t)"},
    {"(,)", 10, "%f(%t, %t, %t, %t, %t, %t, %t, %t, %t)"},
    {">=", 2, "%o >= %o"},
    {"gosub", 1, "gosub %t"},
    {"goto", 1, "goto %t"},
    {">", 2, "%o > %o"},
    {"<hexint>", 1, "%x"},
    {"if", 3, "if %t then %t%? else %t"},
    {"else", 0, "else"},
    {"endif", 0, "endif"},
    {"input", 1, "input %t"},
    {"input", 2, "input %q%?, %t"},
    {"<intid>", 1, "%s"},
    {"knob", 0, "knob"},
    {"<label>", 1, "%s: "},
    {"<labelid>", 1, "%s"},
    {"<=", 2, "%o <= %o"},
    {"LINELIST", 2, "%t%?, %t"},
    {"logfile is", 1, "logfile is %t"},
    {"loop", 0, "loop"},
    {"<", 2, "%o < %o"},
    {"mat add", 3, "mat %s = %s+%s"},
    {"mat assign", 2, "mat %s = %s"},
    {"mat enter", 1, "mat enter @%s; %t"},
    {"mat fn", 2, "mat %s = %f"},
    {"mat ()", 3, "mat %s = %f(%s)"},
    {"mat (,)", 4, "mat %s = %f(%s, %s)"},
    {"mat input", 1, "mat input %t"},
    {"mat inv", 2, "mat %s = inv(%s)"},
    {"mat mult", 3, "mat %s = %s*%s"},
    {"mat print", 1, "mat %t %t"},
    {"mat read", 1, "mat read %t"},
    {"mat idn", 1, "mat %s = idn"},
    {"mat sc add", 3, "mat %s = (%t) + %s"},
    {"mat sc ass", 2, "mat %s = (%t)"},
    {"mat sc mul", 3, "mat %s = (%t) * %s"},
    {"mat sc sub", 3, "mat %s = (%t) - %s"},
    {"mat sub", 3, "mat %s = %s-%s"},
    {"mat trn", 2, "mat %s = trn(%s)"},
    {"mat unary -", 2, "mat %s = -%s"},
    {"mat zer", 1, "mat %s = zer"},
    {"-", 2, "%o-%o"},
    {"MOD", 2, "%o MOD %o"},
    {"*", 2, "%o*%o"},
    {"<>", 2, "%o <> %o"},
    {"next", 1, "next %s"},
    {"not", 1, "not %o"},
    {"", 0, ""},
    {"NULL", 0, "(null)"},
    {"off error", 1, "off error"},
    {"on", 3, "on %t %c %t"},
    {"on error", 1, "on error %t"},
    {"option", 1, "option %s"},
    {"or", 2, "%o or %o"},
    {"output", 2, "output @%s ;"},
    {"()", 1, "(%t)"},
    {"pause", 0, "pause"},
    {"+", 2, "%o+%o"},
    {"^", 2, "%o^%o"},
    {"print", 1, "print"},
    {"printer is", 1, "printer is %t"},
    {"PRINTCMPCT", 2, "%t;%? %t"},
    {"PRINTDFLT", 2, "%t%?, %t"},
    {"printnocr", 1, "print %t;"},
    {"print/output", 1, "%t %t"},
    {"randomize", 1, "randomize %t"},
    {"read", 1, "read %t"},
    {"<number>", 1, "%g"},
    {"<id>", 1, "%s"},
    {"rem", 1, "%s"},
    {"restore", 0, "restore"},
    {"return", 0, "return"},
    {"stop", 1, "stop %t"},
    {"string ass", 2, "%t = %t"},
    {"string =", 2, "%o = %o"},
    {"string >=", 2, "%o >= %o"},
    {"string >", 2, "%o > %o"},
    {"string <>", 2, "%o <> %o"},
    {"string <=", 2, "%o <= %o"},
    {"string <", 2, "%o < %o"},
    {"<string>", 1, "%q"},
    {"<stringid>", 1, "%s"},
    {"()", 2, "%t(%t)"},
    {"(,)", 3, "%t(%t,%t)"},
    {"(,,)", 4, "%t(%t,%t,%t)"},
    {"<substr>", 1, "%t[%t]"},
    {"<substr_N>", 1, "%t[%t;%t]"},
    {"<substr_P>", 1, "%t[%t,%t]"},
    {"-", 1, "-%o"},
    {"VARLIST", 2, "%t%?, %t"},
    {"wait", 1, "wait %t"},
    {"det", 1, "det(%s)"},
    {"dot", 2, "dot(%s, %s)"},
    {"errl", 1, "errl(%t)"},
    {"sum", 1, "sum(%s)"},
    {"acquire", 2, "acquire %t %t"},
    {"calfile", 1, "calfile %t"},
    {"calvert", 0, "calvert"},
    {"config", 0, "config"},
    {"config_lca", 1, "config lca %t"},
    {"connect", 0, "connect"},
    {"convert", 0, "convert"},
    {"copy_data", 2, "copy %s %s"},
    {"copy_frames", 1, "copy %t"},
    {"cursor_clear", 0, "cursor clear"},
    {"cursor_line", 3, "cursor %t %t%? %t"},
    {"cursor_shape", 6, "cursor %c %t %t %t %t%? %t"},
    {"del_inst_ramp", 1, "del inst ramp %t"},
    {"fit", 0, "fit"},
    {"grab", 0, "grab"},
    {"grab", 1, "grab %t"},
    {"lca", 0, "lca"},
    {"live", 0, "live"},
    {"load_inst_ramp", 2, "load inst ramp %t%? %t"},
    {"magvert", 2, "magvert %t %t"},
    {"map", 1, "map %t"},
    {"map_ram", 1, "map ram %t"},
    {"plot", 2, "plot %t%? %t"},
    {"ploti", 2, "ploti %t%? %t"},
    {"ptov", 0, "ptov"},
    {"print_pmi_ramps", 0, "print pmi ramps"},
    {"print_ramp", 1, "print ramp%? %t"},
    {"print_ramps", 0, "print ramps"},
    {"print_swli_ramps", 0, "print swli ramps"},
    {"remove", 0, "remove"},
    {"ri", 1, "read inst %t"},
    {"ri_llc", 0, "read inst llc"},
    {"ri_llc_range", 0, "read inst llc range"},
    {"ri_llc_status", 0, "read inst llc status"},
    {"ri_power", 0, "read inst power"},
    {"ri_ramp_status", 0, "read inst ramp status"},
    {"ri_ramp", 0, "read inst ramp"},
    {"ri_status", 0, "read inst status"},
    {"ri_turret", 0, "read inst turret"},
    {"read_cal", 1, "read calfile %t"},
    {"read_ramp", 1, "read ramp %t"},
    {"readb", 2, "readb %c %t"},
    {"reads", 2, "reads %c %t"},
    {"readl", 2, "readl %c %t"},
    {"readhw", 3, "%c% %c %t"},
    {"ref", 0, "ref"},
    {"reset_board", 2, "reset %t%? %t"},
    {"reset_inst", 1, "reset inst %t"},
    {"reset_inst_llc", 0, "reset inst llc"},
    {"reset_inst_motion", 0, "reset inst motion"},
    {"reset_inst_ramp", 0, "reset inst ramp"},
    {"reset_inst_uart", 0, "reset inst uart"},
    {"reset_motion", 0, "reset motion"},
    {"select_ramp", 1, "select ramp %t"},
    {"status", 0, "status"},
    {"subtract", 2, "subtract %s %s"},
    {"test_data_ram", 1, "test data ram%? %t"},
    {"test_cursor_ram", 1, "test cursor ram%? %t"},
    {"test_focus", 1, "test focus %t"},
    {"wi", 2, "write inst %t %t"},
    {"wi_llc", 1, "write inst llc %t"},
    {"wi_ramp", 3, "write inst ramp %t%? %t %t"},
    {"wi_ramp_offset", 1, "write inst ramp offset %t"},
    {"wi_status", 0, "write inst status"},
    {"wi_turret", 1, "write inst turret %t"},
    {"window", 4, "window%? %t%? %t %t %t"},
    {"write_cal", 1, "write calfile %t"},
    {"write_data", 1, "write data %t"},
    {"write_grab", 1, "write grab %t"},
    {"write_ramp", 1, "write ramp %t"},
    {"writeb", 4, "writeb %c% %c %t%? %t"},
    {"writes", 4, "writes %c% %c %t%? %t"},
    {"writel", 4, "writel %c% %c %t%? %t"},
    {"writehw", 5, "%c% %c% %c %t%? %t"},
    {"all", 0, "all"},
    {"auto", 0, "auto"},
    {"auto_hi", 0, "auto_hi"},
    {"best", 0, "best"},
    {"bright", 0, "bright"},
    {"circ", 0, "circ"},
    {"conn", 0, "conn"},
    {"conn_xr", 0, "conn_xr"},
    {"dark", 0, "dark"},
    {"default", 0, "default"},
    {"disc", 0, "disc"},
    {"man", 0, "man"},
    {"max", 0, "max"},
    {"min", 0, "min"},
    {"off", 0, "off"},
    {"pmi", 0, "pmi"},
    {"rect", 0, "rect"},
    {"swli", 0, "swli"},
};

// Builds a node from its op, type and arguments. The arguments are copied as they are, in order,
// so the node holds the same child and text pointers as the caller's list; slots beyond the list
// stay zero from calloc.
TreeNode *TypedTree(uint32_t op, uint32_t type, std::initializer_list<TreeArg> args)
{
    // The node has a fixed argument array, so a longer list would write past its end. This is
    // checked before anything is allocated.
    if (args.size() > TREE_MAX_ARGS) {
        CompileError("Too many arguments to Tree().");
        exit(1);
    }
    auto *node = static_cast<TreeNode *>(calloc(1, sizeof(TreeNode)));
    if (node == nullptr)
        throw std::bad_alloc();   // the line is refused for want of memory; the session goes on
    // The node is passed on while it is still all zero; its op, count and arguments are filled in
    // only afterwards.
    NoteParseNode(node);
    // The count is the number of arguments really given, which may differ from the arity in
    // OpTable. KeptText, for instance, gives its node two arguments although the syntax row prints
    // one.
    node->count = static_cast<uint8_t>(args.size());
    node->op = op;
    node->type = type;
    int i = 0;
    for (const TreeArg &a : args)
        node->args[i++] = a;
    return node;
}

// For nodes without a value type: the type field is 0, and everything else, including the argument
// limit and the exception when memory runs out, is as in TypedTree.
TreeNode *Tree(uint32_t op, std::initializer_list<TreeArg> args)
{
    return TypedTree(op, 0, args);
}

// Keeps the first line of a text as a node, together with the reason it was kept. The text is
// interned, so the node does not depend on the caller's buffer. For "let x\r\nnext" the node holds
// "let x"; for a text that starts with a newline it holds the empty text.
TreeNode *KeptText(const char *text, KeptWhy why)
{
    // strcspn gives the offset of the first newline, or the full length when there is none, so a
    // text without a newline is kept whole.
    std::string body(text, strcspn(text, "\n"));
    // Strips every carriage return at the end, not just one: "a\r\r\n" becomes "a". Carriage
    // returns inside the line stay. The empty test must come first, since back() on an empty
    // string is undefined.
    while (!body.empty() && body.back() == '\r')
        body.pop_back();
    // The print format names the text alone: the reason is a plain value that printing and freeing pass by.
    return Tree(OP_SYNTAX, {ArgText(InternString(body.c_str())), ArgInt(why)});
}

// Op codes and built-in function ids share one number space here: codes below OpCount index
// OpTable directly, and higher ones up to BUILTIN_LAST_ID are searched among the keywords. The
// names are borrowed from those tables and must not be freed.
const char *OpName(uint32_t code)
{
    if (code < OpCount)
        return OpTable[code].name;
    // code is unsigned, so a negative id converted to it becomes a huge number, fails this test
    // and ends as the invalid name.
    if (code <= static_cast<uint32_t>(BUILTIN_LAST_ID)) {
        const KeywordEntry *row = FindKeywordById(static_cast<int32_t>(code));
        // Not every number in the range needs to have a keyword; one without a row falls through
        // to the text below.
        if (row != nullptr)
            return row->name;
    }
    // An unknown code yields a printable text instead of null, so callers such as StringOp can put
    // the result straight into a message.
    return "<Invalid op>";
}

// Gives a name for a node: variables by their own name, array elements by the name of their array,
// and anything else by its op name. For an element node whose first child is the identifier a, the
// result is "a", whatever the subscripts are. The text is borrowed from the node or the tables, so
// it must not be freed, and a variable's name lasts only as long as its text.
const char *TreeName(const TreeNode *node)
{
    // Also covers an element node whose first child is null, since the recursion below comes back
    // through this test.
    if (node == nullptr)
        return OpName(OP_NULL);
    switch (node->op) {
    case OP_INTID:
    case OP_ID:
    case OP_STRINGID:
        return node->args[0].text;
    case OP_ELEM1:
    case OP_ELEM2:
    case OP_ELEM3:
        // The first argument of an element node is the array itself and the subscripts follow it,
        // so only that child is followed.
        return TreeName(node->args[0].tree);
    default:
        return OpName(node->op);
    }
}

// Maps a scalar operator to its counterpart between two matrices. Only minus, times and plus have
// one: OP_TIMES becomes OP_MAT_MULT, while a division is refused with a compile error.
uint32_t MatOp(uint32_t op)
{
    switch (op) {
    case OP_MINUS: return OP_MAT_SUB;
    case OP_TIMES: return OP_MAT_MULT;
    case OP_PLUS: return OP_MAT_ADD;
    default:
        CompileError("Wrong operator for matrices.");
        // Reached only if CompileError returns; OP_NULL then tells the caller that there is no
        // such operation.
        return OP_NULL;
    }
}

// The same three operators as in MatOp, but with a scalar as the left operand. The ops are
// separate because the operands differ in kind: the first is an expression to evaluate, the second
// a matrix name, as the print format "mat %s = (%t) - %s" shows.
uint32_t ScalarMatOp(uint32_t op)
{
    switch (op) {
    // Order matters for this one: it is the scalar minus the matrix, not the matrix minus the
    // scalar.
    case OP_MINUS: return OP_MAT_SC_SUB;
    case OP_TIMES: return OP_MAT_SC_MUL;
    case OP_PLUS: return OP_MAT_SC_ADD;
    default:
        CompileError("Wrong operator between scalar and matrix.");
        return OP_NULL;
    }
}

// Maps an assignment or a comparison to its string form, so that the op alone tells later code
// that the operands are strings. Unlike MatOp and ScalarMatOp it has no answer for a wrong
// operator: the caller must pass one of the seven listed here.
uint32_t StringOp(uint32_t op)
{
    switch (op) {
    // Assignment and equality are both written "=" and have the same name in OpTable, so only the
    // op code tells them apart; each needs its own string op.
    case OP_ASSIGN: return OP_STRING_ASS;
    case OP_EQ: return OP_STRING_EQ;
    case OP_GE: return OP_STRING_GE;
    case OP_GT: return OP_STRING_GT;
    case OP_NE: return OP_STRING_NE;
    case OP_LE: return OP_STRING_LE;
    case OP_LT: return OP_STRING_LT;
    default:
        // Only a fault of the parser itself gets here.
        CompileError("Basic Bug: Try to map operator '%s'", OpName(op));
        // There is no op to hand back, so the process ends here rather than going on with a tree
        // whose op is wrong.
        exit(1);
    }
}

void DumpTree(int32_t, int32_t)
{
}
