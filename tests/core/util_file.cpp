// Byte-order reversal, point rotation and file copying.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "core/err.h"
#include "core/hooks.h"
#include "core/util_file.h"
#include "support/scratch.h"
#include "support/size_limit.h"

TEST(SwapBytes, ReversesTwoFourAndEightByteValues)
{
    uint16_t a = 0x1234;
    // The size is in bytes and the value is reversed in place, so the variable itself is checked
    // afterwards.
    u_swap_bytes(&a, 2);
    EXPECT_EQ(a, 0x3412);
    uint32_t b = 0x11223344;
    u_swap_bytes(&b, 4);
    EXPECT_EQ(b, 0x44332211u);
    uint64_t c = 0x0102030405060708ull;
    u_swap_bytes(&c, 8);
    EXPECT_EQ(c, 0x0807060504030201ull);
}

TEST(SwapBytesDeathTest, AnyOtherSizeEndsTheProcess)
{
    char buf[3] = {1, 2, 3};
    EXPECT_DEATH(u_swap_bytes(buf, 3), "u_swap_bytes: n=3");
}

TEST(RotatePoint, QuarterTurnAboutACentre)
{
    double x = 3.0, y = 1.0;
    // The offset from the centre, (2, 0), turns into (0, 2), which puts the point at (1, 3). The
    // second call starts from that result, and its zero angle must leave it there.
    u_rotate_point(&x, &y, 1.0, 1.0, M_PI / 2);
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 3.0, 1e-12);
    u_rotate_point(&x, &y, 1.0, 1.0, 0.0);
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 3.0, 1e-12);
}

TEST(CopyFile, CopiesAndOverwrites)
{
    scratch::Dir dir;
    // The pattern i * 7 runs through all 256 byte values, zero included, so a copy that stopped at
    // a zero byte would fail.
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    scratch::write_file(dir / "src", data);
    scratch::write_file(dir / "dst", "old content that is longer than nothing");
    EXPECT_EQ(u_copy_file((dir / "src").c_str(), (dir / "dst").c_str()), 0);
    EXPECT_EQ(scratch::read_file(dir / "dst"), data);
}

TEST(CopyFile, AMissingSourceIsReported)
{
    scratch::Dir dir;
    scratch::CapturePrint print;
    // A source that cannot be opened gives the same code as a failed write; only the errno value
    // in the printed line tells the cause.
    EXPECT_EQ(u_copy_file((dir / "none").c_str(), (dir / "dst").c_str()), ERR_CANT_WRITE_FILE);
    EXPECT_EQ(print.text(), "u_copy_file failed: win_err = " + std::to_string(ENOENT) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "dst"));
}

// An endless source is copied until the user stops it (a Ctrl-C at the console); the destination is
// left as it was. Under a file-size limit, so that a copy that never asks fails instead of filling the
// disk.
TEST(CopyFile, AnEndlessSourceIsCopiedUntilTheUserStops)
{
    scratch::Dir dir;
    std::filesystem::create_symlink("/dev/zero", dir / "endless");
    scratch::write_file(dir / "dst", "old content");
    const int32_t status = size_limit::run(int64_t(16) << 20, [&] {
        // Static, because the hook is a plain function pointer and its lambda can capture nothing.
        static int asked = 0;
        // Answers no twice and yes from the third question on, so the copy is already under way
        // when it is stopped.
        u_abort_hook = [](void *) { return ++asked >= 3 ? 1 : 0; };
        return u_copy_file((dir / "endless").c_str(), (dir / "dst").c_str());
    });
    EXPECT_EQ(status, ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(scratch::read_file(dir / "dst"), "old content");
    // The two entries are the link and the old destination; a leftover partial file would be a
    // third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2)
        << "the unfinished copy was left behind";
}
