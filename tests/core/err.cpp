// Status code names and the printing helpers.
#include <gtest/gtest.h>

#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "support/scratch.h"

TEST(ErrName, KnownCodesByNumber)
{
    struct Case { int32_t code; const char *name; };
    const Case cases[] = {
        {0, "NO_ERROR"},
        {1, "ERR_AC_CANT_AGC"},
        {21, "ERR_ASPHERE_READING_JOB_FILE_VALUE"},
        {27, "ERR_ALL_BAD_DATA"},
        {308, "ERR_WEXHAVEN_ABORTED"},
        {332, "ERR_NOT_IMPLEMENTED"},
        {462, "ERR_ZOOM_TIMEOUT"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(err_name(c.code), c.name) << c.code;
    // ERR_COUNT is the highest valid code, not one past it: 462 still has a name and 463 is the
    // first without one.
    EXPECT_EQ(ERR_COUNT, 462);
}

TEST(ErrName, UnknownCodesNameTheirNumber)
{
    EXPECT_STREQ(err_name(463), "invalid error number 463");
    EXPECT_STREQ(err_name(-5), "invalid error number -5");
    // 0xFFFFFFFB is 2^32 - 5, so the unsigned status must read as the signed code -5.
    EXPECT_STREQ(err_string(0xFFFFFFFBu), "invalid error number -5");
}

TEST(ErrName, TwoNamesInOneMessageStayApart)
{
    char line[200];
    // All four calls return before snprintf formats anything, so one buffer shared by unknown
    // codes would show the same number twice.
    std::snprintf(line, sizeof line, "%s %s %s %s", err_name(1), err_name(462), err_name(500), err_name(501));
    EXPECT_STREQ(line, "ERR_AC_CANT_AGC ERR_ZOOM_TIMEOUT invalid error number 500 invalid error number 501");
}

TEST(ErrPrint, PrintsNonZeroCodesOnly)
{
    {
        scratch::CapturePrint print;
        err_print(0);
        // Zero must return here; an exit would end the whole test program.
        err_fatal(0);
        EXPECT_EQ(print.text(), "");
        err_print(ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(print.text(), "ERR_NOT_IMPLEMENTED\n");
        EXPECT_EQ(print_hook_stream(), nullptr);
    }
    // Checked outside the inner scope, because the stream is stderr again only once the capture is
    // destroyed.
    EXPECT_EQ(print_hook_stream(), stderr);
}

TEST(ErrFatal, EndsTheProcessWithStatusOne)
{
    // The call runs in a child process, whose stderr must match the name.
    EXPECT_EXIT(err_fatal(ERR_BAD_PARAM), ::testing::ExitedWithCode(1), "ERR_BAD_PARAM");
}
