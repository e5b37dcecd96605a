// Arrays of dim and the mat statements on small matrices against hand-computed results.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "basic/arrays.h"
#include "basic/channel_io.h"
#include "basic/functions.h"
#include "basic/keywords.h"
#include "basic/mat.h"
#include "basic/random.h"
#include "basic/tree.h"
#include "platform/break_signal.h"
#include "support/bic_fixture.h"

namespace {

using Values = std::vector<double>;

class Matrices : public BicFixture {
protected:
    void SetUp() override
    {
        BicFixture::SetUp();
        SetAngleRadians();
    }

    // A real array: two-dimensional rows x cols, or one-dimensional (cols 0) of rows elements.
    static void make(const char *name, int rows, int cols, const Values &values = {})
    {
        DimNumeric(cols == 0 ? 1 : 2, rows, cols == 0 ? 1 : cols, name, T_REAL);
        auto *data = static_cast<double *>(FindSymbol(name)->value.v.ptr);
        for (size_t k = 0; k < values.size(); ++k)
            data[k] = values[k];
    }
    static Values get(const char *name)
    {
        const Symbol *s = FindSymbol(name);
        const auto *data = static_cast<const double *>(s->value.v.ptr);
        const int64_t n = static_cast<int64_t>(s->value.x.dims.dim1) * s->value.x.dims.dim2;
        return Values(data, data + n);
    }
    static void expect_near(const Values &got, const Values &expected)
    {
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], expected[k], 1e-12) << "element " << k;
    }
    // A statement's constant scalar operand.
    static TreeNode *number(double x) { return Tree(OP_NUMBER, {ArgNum(x)}); }
};

