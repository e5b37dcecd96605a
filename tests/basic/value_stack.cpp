// The value stack: pushes, pops, conversions, overflow and underflow, type table lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "basic/value.h"
#include "support/bic_fixture.h"

using ValueStack = BicFixture;

TEST_F(ValueStack, PopsConvertBetweenRealAndInteger)
{
    PushReal(-2.7);
    // Conversion cuts towards zero: rounding down would give -3 here.
    EXPECT_EQ(PopInt(), -2);
    PushReal(2.7);
    EXPECT_EQ(PopInt(), 2);
    PushInt(7);
    EXPECT_EQ(PopReal(), 7.0);
    PushInt(-5);
    EXPECT_EQ(PopInt(), -5);
    char text[] = "abc";
    PushString(text);
    // Since the stack holds just the pointer, a pushed text has to live until its cell has been
    // popped.
    EXPECT_EQ(PopString(), text);  // the text is not copied
    EXPECT_EQ(ValueStackDepth(), 0);
}

TEST_F(ValueStack, RealsOutsideTheIntegerRangeSaturate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double real; int32_t integer; };
    // PopInt clamps to the nearer limit without an error and turns NaN into 0, as a plain C++ cast
    // of such values would be undefined.
    const Case cases[] = {
        {nan, 0},
        {1e12, INT32_MAX},
        {-1e12, INT32_MIN},
        {2147483647.9, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-0.5, 0},
    };
    for (const Case &c : cases) {
        PushReal(c.real);
        EXPECT_EQ(PopInt(), c.integer) << c.real;
    }
}

