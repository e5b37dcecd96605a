// The real-matrix statements: copy, sums, products, scalars, transposition, identity, zero and
// element-wise functions; the dot and sum functions.
#include <cstdlib>
#include <cstring>

#include "basic/bic.h"
#include "basic/functions.h"
#include "basic/keywords.h"
#include "basic/expr.h"
#include "basic/mat.h"
#include "basic/mat_internal.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/tree.h"

Symbol *MatExisting(const char *name)
{
    Symbol *s = FindSymbol(name);
    if (s == nullptr)
        RunError(BE_FATAL, "Matrix '%s' not dimensioned.", name);
    return s;
}

void StopIfBreakDue(double *work)
{
    if (!BreakPending()) [[likely]]
        return;
    try {
        CheckBreak();
    } catch (...) {
        FreeDoubleTemp(work);
        throw;
    }
}

void MatTakeResult(Symbol *s, double *result)
{
    if (s->bound) {
        std::memcpy(MatData(s), result, static_cast<size_t>(MatCount(s)) * sizeof(double));
        FreeDoubleTemp(result);
        return;
    }
    double *old = MatData(s);
    s->value.v.ptr = KeepDoubleTemp(result);
    std::free(old);
}

Symbol *MatLookup(const char *name)
{
    Symbol *s = MatExisting(name);
    if (!MatIsReal(s))
        RunError(BE_FATAL, "'%s' not a real number matrix.", name);
    return s;
}

void MatConform(const Symbol *a, const char *aName, const Symbol *b, const char *bName)
{
    if (!MatIsReal(a))
        RunError(BE_FATAL, "'%s' is not a real number matrix.", aName);
    if (!MatIsReal(b))
        RunError(BE_FATAL, "'%s' is not a real number matrix.", bName);
    if (a->value.type != b->value.type)
        RunError(BE_FATAL, "'%s' and '%s' have different numbers of subscripts.", aName, bName);
    if (MatRows(a) != MatRows(b) || MatCols(a) != MatCols(b))
        RunError(BE_FATAL, "'%s' and '%s' have different matrix bounds.", aName, bName);
}

namespace {

// The existing arrays a and b, checked to conform.
Symbol *conforming(const char *a, const char *b, Symbol **bOut)
{
    Symbol *sa = MatExisting(a);
    Symbol *sb = MatExisting(b);
    MatConform(sa, a, sb, b);
    *bOut = sb;
    return sa;
}

}  // namespace

void MatAssign(const char *a, const char *b)
{
    if (std::strcmp(a, b) == 0)
        return;
    Symbol *sb;
    Symbol *sa = conforming(a, b, &sb);
    std::memmove(MatData(sa), MatData(sb), static_cast<size_t>(MatCount(sa)) * sizeof(double));
}

void MatAddSub(uint32_t op, const char *a, const char *b, const char *c)
{
    Symbol *sb, *sc;
    Symbol *sa = conforming(a, b, &sb);
    conforming(a, c, &sc);
    double *pa = MatData(sa);
    const double *pb = MatData(sb), *pc = MatData(sc);
    const int64_t n = MatCount(sa);
    for (int64_t k = 0; k < n; ++k)
        pa[k] = op == OP_MAT_ADD ? pb[k] + pc[k] : pb[k] - pc[k];
}