TEST_F(Matrices, DeterminantOfSquareMatrices)
{
    make("a", 2, 2, {1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(MatDet("a"), -2.0);
    make("p", 2, 2, {0, 1, 1, 0});  // needs a row exchange
    EXPECT_DOUBLE_EQ(MatDet("p"), -1.0);
    make("b", 3, 3, {6, 1, 1, 4, -2, 5, 2, 8, 7});
    EXPECT_NEAR(MatDet("b"), -306.0, 1e-9);
    make("one", 1, 1, {5});
    EXPECT_DOUBLE_EQ(MatDet("one"), 5.0);
    make("s", 2, 2, {1, 2, 2, 4});
    EXPECT_DOUBLE_EQ(MatDet("s"), 0.0);
    make("z", 3, 3);
    EXPECT_DOUBLE_EQ(MatDet("z"), 0.0);
    // det can be used twice in one statement: its work space is given back.
    EXPECT_DOUBLE_EQ(MatDet("a") + MatDet("p"), -3.0);
}

TEST_F(Matrices, DeterminantRefusesWhatIsNotSquare)
{
    make("r", 2, 3);
    make("v", 3, 0);
    EXPECT_TRUE(raises([] { MatDet("r"); }, BE_FATAL, "Matrix 'r' dimensioned 2 x 3 isn't square."));
    EXPECT_TRUE(raises([] { MatDet("v"); }, BE_FATAL, "'v' is not a real 2-d matrix."));
    EXPECT_TRUE(raises([] { MatDet("q"); }, BE_FATAL, "Matrix 'q' not dimensioned."));
    DimNumeric(2, 2, 2, "i%", T_INTEGER);
    EXPECT_TRUE(raises([] { MatDet("i%"); }, BE_FATAL, "'i%' is not a real 2-d matrix."));
}

TEST_F(Matrices, InverseOfSquareMatrices)
{
    make("b", 2, 2, {4, 7, 2, 6});
    make("a", 2, 2);
    MatInv("a", "b");
    expect_near(get("a"), {0.6, -0.7, -0.2, 0.4});
    expect_near(get("b"), {4, 7, 2, 6});

    make("t", 3, 3, {2, -1, 0, -1, 2, -1, 0, -1, 2});
    make("u", 3, 3);
    MatInv("u", "t");
    expect_near(get("u"), {0.75, 0.5, 0.25, 0.5, 1.0, 0.5, 0.25, 0.5, 0.75});

    make("p", 2, 2, {0, 1, 1, 0});  // a zero on the diagonal: pivoting
    MatInv("p", "p");               // in place
    expect_near(get("p"), {0, 1, 1, 0});
}

TEST_F(Matrices, InverseRefusesSingularAndNonSquareMatrices)
{
    make("s", 2, 2, {1, 2, 2, 4});
    make("a", 2, 2, {9, 9, 9, 9});
    EXPECT_TRUE(raises([] { MatInv("a", "s"); }, BE_FATAL, "Matrix 's' is singular."));
    expect_near(get("a"), {9, 9, 9, 9});  // nothing written
    make("z", 2, 2);
    EXPECT_TRUE(raises([] { MatInv("a", "z"); }, BE_FATAL, "Matrix 'z' is singular."));
    make("n", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9 + 1e-17});  // singular within rounding
    make("m", 3, 3);
    EXPECT_TRUE(raises([] { MatInv("m", "n"); }, BE_FATAL, "Matrix 'n' is singular."));

    make("r", 2, 3);
    EXPECT_TRUE(raises([] { MatInv("a", "r"); }, BE_FATAL, "Matrix 'r' dimensioned 2 x 3 isn't square."));
    make("c", 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_TRUE(raises([] { MatInv("a", "c"); }, BE_FATAL, "'a' and 'c' have different matrix bounds."));
    EXPECT_TRUE(raises([] { MatInv("x", "c"); }, BE_FATAL, "Matrix 'x' not dimensioned."));
}

TEST_F(Matrices, ProductsAndTheirShapes)
{
    make("a", 2, 3, {1, 2, 3, 4, 5, 6});
    make("b", 3, 2, {7, 8, 9, 10, 11, 12});
    make("c", 2, 2);
    MatMult("c", "a", "b");
    expect_near(get("c"), {58, 64, 139, 154});

    // Matrix times column vector (a one-dimensional array is n x 1).
    make("v", 3, 0, {1, 0, -1});
    make("w", 2, 0);
    MatMult("w", "a", "v");
    expect_near(get("w"), {-2, -2});

    // The result may share its storage with an operand.
    make("m", 2, 2, {1, 2, 3, 4});
    make("s", 2, 2, {0, 1, 1, 0});
    MatMult("m", "m", "s");
    expect_near(get("m"), {2, 1, 4, 3});
    MatMult("m", "s", "m");
    expect_near(get("m"), {4, 3, 2, 1});
    MatMult("m", "m", "m");
    expect_near(get("m"), {22, 15, 10, 7});
    EXPECT_EQ(bic->doubleTemp, nullptr) << "the product became m's storage or was let go";

    // A bound array's storage is a record of the library's: the product is written into it.
    double record[4] = {};
    make("r", 2, 2);
    Symbol *bound = FindSymbol("r");
    std::free(bound->value.v.ptr);
    bound->value.v.ptr = record;
    bound->bound = 1;
    MatMult("r", "s", "s");
    EXPECT_EQ(bound->value.v.ptr, record);
    expect_near(Values(record, record + 4), {1, 0, 0, 1});
    EXPECT_EQ(bic->doubleTemp, nullptr);

    EXPECT_TRUE(raises([] { MatMult("c", "a", "a"); }, BE_FATAL, "Dimensions of 'a' and 'a' disagree."));
    make("d", 3, 2);
    EXPECT_TRUE(raises([] { MatMult("d", "a", "b"); }, BE_FATAL, "Dimensions of 'd' and 'a' disagree."));
    make("e", 2, 3);
    EXPECT_TRUE(raises([] { MatMult("e", "a", "b"); }, BE_FATAL, "Dimensions of 'e' and 'b' disagree."));
}

TEST_F(Matrices, ProductIsTheOrderedSumOfEachElementBitForBit)
{
    // Values whose products and partial sums round, so a different summation order would show.
    const int r = 7, k = 13, m = 5;
    Values b(r * k), c(k * m);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = std::sin(1.0 + 0.37 * static_cast<double>(i)) * 1e3 / 3.0;
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = std::cos(0.5 + 0.91 * static_cast<double>(i)) / 7.0;
    make("b", r, k, b);
    make("c", k, m, c);
    make("a", r, m);
    MatMult("a", "b", "c");
    const Values got = get("a");
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < m; ++j) {
            volatile double sum = 0.0;  // every step rounded, in the order of the shared index
            for (int l = 0; l < k; ++l) {
                volatile double product = b[i * k + l] * c[l * m + j];
                sum = sum + product;
            }
            EXPECT_EQ(got[i * m + j], sum) << "element " << i << ", " << j;
        }
    }
}