TEST_F(ValueStack, PopIntInRangeRefusesRealsOutsideTheIntegerRange)
{
    struct Case { double real; int32_t integer; };
    // The range applies after the fraction is cut: -2147483648.9 becomes INT32_MIN and is kept,
    // while -2147483649.0 in the table below is the first whole number refused on that side.
    const Case kept[] = {
        {2147483647.9, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {-7.5, -7},
    };
    for (const Case &c : kept) {
        PushReal(c.real);
        EXPECT_EQ(PopIntInRange(), c.integer) << c.real;
    }
    PushInt(INT32_MIN);
    EXPECT_EQ(PopIntInRange(), INT32_MIN);
    const struct { double real; const char *shown; } refused[] = {
        {2147483648.0, "2147483648"},
        {-2147483649.0, "-2147483649"},
        {1e10, "10000000000"},
        {-1e300, "-1e+300"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto &c : refused) {
        PushReal(c.real);
        EXPECT_TRUE(raises([] { PopIntInRange(); }, BE_FLOAT,
                           std::string("Integer overflow: ") + c.shown + " is out of range -2147483648 to 2147483647."))
            << c.real;
        // The refused value has left the stack all the same, so a handler finds no stray cell and
        // the next case starts empty.
        EXPECT_EQ(ValueStackDepth(), 0);
    }
}

TEST_F(ValueStack, FortyCellsFitAndTheNextPushOverflows)
{
    struct Case { const char *message; void (*push)(); };
    // The lambdas must convert to plain function pointers and so cannot capture; static variables
    // let them reach the text and the cell.
    static char text[] = "t";
    static Value cell{};
    const Case cases[] = {
        {"Stack overflow (PushReal).  Basic bug!", [] { PushReal(1.0); }},
        {"Stack overflow (PushInt).  Basic bug!", [] { PushInt(1); }},
        {"Stack overflow (PushString).  Basic bug!", [] { PushString(text); }},
        {"Stack overflow in PushValue.  Basic bug!", [] { PushValue(&cell); }},
    };
    for (const Case &c : cases) {
        // The previous case leaves the stack full, so without a reset the first push of the next
        // one would already fail.
        ResetValueStack();
        for (int i = 0; i < VALUE_STACK_CELLS; ++i)
            c.push();
        EXPECT_EQ(ValueStackDepth(), VALUE_STACK_CELLS);
        EXPECT_TRUE(raises(c.push, BE_ABORT, c.message));
        // A refused push must leave the depth as it was, with the cells below still counted.
        EXPECT_EQ(ValueStackDepth(), VALUE_STACK_CELLS);
    }
}

TEST_F(ValueStack, EmptyStackUnderflows)
{
    struct Case { const char *message; void (*pop)(); };
    // The space that opens the PopString text is part of the expected message.
    const Case cases[] = {
        {"Stack underflow (PopReal).  Basic bug!", [] { PopReal(); }},
        {"Stack underflow (PopInt).  Basic bug!", [] { PopInt(); }},
        {" Stack underflow (PopString).  Basic bug!", [] { PopString(); }},
        {"Stack underflow (PopValue).  Basic bug!", [] { PopValue(); }},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(raises(c.pop, BE_ABORT, c.message));
}

TEST_F(ValueStack, WrongTypesAreProgramErrors)
{
    static char text[] = "x";
    // A type mismatch raises BE_FATAL, unlike overflow and underflow of the stack, which raise
    // BE_ABORT.
    EXPECT_TRUE(raises([] { PushReal(1.5); PopString(); }, BE_FATAL, "String value expected."));
    EXPECT_TRUE(raises([] { PushString(text); PopReal(); }, BE_FATAL, "Numeric value expected."));
    EXPECT_TRUE(raises([] { PushString(text); PopInt(); }, BE_FATAL, "Numeric value expected."));
}

TEST_F(ValueStack, PopValueGivesTheWholeCellUnchanged)
{
    Value cell{};
    cell.type = T_REAL_ARRAY1;
    // The field itself is unsigned; ValueLength16 reads its low 16 bits as signed, so 0xFFFF comes
    // back as -1 below.
    cell.length = 0xFFFF;  // a signed 16-bit count of -1 in the low half
    static double data[3];
    cell.v.ptr = data;
    cell.x.dims.dim1 = 3;
    cell.x.dims.dim2 = 1;
    PushValue(&cell);
    // A push and pop above the cell must not disturb it, including the dimensions, which an
    // Integer does not use.
    PushInt(4);
    PopInt();
    Value *top = PopValue();
    EXPECT_EQ(top->type, T_REAL_ARRAY1);
    EXPECT_EQ(ValueLength16(top), -1);
    EXPECT_EQ(top->v.ptr, data);
    EXPECT_EQ(top->x.dims.dim1, 3);
    EXPECT_EQ(top->x.dims.dim2, 1);
}

TEST_F(ValueStack, PushTypeAndPopTypeByTypeCode)
{
    double real = 2.5;
    int32_t integer = -9;
    char text[] = "hello";
    // For T_STRING both PushType and PopType take the address of a char pointer, not the text
    // itself, hence this extra variable.
    char *text_ptr = text;
    // T_NULL stands for no value: nothing is pushed, and the null pointer does no harm.
    PushType(T_NULL, nullptr);
    EXPECT_EQ(ValueStackDepth(), 0);
    PushType(T_REAL, &real);
    PushType(T_INTEGER, &integer);
    PushType(T_STRING, &text_ptr);

    char *text_out = nullptr;
    PopType(T_STRING, &text_out);
    EXPECT_EQ(text_out, text);
    Value any{};
    // T_ANY takes whatever is on top without conversion and fills a whole Value, so the caller can
    // read the type from it.
    PopType(T_ANY, &any);
    EXPECT_EQ(any.type, T_INTEGER);
    EXPECT_EQ(any.v.integer, -9);
    int32_t as_int = 0;
    PopType(T_INTEGER, &as_int);  // the Real 2.5 truncated
    EXPECT_EQ(as_int, 2);

    EXPECT_TRUE(raises([] { int32_t n = 7; PushType(T_LINENUM, &n); }, BE_ABORT, "Unknown type LineNum in PushType"));
    // The Integer is pushed first so that the error comes from the type code and cannot be an
    // underflow.
    EXPECT_TRUE(raises([] { PushInt(1); double d; PopType(T_REAL_VAR, &d); }, BE_ABORT,
                       "Unknown type Real Var in PopType"));
}

TEST_F(ValueStack, OptionSTracesOnStandardError)
{
    // Options are indexed by their letter; the cast keeps the index from going negative where char
    // is signed.
    bic->options[static_cast<unsigned char>('S')] = 1;
    ::testing::internal::CaptureStderr();
    PushReal(1.5);
    PushInt(3);
    Value cell{};
    cell.type = T_INTEGER;
    // Whole cells are traced by depth and not by value, counted after the operation: 3 after this
    // push, 2 after the pop that follows.
    PushValue(&cell);
    PopValue();
    PopInt();
    PopReal();
    static char text[] = "s";
    PushString(text);  // strings leave no trace
    PopString();
    std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(trace,
              "push 1.5 (PushReal)\n"
              "push 3 (PushInt)\n"
              "SP == 3 in PushValue\n"
              "SP == 2 (PopValue)\n"
              "pop 3 (PopInt)\n"
              "pop 1.5 (PopReal)\n");
}

// A plain TEST without the fixture: the lookups need only a type code and no interpreter state.
TEST(TypeTable, NamesAndBaseTypes)
{
    struct Case { uint32_t code; uint32_t base; const char *name; };
    const Case cases[] = {
        {T_NULL, 0, "<NULL>"},
        {T_REAL, 1, "Real"},
        {T_FILE, 8, "*File"},
        {T_INT_VAR, 2, "Int Var"},
        {T_STRING_ARRAY1, 4, "1D String Array"},
        {T_REAL_ARRAY1_PTR, 11, "1D Real Array Ptr"},
        {T_FRAMEBUF_MAT, 28, "Frame buf mat (8-bit)"},
        {T_DATA_MAT, 19, "Data mat (32-bit)"},
        {T_INVALID, 52, "Invalid"},
        {99, 52, "Invalid"},  // unknown codes end at the closing row
    };
    for (const Case &c : cases) {
        // Several codes can share the closing row: T_INVALID and the unknown 99 both give base 52
        // and the same name, so a caller cannot tell them apart by these lookups.
        EXPECT_EQ(BaseType(c.code), c.base) << c.code;
        EXPECT_STREQ(TypeName(c.code), c.name) << c.code;
    }
}