namespace {

// out (r x m) = b (r x k) times c (k x m). Each row of the result gathers its products row by row of
// c, so every loop runs along memory. An element is still 0 + p0 + p1 + ... in the order of k, each
// product rounded before it is added (never a fused multiply-add), the same bits as a dot product.
// A break is looked for before each row (a row is at most the ten million products of c's elements).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#endif
void multiply_rows(const double *b, const double *c, int64_t r, int64_t k, int64_t m, double *out)
{
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    for (int64_t i = 0; i < r; ++i) {
        StopIfBreakDue(out);
        double *o = out + i * m;
        for (int64_t j = 0; j < m; ++j)
            o[j] = 0.0;
        for (int64_t l = 0; l < k; ++l) {
            const double f = b[i * k + l];
            const double *row = c + l * m;
            for (int64_t j = 0; j < m; ++j)
                o[j] += f * row[j];
        }
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

}  // namespace

void MatMult(const char *a, const char *b, const char *c)
{
    Symbol *sa = MatLookup(a), *sb = MatLookup(b), *sc = MatLookup(c);
    const int64_t r = MatRows(sb), k = MatCols(sb), k2 = MatRows(sc), m = MatCols(sc);
    if (k != k2)
        RunError(BE_FATAL, "Dimensions of '%s' and '%s' disagree.", b, c);
    if (r != MatRows(sa))
        RunError(BE_FATAL, "Dimensions of '%s' and '%s' disagree.", a, b);
    if (m != MatCols(sa))
        RunError(BE_FATAL, "Dimensions of '%s' and '%s' disagree.", a, c);
    // The product is built apart, in the double temporary, and becomes a's storage once it is whole: a
    // stop between its rows (Ctrl-C, the session's end) leaves a as it was, and a may be b or c.
    const double *pb = MatData(sb), *pc = MatData(sc);
    double *out = DoubleTemp(r * m);
    multiply_rows(pb, pc, r, k, m, out);
    MatTakeResult(sa, out);
}

void MatScalar(uint32_t op, const char *a, TreeNode *scalar, const char *b)
{
    if (op == OP_MAT_SC_ASS) {
        Symbol *sa = MatLookup(a);
        ExecTree(scalar);
        const double x = PopReal();
        double *pa = MatData(sa);
        for (int64_t k = 0, n = MatCount(sa); k < n; ++k)
            pa[k] = x;
        return;
    }
    Symbol *sb;
    Symbol *sa = conforming(a, b, &sb);
    ExecTree(scalar);
    const double x = PopReal();
    double *pa = MatData(sa);
    const double *pb = MatData(sb);
    for (int64_t k = 0, n = MatCount(sa); k < n; ++k) {
        if (op == OP_MAT_SC_ADD)
            pa[k] = pb[k] + x;
        else if (op == OP_MAT_SC_SUB)
            pa[k] = x - pb[k];
        else
            pa[k] = pb[k] * x;
    }
}

void MatTrn(const char *a, const char *b)
{
    Symbol *sa = MatLookup(a), *sb = MatLookup(b);
    const int64_t rows = MatRows(sb), cols = MatCols(sb);
    if (MatRows(sa) != cols || MatCols(sa) != rows)
        RunError(BE_FATAL, "'%s' and '%s' have incompatible dimensions.", a, b);
    double *pa = MatData(sa);
    const double *pb = MatData(sb);
    if (sa == sb) {
        // The same array: square (or 1 x 1), transposed in place.
        for (int64_t i = 0; i < rows; ++i) {
            for (int64_t j = i + 1; j < cols; ++j) {
                double t = pa[i * cols + j];
                pa[i * cols + j] = pa[j * cols + i];
                pa[j * cols + i] = t;
            }
        }
        return;
    }
    for (int64_t i = 0; i < cols; ++i)
        for (int64_t j = 0; j < rows; ++j)
            pa[i * rows + j] = pb[j * cols + i];
}

void MatIdn(const char *a)
{
    Symbol *sa = MatSquare(a);
    double *pa = MatData(sa);
    const int64_t n = MatRows(sa);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j)
            pa[i * n + j] = i == j ? 1.0 : 0.0;
}

void MatZer(const char *a)
{
    Symbol *sa = MatLookup(a);
    double *pa = MatData(sa);
    for (int64_t k = 0, n = MatCount(sa); k < n; ++k)
        pa[k] = 0.0;
}

void MatFunc0(const char *a, const KeywordEntry *func)
{
    if (func->resultType != T_REAL)
        RunError(BE_FATAL, "Mat Func must be real");
    Symbol *sa = MatLookup(a);
    double *pa = MatData(sa);
    // A function may be an instrument's, one exchange with a device an element: a break is looked for
    // before each element. A stop leaves the elements done new and the rest as they were.
    for (int64_t k = 0, n = MatCount(sa); k < n; ++k) {
        CheckBreakWithinStatement();
        double r = 0.0;
        ApplyFunc0(func->id, &r);
        pa[k] = r;
    }
}

void MatFunc1(const char *a, const KeywordEntry *func, const char *b)
{
    if (func->resultType != T_REAL)
        RunError(BE_FATAL, "Mat Func must be real");
    if (func->argTypes[0] != T_REAL)
        RunError(BE_FATAL, "Mat func args must be real");
    Symbol *sb;
    Symbol *sa = conforming(a, b, &sb);
    double *pa = MatData(sa);
    const double *pb = MatData(sb);
    for (int64_t k = 0, n = MatCount(sa); k < n; ++k) {
        CheckBreakWithinStatement();
        double x = pb[k], r = 0.0;
        ApplyFunc1(func->id, &r, &x);
        pa[k] = r;
    }
}

void MatFunc2(const char *a, const KeywordEntry *func, const char *b, const char *c)
{
    if (func->resultType != T_REAL)
        RunError(BE_FATAL, "Mat Func must be real");
    if (func->argTypes[0] != T_REAL)
        RunError(BE_FATAL, "Mat func arg 0 must be real");
    if (func->argTypes[1] != T_REAL)
        RunError(BE_FATAL, "Mat func arg 1 must be real");
    Symbol *sb, *sc;
    Symbol *sa = conforming(a, b, &sb);
    conforming(a, c, &sc);
    double *pa = MatData(sa);
    const double *pb = MatData(sb), *pc = MatData(sc);
    for (int64_t k = 0, n = MatCount(sa); k < n; ++k) {
        CheckBreakWithinStatement();
        double x = pb[k], y = pc[k], r = 0.0;
        ApplyFunc2(func->id, &r, &x, &y);
        pa[k] = r;
    }
}

double MatDot(const char *a, const char *b)
{
    Symbol *sb;
    Symbol *sa = conforming(a, b, &sb);
    if (MatCols(sa) > 1)
        RunError(BE_FATAL, "'%s' and '%s' are not column vectors.", a, b);
    const int64_t n = MatCount(sa);
    const double *pa = MatData(sa), *pb = MatData(sb);
    double sum = 0.0;
    for (int64_t k = 0; k < n; ++k)
        sum += pa[k] * pb[k];
    return sum;
}

double MatPrdSum(uint32_t op, const char *name)
{
    if (op != OP_SUM)
        RunError(BE_FATAL, "Op '%s' invalid in MatPrdSum.", OpName(op));
    Symbol *s = MatLookup(name);
    const double *p = MatData(s);
    double sum = 0.0;
    for (int64_t k = 0, n = MatCount(s); k < n; ++k)
        sum += p[k];
    return sum;
}
