// The statement dispatcher, and the statements of error handling, stopping, option, wait and randomize.
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "basic/arrays.h"
#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/expr.h"
#include "basic/functions.h"
#include "basic/host.h"
#include "basic/line_entry.h"
#include "basic/mat.h"
#include "basic/random.h"
#include "basic/repl_io.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/tree.h"
#include "basic/workspace.h"
#include "core/util_time.h"
#include "platform/clock.h"

namespace {

// The value of a stop expression outlives the statement in bic->stopValue, which owns its string.
// Without an expression an earlier stopValue stays as it was and only the stopped flag is set.
void exec_stop(TreeNode *expr)
{
    if (expr != nullptr) {
        ExecTree(expr);
        if (ValueStackDepth() == 0)
            RunError(BE_ABORT, "Stack underflow. Basic bug!");
        const Value v = *PopValue();
        Value kept{};
        // The popped text is copied, because stopValue must not depend on storage that belongs to
        // the evaluator. A null text becomes an empty string, and an Integer is widened, so that
        // stop 3 keeps the Real 3.0.
        if (v.type == T_STRING) {
            kept.type = T_STRING;
            kept.v.text = strdup(v.v.text != nullptr ? v.v.text : "");
            if (kept.v.text == nullptr)
                RunError(BE_ALLOC, "Out of memory");
        } else {
            kept.type = T_REAL;
            kept.v.real = v.type == T_INTEGER ? v.v.integer : v.v.real;
        }
        // The old string is freed only once the new value is complete: a failed evaluation or copy
        // leaves through RunError with the previous stopValue still intact.
        if (bic->stopValue.type == T_STRING)
            std::free(bic->stopValue.v.text);
        bic->stopValue = kept;
    }
    bic->stopped = 1;
}

// on error: the target is resolved now; the handler is a statement of the run state's own, so
// that editing or deleting the line of the on error never leaves it pointing at freed storage.
void exec_on_error(TreeNode *stmt)
{
    TreeNode *jump = stmt->args[0].tree;
    LineEntry *e;
    const int32_t n = ResolveTarget(jump->args[0].tree, &e);
    // The handler keeps the kind of jump but holds the target as a plain line number. The entry
    // found in e is not kept, since it could go away when the program is edited.
    TreeNode *handler = Tree(jump->op, {ArgTree(TypedTree(OP_DECINT, T_LINENUM, {ArgInt(n)}))});
    TreeNode *old = bic->errHandler;
    // The new handler is installed before the old tree is freed, so errHandler never points at a
    // freed tree.
    bic->errHandler = handler;
    FreeTree(old);
    bic->savedGosubCount = bic->gosubCount;
    bic->savedForCount = bic->forCount;
}

void exec_off_error()
{
    TreeNode *old = bic->errHandler;
    bic->errHandler = nullptr;
    FreeTree(old);
}

// Pops a line number from the gosub stack and continues there, stepping past the line that failed
// when it is the one returned to.
void exec_error_return()
{
    if (bic->gosubCount <= 0)
        RunError(BE_FATAL, "'gosub' stack underflow: too many 'return' statements.");
    const int32_t n = bic->gosubStack[--bic->gosubCount];
    // A return line of 0 names no line: it ends the run. The entry has already been popped by
    // then.
    if (n == 0) {
        bic->stopped = 1;
        bic->nextLineNum = 0;
        return;
    }
    LineEntry *e = FindLine(n);
    // Only a return to the failing line during recovery ends the recovery. A return from a gosub
    // made inside the handler to some other line leaves the recovery depth alone.
    if (n == bic->errln && bic->recoveryDepth != 0) {
        if (e != bic->lineEnd && e->lineNumber == n)
            e = e->next;
        SetRecoveryDepth(0);
    }
    bic->nextLine = e;
    bic->nextLineNum = e->lineNumber;
}

[[noreturn]] void exec_error(TreeNode *expr)
{
    ExecTree(expr);
    const char *text = PopString();
    RunError(BE_USER, "%s", text);  // the text is printed as it is, never used as a format
}

// Does not wait here: it only sets the single-step flag, and the statement finishes like any
// other.
void exec_pause()
{
    ReplPrintf("PAUSE\n");
    bic->singleStep = 1;
}

}  // namespace

