// Type checks of expression trees: result types, operand and argument checks.
#include "basic/typecheck.h"

#include "basic/compile_error.h"
#include "basic/keywords.h"
#include "basic/tree.h"
#include "basic/value.h"

namespace {

// Real and Integer count as interchangeable in every operand and argument check below; Boolean is
// not a number here.
bool numeric(uint32_t type)
{
    return type == T_REAL || type == T_INTEGER;
}

// Relies on OP_FN0 to OP_FN9 keeping consecutive codes (25 to 34) in the OP enum.
bool is_call(uint32_t op)
{
    return op >= OP_FN0 && op <= OP_FN9;
}

// Covers only the generic comparison ops; TypeCheck swaps in the string forms once it has seen
// String operands.
bool is_comparison(uint32_t op)
{
    return op == OP_EQ || op == OP_GE || op == OP_GT || op == OP_LE || op == OP_LT || op == OP_NE;
}

}  // namespace

// A type already stored on the node wins; otherwise it is worked out from the op, following first
// arguments down the tree. The result is not written back, and it is never 0, so callers can use 0
// as a failure mark.
uint32_t TypeOf(TreeNode *node)
{
    if (node == nullptr)
        return T_REAL;
    if (node->type != 0)
        return node->type;
    switch (node->op) {
    case OP_AND: case OP_OR:
    case OP_EQ: case OP_GE: case OP_GT: case OP_LE: case OP_LT: case OP_NE:
    case OP_STRING_EQ: case OP_STRING_GE: case OP_STRING_GT:
    case OP_STRING_NE: case OP_STRING_LE: case OP_STRING_LT:
        return T_BOOLEAN;
    // These take the type of their first argument: the assignment's target, the bracketed
    // expression, the array of an element. Arithmetic that passed TypeCheck does not get this far,
    // as its matched type is stored: Integer times Real is Real there, while this path would look
    // at the left side only.
    case OP_ASSIGN: case OP_DIVIDE: case OP_MINUS: case OP_TIMES: case OP_NOT: case OP_PAREN:
    case OP_PLUS: case OP_POWER: case OP_ELEM1: case OP_ELEM2: case OP_ELEM3:
        return TypeOf(node->args[0].tree);
    case OP_CONCAT:
        return T_STRING;
    case OP_NEGATE: case OP_DET: case OP_DOT: case OP_SUM:
        return T_REAL;
    default:
        CompileError("Basic Bug!  Forgot TypeOf %d, %s.", static_cast<int>(node->op), OpName(node->op));
        return T_REAL;
    }
}

uint32_t TypeMatch(uint32_t op, uint32_t left, uint32_t right)
{
    // Equal types match whatever they are, two strings or two booleans included, so callers that
    // need numbers or strings must test for that as well. Integer with Integer stays Integer;
    // Integer with Real becomes Real.
    if (left == right)
        return left;
    if (numeric(left) && numeric(right))
        return T_REAL;
    CompileError("Operands of '%s' do not match.", OpName(op));
    return 0;
}

int NumericCheck(uint32_t op, uint32_t type)
{
    if (numeric(type))
        return 1;
    CompileError("Operand(s) of '%s' should be numeric.", OpName(op));
    return 0;
}

int StringCheck(uint32_t op, uint32_t type)
{
    if (type == T_STRING)
        return 1;
    CompileError("Operand(s) of '%s' should be strings.", OpName(op));
    return 0;
}

int ArgCount(uint32_t op, int count, int expected)
{
    if (count < expected) {
        CompileError("Too few arguments to function %s", OpName(op));
        return 0;
    }
    if (count > expected) {
        CompileError("Too many arguments to function %s", OpName(op));
        return 0;
    }
    return 1;
}

// `number` is the 1-based position and serves only the messages. `firstDeclared` is the
// signature's type for argument 1, not the type actually passed there, and matters only when
// `declared` is T_SAME.
int FuncArgCheck(const char *function, int number, uint32_t firstDeclared, uint32_t declared, uint32_t actual)
{
    switch (declared) {
    case T_REAL:
    case T_INTEGER:
        if (numeric(actual))
            return 1;
        break;
    case T_BOOLEAN:
    case T_STRING:
        if (actual == declared)
            return 1;
        break;
    case T_ANY:
        return 1;
    case T_SAME:
        // With a first argument declared Real, an Integer passes here and a String is refused.
        if (actual == firstDeclared || (numeric(actual) && numeric(firstDeclared)))
            return 1;
        CompileError("Function %s arg %d is %s, should be same as first arg", function, number, TypeName(actual));
        return 0;
    default:
        CompileError("Basic bug in FuncArgCheck");
        return 0;
    }
    CompileError("Function %s arg %d is %s, should be %s", function, number, TypeName(actual), TypeName(declared));
    return 0;
}