TEST_F(Matrices, TransposeIdentityZeroAndCopies)
{
    make("a", 2, 3, {1, 2, 3, 4, 5, 6});
    make("t", 3, 2);
    MatTrn("t", "a");
    expect_near(get("t"), {1, 4, 2, 5, 3, 6});
    make("q", 2, 2, {1, 2, 3, 4});
    MatTrn("q", "q");
    expect_near(get("q"), {1, 3, 2, 4});
    EXPECT_TRUE(raises([] { MatTrn("a", "a"); }, BE_FATAL, "'a' and 'a' have incompatible dimensions."));

    make("i", 3, 3, {5, 5, 5, 5, 5, 5, 5, 5, 5});
    MatIdn("i");
    expect_near(get("i"), {1, 0, 0, 0, 1, 0, 0, 0, 1});
    make("r", 3, 4);
    EXPECT_TRUE(raises([] { MatIdn("r"); }, BE_FATAL, "Matrix 'r' dimensioned 3 x 4 isn't square."));
    make("v", 3, 0);
    EXPECT_TRUE(raises([] { MatIdn("v"); }, BE_FATAL, "'v' is not a real 2-d matrix."));

    MatZer("a");
    expect_near(get("a"), {0, 0, 0, 0, 0, 0});

    make("b", 2, 3, {1, 2, 3, 4, 5, 6});
    MatAssign("a", "b");
    expect_near(get("a"), {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(raises([] { MatAssign("t", "b"); }, BE_FATAL, "'t' and 'b' have different matrix bounds."));
    make("u", 6, 0);
    EXPECT_TRUE(raises([] { MatAssign("u", "b"); }, BE_FATAL, "'u' and 'b' have different numbers of subscripts."));
    DimNumeric(2, 2, 3, "k%", T_INTEGER);
    EXPECT_TRUE(raises([] { MatAssign("k%", "b"); }, BE_FATAL, "'k%' is not a real number matrix."));
    EXPECT_TRUE(raises([] { MatZer("k%"); }, BE_FATAL, "'k%' not a real number matrix."));
}

TEST_F(Matrices, SumsDifferencesAndScalars)
{
    make("b", 2, 2, {1, 2, 3, 4});
    make("c", 2, 2, {10, 20, 30, 40});
    make("a", 2, 2);
    MatAddSub(OP_MAT_ADD, "a", "b", "c");
    expect_near(get("a"), {11, 22, 33, 44});
    MatAddSub(OP_MAT_SUB, "a", "b", "c");
    expect_near(get("a"), {-9, -18, -27, -36});

    TreeNode *x = number(2.5);
    MatScalar(OP_MAT_SC_ADD, "a", x, "b");
    expect_near(get("a"), {3.5, 4.5, 5.5, 6.5});
    MatScalar(OP_MAT_SC_SUB, "a", x, "b");
    expect_near(get("a"), {1.5, 0.5, -0.5, -1.5});
    MatScalar(OP_MAT_SC_MUL, "a", x, "b");
    expect_near(get("a"), {2.5, 5, 7.5, 10});
    MatScalar(OP_MAT_SC_ASS, "a", x, nullptr);
    expect_near(get("a"), {2.5, 2.5, 2.5, 2.5});
    FreeTree(x);
}

TEST_F(Matrices, FunctionsElementByElement)
{
    make("b", 2, 2, {1, 4, 9, 16});
    make("a", 2, 2);
    MatFunc1("a", FindKeyword("sqr"), "b");
    expect_near(get("a"), {1, 2, 3, 4});
    make("n", 2, 2, {1, -4, 9, 16});
    EXPECT_TRUE(raises([] { MatFunc1("a", FindKeyword("sqr"), "n"); }, BE_RANGE,
                       "Invalid argument to function 'sqr'."));
    EXPECT_DOUBLE_EQ(get("a")[0], 1.0);  // written before the failure
    EXPECT_TRUE(raises([] { MatFunc1("a", FindKeyword("len"), "b"); }, BE_FATAL, "Mat Func must be real"));

    MatFunc2("a", FindKeyword("max"), "b", "n");
    expect_near(get("a"), {1, 4, 9, 16});

    // mat a = rnd draws the generator's values in storage order.
    BasicSeedRandom(99);
    Values expected;
    for (int k = 0; k < 4; ++k)
        expected.push_back(BasicRandom() / 32767.0);
    BasicSeedRandom(99);
    MatFunc0("a", FindKeyword("rnd"));
    expect_near(get("a"), expected);
    EXPECT_TRUE(raises([] { MatFunc0("a", FindKeyword("errn")); }, BE_FATAL, "Mat Func must be real"));
}

TEST_F(Matrices, DotAndSum)
{
    make("x", 5, 0, {1, 2, 3, 4, 5});
    make("y", 5, 0, {2, 0, -1, 1, 3});
    EXPECT_DOUBLE_EQ(MatDot("x", "y"), 2 + 0 - 3 + 4 + 15);
    EXPECT_DOUBLE_EQ(MatPrdSum(OP_SUM, "x"), 15.0);
    make("m", 2, 2, {1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(MatPrdSum(OP_SUM, "m"), 10.0);
    EXPECT_TRUE(raises([] { MatDot("m", "m"); }, BE_FATAL, "'m' and 'm' are not column vectors."));
    EXPECT_TRUE(raises([] { MatDot("x", "m"); }, BE_FATAL, "'x' and 'm' have different numbers of subscripts."));
    EXPECT_TRUE(raises([] { MatPrdSum(OP_DOT, "x"); }, BE_FATAL,
                       std::string("Op '") + OpName(OP_DOT) + "' invalid in MatPrdSum."));
}

TEST_F(Matrices, StridedKernels)
{
    double x[3] = {1, 2, 3}, y[3] = {10, 20, 30};
    MatAxpy(3, 2.0, x, 1, y, 1);
    EXPECT_EQ(Values(y, y + 3), (Values{12, 24, 36}));
    MatAxpy(3, 1.0, x, -1, y, 1);  // x from its far end
    EXPECT_EQ(Values(y, y + 3), (Values{15, 26, 37}));
    MatAxpy(0, 1.0, x, 1, y, 1);
    MatAxpy(3, 0.0, x, 1, y, 1);
    EXPECT_EQ(Values(y, y + 3), (Values{15, 26, 37}));
    double z[4] = {1, 9, 2, 9};
    EXPECT_DOUBLE_EQ(MatDotStrided(2, z, 2, x, 1), 1 * 1 + 2 * 2);
    EXPECT_DOUBLE_EQ(MatDotStrided(0, z, 1, x, 1), 0.0);
}

TEST_F(Matrices, MatPrintRowByRow)
{
    make("a", 2, 3, {1, 2, 3, 4, 5, 6});
    TreeNode *head = Tree(OP_PRINT, {});
    TreeNode *item = Tree(OP_PRINTCMPCT, {ArgTree(Tree(OP_ID, {ArgText(InternString("a"))})), ArgNone()});
    ExecMatPrint(head, item);
    EXPECT_EQ(output(), "123\n456\n");
    FreeTree(item);
    FreeTree(head);
}

// A break that comes while a long matrix statement runs stops it at its next step (a row of a product,
// an elimination step, an element of a function, a printed row) with the break's error: here it is
// pending when the statement starts. A product and an inverse leave their target as it was (and let their
// work space go), a function the elements not yet done, a printout the rows printed.
TEST_F(Matrices, ABreakStopsALongMatrixStatementBetweenItsSteps)
{
    const Values sevens(9, 7.0);
    const Values b_values{2, 1, 1, 1, 2, 1, 1, 1, 2};
    const struct {
        const char *name;
        void (*statement)();
    } rows[] = {
        {"mat a = b * c", [] { MatMult("a", "b", "c"); }},
        {"mat a = inv(b)", [] { MatInv("a", "b"); }},
        {"det(b)", [] { MatDet("b"); }},
        {"mat a = rnd", [] { MatFunc0("a", FindKeyword("rnd")); }},
        {"mat a = sqr(b)", [] { MatFunc1("a", FindKeyword("sqr"), "b"); }},
        {"mat a = max(b, c)", [] { MatFunc2("a", FindKeyword("max"), "b", "c"); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        make("a", 3, 3, sevens);
        make("b", 3, 3, b_values);
        make("c", 3, 3, b_values);
        pl_break_clear();
        pl_break_add();
        EXPECT_TRUE(raises(row.statement, BE_BREAK, "Processing aborted."));
        EXPECT_EQ(get("a"), sevens);
        EXPECT_EQ(bic->doubleTemp, nullptr) << "the work space is kept";
        EXPECT_EQ(pl_break_count(), 0u);
    }
    make("a", 2, 3, {1, 2, 3, 4, 5, 6});
    TreeNode *head = Tree(OP_PRINT, {});
    TreeNode *item = Tree(OP_PRINTCMPCT, {ArgTree(Tree(OP_ID, {ArgText(InternString("a"))})), ArgNone()});
    const size_t before = output().size();   // the rows' own errors were reported there
    pl_break_clear();
    pl_break_add();
    EXPECT_TRUE(raises([&] { ExecMatPrint(head, item); }, BE_BREAK, "Processing aborted."));
    const std::string printed = output().substr(before);
    EXPECT_EQ(printed.substr(0, 4), "123\n");
    EXPECT_EQ(printed.find("456"), std::string::npos) << printed;
    FreeTree(item);
    FreeTree(head);

    // mat enter from a file channel, its line read before the break came and holding every row (a
    // read takes a few thousand characters, a line of short rows holds hundreds): it stops after the
    // row it is in, the rows after it keeping what they held.
    make("a", 3, 2, Values(6, 7.0));
    Symbol *file = CreateSymbol("f", 0);
    file->value.type = T_FILE;
    file->channel.stream = std::tmpfile();
    file->channel.port = CHANNEL_NO_PORT;
    ASSERT_NE(file->channel.stream, nullptr);
    std::snprintf(bic->line, LINE_BUF_SIZE, "1 2 3 4 5 6\n");
    RestartLexer();
    TreeNode *names = Tree(OP_PRINTCMPCT, {ArgTree(Tree(OP_ID, {ArgText(InternString("a"))})), ArgNone()});
    pl_break_clear();
    pl_break_add();
    EXPECT_TRUE(raises([&] { ExecMatInput(OP_MAT_ENTER, "f", names); }, BE_BREAK, "Processing aborted."));
    EXPECT_EQ(get("a"), (Values{1, 2, 7, 7, 7, 7}));
    FreeTree(names);
    pl_break_clear();
}

// A break that comes once the work space has been made, while the inverse's or the determinant's
// elimination runs: it stops at the elimination's next step with the break's error, the inverse's
// target left as it was and the work space let go. b is J + I but for its last row, which is 3 on the
// diagonal and 0 elsewhere: no elimination step but the last touches that row, so its last element in
// the work space, 3 once the last row is copied, tells a watcher that the copy is done. (A break
// pending from the start stops both in the copy, above.)
TEST_F(Matrices, ABreakDuringAnEliminationStopsItAtItsNextStep)
{
    constexpr int n = 1500;
    Values b_values(size_t(n) * n, 1.0);
    for (int i = 0; i < n; ++i)
        b_values[size_t(i) * n + i] = 2.0;
    for (int j = 0; j < n - 1; ++j)
        b_values[size_t(n - 1) * n + j] = 0.0;
    b_values[size_t(n) * n - 1] = 3.0;
    const Values sevens(size_t(n) * n, 7.0);
    make("a", n, n, sevens);
    make("b", n, n, b_values);
    const struct {
        const char *name;
        void (*statement)();
    } rows[] = {
        {"mat a = inv(b)", [] { MatInv("a", "b"); }},
        {"det(b)", [] { MatDet("b"); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        pl_break_clear();
        std::atomic<bool> done{false}, given{false};
        std::thread watcher([&] {
            while (!done.load()) {
                double *work = std::atomic_ref<double *>(bic->doubleTemp).load();
                if (work != nullptr && std::atomic_ref<double>(work[size_t(n) * n - 1]).load() == 3.0) {
                    pl_break_add();
                    given = true;
                    return;
                }
            }
        });
        EXPECT_TRUE(raises(row.statement, BE_BREAK, "Processing aborted."));
        done = true;
        watcher.join();
        EXPECT_TRUE(given.load());
        EXPECT_TRUE(get("a") == sevens);
        EXPECT_EQ(bic->doubleTemp, nullptr) << "the work space is kept";
        pl_break_clear();
    }
}

// A break pending when the determinant or the inverse starts stops it before its copy of the matrix
// is made, a row at a time: the work space's pages are never touched (the process's transparent huge
// pages held off, so that a page touched is one fault). The copy of a large matrix is itself a wait
// the break must not sit through. Before, the determinant copied every row first.
TEST_F(Matrices, ABreakPendingStopsTheCopyOfALargeMatrixAtItsFirstRow)
{
    constexpr int n = 1024;
    const size_t pages = size_t(n) * n * sizeof(double) / 4096;
    ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
    make("a", n, n, Values(size_t(n) * n, 7.0));
    make("b", n, n, Values(size_t(n) * n, 1.0));
    const struct {
        const char *name;
        void (*statement)();
        size_t work_pages;
    } rows[] = {
        {"det(b)", [] { MatDet("b"); }, pages},
        {"mat a = inv(b)", [] { MatInv("a", "b"); }, 2 * pages},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        pl_break_clear();
        pl_break_add();
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        EXPECT_TRUE(raises(row.statement, BE_BREAK, "Processing aborted."));
        getrusage(RUSAGE_THREAD, &after);
        EXPECT_LT(size_t(after.ru_minflt - before.ru_minflt), row.work_pages / 2)
            << "the work space was filled before the break was heard";
        EXPECT_EQ(bic->doubleTemp, nullptr) << "the work space is kept";
    }
    pl_break_clear();
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

// ---- dim ----

class Dim : public BicFixture {
protected:
    static TreeNode *integer(int32_t n) { return Tree(OP_DECINT, {ArgInt(n)}); }
    static TreeNode *name(const char *text, uint32_t type)
    {
        return TypedTree(type == T_STRING ? OP_DIM_STRING : OP_DIM_NUM, type, {ArgText(InternString(text))});
    }
    // dim name(d1[, d2])[width] as one statement.
    static void dim(const char *text, uint32_t type, int count, int32_t d1 = 0, int32_t d2 = 0, int32_t width = 0)
    {
        TreeNode *item;
        if (count == 0)
            item = Tree(OP_DIM0, {ArgTree(name(text, type)), ArgInt(width)});
        else if (count == 1)
            item = Tree(OP_DIM1, {ArgTree(name(text, type)), ArgTree(integer(d1)), ArgInt(width)});
        else
            item = Tree(OP_DIM2, {ArgTree(name(text, type)), ArgTree(integer(d1)), ArgTree(integer(d2)),
                                  ArgInt(width)});
        TreeNode *stmt = Tree(OP_DIM, {ArgTree(Tree(OP_DIMLIST, {ArgTree(item), ArgNone()}))});
        try {
            ExecDim(stmt);
        } catch (...) {
            FreeTree(stmt);
            throw;
        }
        FreeTree(stmt);
    }
};

TEST_F(Dim, LimitsOfTheDimensions)
{
    dim("a", T_REAL, 1, 10000);
    EXPECT_EQ(FindSymbol("a")->value.type, static_cast<uint32_t>(T_REAL_ARRAY1));
    EXPECT_EQ(FindSymbol("a")->value.x.dims.dim1, 10000);
    EXPECT_TRUE(raises([] { dim("b", T_REAL, 1, 10001); }, BE_FATAL,
                       "Array 'b' dimension is greater than maximum of 10000."));
    EXPECT_TRUE(raises([] { dim("b", T_REAL, 1, 0); }, BE_FATAL, "Array 'b' dimension is less than minimum of 1."));
    EXPECT_TRUE(raises([] { dim("b", T_REAL, 2, 0, 2); }, BE_FATAL,
                       "Array 'b' dimension one is less than minimum of 1."));
    EXPECT_TRUE(raises([] { dim("b", T_REAL, 2, 10001, 2); }, BE_FATAL,
                       "Array 'b' dimension one is greater than maximum of 10000."));
    EXPECT_TRUE(raises([] { dim("b", T_REAL, 2, 2, 0); }, BE_FATAL,
                       "Array 'b' dimension two is less than minimum of 1."));
    EXPECT_TRUE(raises([] { dim("b", T_REAL, 2, 2, 10001); }, BE_FATAL,
                       "Array 'b' dimension two is greater than maximum of 10000."));
    EXPECT_TRUE(raises([] { dim("b", T_REAL, 2, 4000, 3000); }, BE_FATAL, "Array 'b' dimensions are too big."));
    EXPECT_EQ(FindSymbol("b"), nullptr);  // nothing made by a failed dim
}

TEST_F(Dim, RedimensionDiscardsTheValues)
{
    dim("a", T_REAL, 1, 3);
    static_cast<double *>(FindSymbol("a")->value.v.ptr)[2] = 7.0;
    dim("a", T_REAL, 1, 20);
    const Symbol *s = FindSymbol("a");
    EXPECT_EQ(s->value.x.dims.dim1, 20);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(static_cast<const double *>(s->value.v.ptr)[k], 0.0);
    dim("m%", T_INTEGER, 2, 3, 4);
    EXPECT_EQ(FindSymbol("m%")->value.type, static_cast<uint32_t>(T_INT_MAT2));
    EXPECT_EQ(FindSymbol("m%")->value.x.dims.dim2, 4);

    Symbol *x = CreateSymbol("x", 0);
    x->value.type = T_REAL_VAR;
    EXPECT_TRUE(raises([] { dim("x", T_REAL, 1, 3); }, BE_ABORT, " Variable 'x' already exists as type Real Var."));
    EXPECT_TRUE(raises([] { dim("a", T_STRING, 1, 3); }, BE_ABORT,
                       " Variable 'a' already exists as type 1D Real Array."));
}

TEST_F(Dim, StringsAndStringArrays)
{
    dim("s$", T_STRING, 0, 0, 0, 80);
    EXPECT_EQ(FindSymbol("s$")->value.type, static_cast<uint32_t>(T_STRING));
    EXPECT_EQ(FindSymbol("s$")->value.length, 80u);
    dim("t$", T_STRING, 1, 5, 0, 10);
    EXPECT_EQ(FindSymbol("t$")->value.type, static_cast<uint32_t>(T_STRING_ARRAY1));
    EXPECT_EQ(FindSymbol("t$")->value.length, 10u);
    EXPECT_EQ(FindSymbol("t$")->value.x.dims.dim1, 5);
    dim("u$", T_STRING, 1, 3);
    EXPECT_EQ(FindSymbol("u$")->value.length, 32u);
    dim("w$", T_STRING, 2, 2, 3, 4);
    EXPECT_EQ(FindSymbol("w$")->value.type, static_cast<uint32_t>(T_STRING_MAT2));
    // A string array is redimensioned as a string of its own width.
    dim("u$", T_STRING, 0);
    EXPECT_EQ(FindSymbol("u$")->value.type, static_cast<uint32_t>(T_STRING));
    EXPECT_EQ(FindSymbol("u$")->value.length, 32u);
}

}  // namespace