// Each character is a flag of its own, set to 1 unless a '+', '-' or single digit follows. "U-A3B"
// sets U to 0, A to 3 and B to 1. Case matters, and only one digit is taken: in "A12" the 2 is
// read as the next flag.
void ExecOption(const char *text)
{
    if (text == nullptr)
        return;
    for (size_t i = 0; text[i] != '\0';) {
        // Unsigned, so that a character above 127 cannot become a negative index.
        const auto letter = static_cast<unsigned char>(text[i]);
        const char mark = text[i + 1];
        uint8_t value = 1;
        size_t used = 1;
        if (mark == '+') {
            used = 2;
        } else if (mark == '-') {
            value = 0;
            used = 2;
        } else if (mark >= '0' && mark <= '9') {
            value = static_cast<uint8_t>(mark - '0');
            used = 2;
        }
        // A character beyond the table is passed over together with its mark, without an error.
        if (letter < OPTION_FLAGS)
            bic->options[letter] = value;
        i += used;
    }
}

// Waits in slices of at most one second so that a break is noticed in between: 2.5 becomes 1000,
// 1000 and 500 ms. Zero, a negative number or a NaN does not enter the loop.
void ExecWait(TreeNode *expr)
{
    ExecTree(expr);
    double seconds = PopReal();
    while (seconds > 0) {
        CheckBreak();
        // The wait ends early at a break (the abort hook follows the break count), which the check
        // before the next second, or before the next statement, reports; inside an error handler
        // a single break lets the wait run its time and waits for the handler's end.
        if (seconds <= 1.0) {
            u_wait_ms(static_cast<int64_t>(seconds * 1000.0));
            break;
        }
        u_wait_ms(1000);
        seconds -= 1.0;
    }
}

void ExecRandomize(TreeNode *seed)
{
    if (seed != nullptr) {
        ExecTree(seed);
        // A negative seed is accepted and wraps to unsigned: -1 becomes 4294967295.
        BasicSeedRandom(static_cast<uint32_t>(PopIntInRange()));
        return;
    }
    const int64_t us = pl_wall_us();
    // Whole seconds plus the milliseconds within the second: 5250000 us gives 5 + 250 = 255.
    BasicSeedRandom(static_cast<uint32_t>(us / 1000000 + (us / 1000) % 1000));
}