// Finds the keyword entry in the node, checks the argument count and then the types, and stores
// the result type only when all of it holds. After a failure the node's own type is unchanged,
// though some arguments may already have had theirs filled in.
TreeNode *FuncCheck(TreeNode *node)
{
    const KeywordEntry *entry;
    int count;
    if (is_call(node->op)) {
        entry = node->args[0].func;
        // Slot 0 holds the function entry, so a node count of 3 means two arguments.
        count = node->count - 1;
    } else if (node->op == OP_MAT_FN || node->op == OP_MAT_FN1) {
        entry = node->args[1].func;
        // In the MAT forms the entry sits in slot 1, so two slots come off the count.
        count = node->count - 2;
    } else {
        CompileError("Unknown arg to FuncCheck");
        return nullptr;
    }
    const char *name = entry->name;
    if (count < entry->minArgs || count > entry->maxArgs) {
        const char *plural = (count == 0 || count == 1) ? "" : "s";
        if (entry->maxArgs <= entry->minArgs)
            CompileError("Function %s passed %d arg%s, needs %d", name, count, plural, entry->minArgs);
        else
            CompileError("Function %s passed %d arg%s, needs %d to %d", name, count, plural, entry->minArgs,
                         entry->maxArgs);
        return nullptr;
    }
    const auto first_declared = static_cast<uint32_t>(entry->argTypes[0]);
    if (node->op == OP_FN0) {
        node->type = static_cast<uint32_t>(entry->resultType);
        return node;
    }
    if (is_call(node->op)) {
        // Runs from the last argument to the first, so of several bad arguments the last is the
        // one reported. Argument k is in slot k, after the entry, but argTypes counts from 0.
        for (int k = count; k >= 1; --k) {
            TreeNode *arg = node->args[k].tree;
            if (arg == nullptr) {
                CompileError("Function %s arg %d is invalid", name, k);
                return nullptr;
            }
            if (arg->type == 0)
                arg->type = TypeOf(arg);
            if (!FuncArgCheck(name, k, first_declared, static_cast<uint32_t>(entry->argTypes[k - 1]), arg->type))
                return nullptr;
        }
        // A T_SAME result takes the type actually passed first: an Integer argument gives an
        // Integer result. The loop above has already refused a null argument.
        node->type = entry->resultType == T_SAME ? node->args[1].tree->type : static_cast<uint32_t>(entry->resultType);
        return node;
    }
    // The actual type is given as Real rather than read from the node, so this tests whether the
    // signature's first argument accepts a Real.
    if (node->op == OP_MAT_FN1 && !FuncArgCheck(name, 1, first_declared, first_declared, T_REAL))
        return nullptr;
    if (entry->resultType != T_REAL) {
        CompileError("MAT function %s does not return Real", name);
        return nullptr;
    }
    node->type = T_REAL;
    return node;
}

