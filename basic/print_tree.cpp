// PrintTree: a parse tree written back as source text by its op's print format.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "basic/compile_error.h"
#include "basic/keywords.h"
#include "basic/tree.h"

namespace {

// Print precedence of an op for the %o directive: an operand whose op prints lower than its
// parent's is put in parentheses. Unary minus, not, DIV, MOD, & and the string comparisons are at
// the top level with everything else, so their lower-binding operands are parenthesised
// ("-(2^2)", "(a*b) DIV c"); such a listing reads back to the same tree with those parentheses
// added, and lists the same again.
int print_precedence(uint32_t op)
{
    switch (op) {
    case OP_AND:
    case OP_OR:
        return 2;
    case OP_EQ: case OP_GE: case OP_GT: case OP_LE: case OP_LT: case OP_NE:
        return 3;
    case OP_PLUS:
    case OP_MINUS:
        return 4;
    case OP_TIMES:
    case OP_DIVIDE:
        return 5;
    case OP_POWER:
        return 6;
    default:
        return 9;
    }
}

bool arg_is_none(const TreeArg &a)
{
    return a.raw == 0;
}

// A literal's text holds a double quote that would end it when written between double
// quotes (one neither doubled nor after a backslash): it came from a single-quoted literal.
bool has_bare_double_quote(const char *text)
{
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '\\' && p[1] != '\0')
            ++p;
        else if (*p == '"' && p[1] == '"')
            ++p;
        else if (*p == '"')
            return true;
    }
    return false;
}

}  // namespace

void FormatNumber(char *buf, size_t size, double value)
{
    if (std::isinf(value)) {  // only maxreal makes one
        snprintf(buf, size, value > 0 ? "maxreal" : "-maxreal");
        return;
    }
    snprintf(buf, size, "%g", value);
    if (strtod(buf, nullptr) == value)
        return;
    for (int digits = 7; digits <= 17; ++digits) {
        snprintf(buf, size, "%.*g", digits, value);
        if (strtod(buf, nullptr) == value)
            return;
    }
}

void PrintTree(FILE *stream, const TreeNode *node)
{
    if (node == nullptr)
        return;
    if (node->op >= OpCount) {
        CompileError("PrintTree t->op = %d  >=  OpCount = %d\n", static_cast<int>(node->op),
                     static_cast<int>(OpCount));
        return;
    }
    if (node->op == OP_ON && node->count == 0) {  // the mode word on, not an on ... goto
        fputs("on", stream);
        return;
    }
    const char *f = OpTable[node->op].format;
    int i = 0;
    char num[64];
    for (; *f != '\0'; ++f) {
        if (*f != '%') {
            fputc(*f, stream);
            continue;
        }
        char d = *++f;
        if (d == '\0')
            break;
        const TreeArg &a = node->args[i < TREE_MAX_ARGS ? i : TREE_MAX_ARGS - 1];
        switch (d) {
        case 't':
            PrintTree(stream, a.tree);
            ++i;
            break;
        case 'o':
            if (a.tree != nullptr && print_precedence(a.tree->op) < print_precedence(node->op)) {
                fputc('(', stream);
                PrintTree(stream, a.tree);
                fputc(')', stream);
            } else {
                PrintTree(stream, a.tree);
            }
            ++i;
            break;
        case 's':
            if (a.text != nullptr)
                fputs(a.text, stream);
            ++i;
            break;
        case 'q': {
            // Written as typed; single quotes keep a literal that holds a double quote readable.
            char quote = a.text != nullptr && has_bare_double_quote(a.text) ? '\'' : '"';
            fputc(quote, stream);
            if (a.text != nullptr)
                fputs(a.text, stream);
            fputc(quote, stream);
            ++i;
            break;
        }
        case 'f':
            if (a.func != nullptr)
                fputs(a.func->name, stream);
            ++i;
            break;
        case 'c':
            fputs(OpName(static_cast<uint32_t>(a.integer)), stream);
            ++i;
            break;
        case 'g':
            FormatNumber(num, sizeof num, a.number);
            fputs(num, stream);
            ++i;
            break;
        case 'i':
            fprintf(stream, "%d", a.integer);
            ++i;
            break;
        case 'x':
            fprintf(stream, "0x%x", static_cast<unsigned>(a.integer));
            ++i;
            break;
        case '*':
            if (a.integer != 1)
                fprintf(stream, "%d*", a.integer);
            ++i;
            break;
        case 'n':
            if (a.integer != -32)
                fprintf(stream, "%d", a.integer);
            break;
        case '?':
            if (arg_is_none(a))
                return;
            break;
        case ' ':
            if (a.integer != 0 && a.integer != static_cast<int32_t>(OP_BLANK))
                fputc(' ', stream);
            break;
        default:
            fputc('%', stream);
            fputc(d, stream);
            break;
        }
    }
}