// Runs one statement. The op decides which member of each argument slot is valid, so a case must
// read the slots just as the tree for that op was built. Every case that returns gives STMT_DONE,
// except OP_IF, which passes on the result of ExecIf.
int DispatchStmt(TreeNode *t)
{
    TreeArg *a = t->args;
    switch (t->op) {
    case OP_SYNTAX:
        // The second slot tells a line kept because of its listing length from a real syntax
        // error. RunError does not return, so no break is needed.
        if (a[1].integer == KEPT_LISTING)
            RunError(BE_FATAL, "Line kept as written: its listing would be longer than %lld characters.",
                     static_cast<long long>(MAX_LISTING_LENGTH));
        RunError(BE_FATAL, "Syntax error.");
    case OP_ASSIGN:
        if (t->type == T_STRING)
            ExecStringAssign(a[0].tree, a[1].tree);
        else
            ExecAssign(a[0].tree, a[1].tree);
        break;
    case OP_STRING_ASS:
        ExecStringAssign(a[0].tree, a[1].tree);
        break;
    case OP_ASSIGN_TO:
        AssignChannel(t);
        break;
    case OP_DATA:
    case OP_ENDIF:
    case OP_REM:
        break;
    case OP_DIM:
        ExecDim(a[0].tree);
        break;
    // Unlike stop with an expression, end leaves stopValue untouched.
    case OP_END:
        bic->stopped = 1;
        break;
    case OP_INPUT:
        // Without a prompt the variable list stands in the first slot; the forms below have a text
        // there and the list in the second.
        ExecInput(t->op, nullptr, a[0].tree);
        break;
    case OP_INPUT_PROMPT:
    case OP_ENTER:
    case OP_ENTERLINE:
        ExecInput(t->op, a[0].text, a[1].tree);
        break;
    case OP_READ:
        ExecRead(a[0].tree);
        break;
    case OP_ERROR:
        // No break: exec_error never returns.
        exec_error(a[0].tree);
    case OP_ERROR_RETURN:
        exec_error_return();
        break;
    case OP_ON_ERROR:
        exec_on_error(t);
        break;
    case OP_OFF_ERROR:
        exec_off_error();
        break;
    case OP_FOR:
    case OP_FOR_INT:
        ExecFor(t);
        break;
    case OP_NEXT:
        ExecNext(t);
        break;
    case OP_FN0: case OP_FN1: case OP_FN2: case OP_FN3: case OP_FN4:
    case OP_FN5: case OP_FN6: case OP_FN7: case OP_FN8: case OP_FN9:
        ExecTree(t);
        break;
    case OP_GOSUB:
        ExecGosub(a[0].tree);
        break;
    case OP_GOTO:
        ExecGoto(a[0].tree);
        break;
    case OP_ON:
        ExecOn(t);
        break;
    case OP_RETURN:
        ExecReturn();
        break;
    case OP_IF:
        return ExecIf(t);
    case OP_ELSE:
        ExecElse();
        break;
    case OP_LOGFILE_IS:
    case OP_PRINTER_IS:
        ExecOutputFile(t->op, a[0].tree);
        break;
    case OP_PRINT_OUTPUT:
        ExecPrint(a[0].tree, a[1].tree);
        break;
    case OP_MAT_ASSIGN:
        MatAssign(a[0].text, a[1].text);
        break;
    case OP_MAT_ADD:
    case OP_MAT_SUB:
        MatAddSub(t->op, a[0].text, a[1].text, a[2].text);
        break;
    case OP_MAT_MULT:
        MatMult(a[0].text, a[1].text, a[2].text);
        break;
    case OP_MAT_SC_ADD:
    case OP_MAT_SC_SUB:
    case OP_MAT_SC_MUL:
        MatScalar(t->op, a[0].text, a[1].tree, a[2].text);
        break;
    case OP_MAT_SC_ASS:
        // A plain scalar assignment has no source matrix, hence the null.
        MatScalar(t->op, a[0].text, a[1].tree, nullptr);
        break;
    case OP_MAT_TRN:
        MatTrn(a[0].text, a[1].text);
        break;
    case OP_MAT_IDN:
        MatIdn(a[0].text);
        break;
    case OP_MAT_ZER:
        MatZer(a[0].text);
        break;
    case OP_MAT_INV:
        MatInv(a[0].text, a[1].text);
        break;
    case OP_MAT_FN:
        MatFunc0(a[0].text, a[1].func);
        break;
    case OP_MAT_FN1:
        MatFunc1(a[0].text, a[1].func, a[2].text);
        break;
    case OP_MAT_FN2:
        MatFunc2(a[0].text, a[1].func, a[2].text, a[3].text);
        break;
    case OP_MAT_INPUT:
    case OP_MAT_READ:
        ExecMatInput(t->op, nullptr, a[0].tree);
        break;
    case OP_MAT_ENTER:
        ExecMatInput(t->op, a[0].text, a[1].tree);
        break;
    case OP_MAT_PRINT:
        ExecMatPrint(a[0].tree, a[1].tree);
        break;
    case OP_OPTION:
        ExecOption(a[0].text);
        break;
    case OP_PAUSE:
        exec_pause();
        break;
    case OP_STOP:
        exec_stop(a[0].tree);
        break;
    case OP_RANDOMIZE:
        ExecRandomize(a[0].tree);
        break;
    case OP_RESTORE:
        RestoreData();
        break;
    case OP_WAIT:
        ExecWait(a[0].tree);
        break;
    default:
        // Ops not listed above are offered to the instrument statements; a result of 0 means that
        // they do not know the op either.
        if (ExecInstStmt(t) == 0)
            RunError(BE_ABORT, "Stmt %s (%d) handling missing\n", OpName(t->op), static_cast<int>(t->op));
        break;
    }
    return STMT_DONE;
}