// Looks at the operands through TypeOf and does not check them in turn, so subtrees should have
// been through here before their parent. Besides setting the type, it may rewrite the op to its
// string form.
TreeNode *TypeCheck(TreeNode *node)
{
    if (node == nullptr)
        return nullptr;
    const uint32_t op = node->op;
    // Slots 0 and 1 are read as trees before the op is known; in a call slot 0 is really a
    // function entry, so neither may be dereferenced until the op is settled.
    TreeNode *a = node->args[0].tree;
    TreeNode *b = node->args[1].tree;
    if (op == OP_AND || op == OP_OR) {
        if (TypeOf(a) != T_BOOLEAN) {
            CompileError("Left operand of %s should be boolean.", OpName(op));
            return nullptr;
        }
        if (TypeOf(b) != T_BOOLEAN) {
            CompileError("Right operand of %s should be boolean.", OpName(op));
            return nullptr;
        }
        node->type = T_BOOLEAN;
        return node;
    }
    if (op == OP_ASSIGN) {
        uint32_t target = TypeOf(a);
        // Any numeric mix passes, so a Real may be assigned to an Integer target; only String
        // targets change the op.
        if (TypeMatch(op, target, TypeOf(b)) == 0)
            return nullptr;
        if (target == T_STRING)
            node->op = StringOp(op);
        return node;
    }
    if (op == OP_CONCAT) {
        uint32_t left = TypeOf(a);
        // Testing the left side is enough once the types match: Real with Integer gets through
        // TypeMatch and is refused by StringCheck.
        if (TypeMatch(op, left, TypeOf(b)) == 0 || !StringCheck(op, left))
            return nullptr;
        node->type = T_STRING;
        return node;
    }
    if (op == OP_DIVIDE || op == OP_DIV || op == OP_MINUS || op == OP_MOD || op == OP_TIMES || op == OP_POWER) {
        uint32_t left = TypeOf(a);
        uint32_t matched = TypeMatch(op, left, TypeOf(b));
        if (matched == 0 || !NumericCheck(op, left))
            return nullptr;
        node->type = matched;
        return node;
    }
    // No numeric check here, unlike the operators above: two strings match, and the node becomes a
    // String.
    if (op == OP_PLUS) {
        uint32_t matched = TypeMatch(op, TypeOf(a), TypeOf(b));
        if (matched == 0)
            return nullptr;
        node->type = matched;
        return node;
    }
    if (is_comparison(op)) {
        uint32_t matched = TypeMatch(op, TypeOf(a), TypeOf(b));
        if (matched == 0)
            return nullptr;
        if (matched == T_STRING)
            node->op = StringOp(op);
        node->type = T_BOOLEAN;
        return node;
    }
    if (op == OP_FOR || op == OP_FOR_INT) {
        static const char *const kWhich[3] = {"initial", "final", "step"};
        // The values sit in slots 1 to 3; an absent one is accepted.
        for (int i = 0; i < 3; ++i) {
            TreeNode *value = node->args[i + 1].tree;
            if (value == nullptr)
                continue;
            if (!numeric(TypeOf(value))) {
                CompileError("%s value should be numeric.", kWhich[i]);
                return nullptr;
            }
        }
        return node;
    }
    if (is_call(op) || op == OP_MAT_FN || op == OP_MAT_FN1)
        return FuncCheck(node);
    if (op == OP_IF) {
        if (TypeOf(a) != T_BOOLEAN) {
            CompileError("Condition in 'if' should be boolean.");
            return nullptr;
        }
        return node;
    }
    if (op == OP_NOT || op == OP_NEGATE) {
        if (!ArgCount(op, node->count, 1))
            return nullptr;
        uint32_t type = TypeOf(a);
        if (!NumericCheck(op, type))
            return nullptr;
        // Negating an Integer stays Integer; without this stored type TypeOf would answer Real.
        node->type = type;
        return node;
    }
    if (op == OP_PAREN || op == OP_DET || op == OP_SUM)
        return node;
    if (op == OP_ELEM1 || op == OP_ELEM2 || op == OP_ELEM3) {
        // Depends on the three element ops being consecutive: OP_ELEM3 gives 117 - 115 + 1 = 3
        // subscripts, in slots 1 to 3 after the array.
        int subscripts = static_cast<int>(op - OP_ELEM1) + 1;
        for (int i = 1; i <= subscripts; ++i) {
            if (!numeric(TypeOf(node->args[i].tree))) {
                CompileError("Subscript %d of %s should be numeric.", i, TreeName(node));
                return nullptr;
            }
        }
        return node;
    }
    if (op == OP_SUBSTR || op == OP_SUBSTR_N || op == OP_SUBSTR_P) {
        // Only the two longer forms have a number in slot 2, so the op is tested before that slot
        // is read.
        if (op != OP_SUBSTR && !NumericCheck(op, TypeOf(node->args[2].tree)))
            return nullptr;
        if (!StringCheck(op, TypeOf(a)) || !NumericCheck(op, TypeOf(b)))
            return nullptr;
        node->type = T_STRING;
        return node;
    }
    CompileError("Basic Bug!  You forgot about TypeCheck-ing %s.", OpName(op));
    return node;
}
