// The binary ramp file: byte layout, round trips, and truncated or corrupt files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_file.h"
#include "support/failing_alloc.h"
#include "support/lonely_fifo.h"
#include "support/raw_pty.h"
#include "support/scratch.h"
#include "support/size_limit.h"

namespace {

// A header the reader accepts: clock and camera rate finite and above 0, and a trigger range of 0
// to n, whose end may equal the point count. The magic stays 0, as the writer or the encoding
// helper puts it in.
rr_ramp_hdr_t valid_header(int32_t n)
{
    rr_ramp_hdr_t h{};
    h.rampType = RAMP_PMI;
    h.nPoints = n;
    h.sampleClkFreq = 15.75f;
    h.cameraRate = 30.0f;
    h.trigStartAddr = 0;
    h.trigEndAddr = n;
    return h;
}

// Up to count bytes from offset as upper-case hex with single spaces, so 0x01 0xFF reads "01 FF".
// A file that ends early gives a shorter string, which then fails the comparison instead of
// reading past the end.
std::string bytes_at(const std::string &file, size_t offset, size_t count)
{
    std::string hex;
    // Two hex digits, the space and the terminating zero fill the four bytes exactly.
    char part[4];
    for (size_t i = 0; i < count && offset + i < file.size(); ++i) {
        // Without the cast a char of 0xFF could widen to a negative int and print as FFFFFFFF, cut
        // by the buffer to "FFF".
        std::snprintf(part, sizeof part, "%02X ", static_cast<unsigned char>(file[offset + i]));
        hex += part;
    }
    // Takes off the space after the last byte; pop_back on an empty string would be undefined.
    if (!hex.empty())
        hex.pop_back();
    return hex;
}

// Gives each test its own scratch directory and one points array that the reader allocates. A test
// may pass &points to several reads in a row, because the reader frees the array it finds there;
// so the pointer must be null or come from the hook allocator.
class RampFile : public ::testing::Test {
protected:
    // Runs after the test's body, so an allocator that a test has put in its place for the
    // duration of its body is already gone when the last array is freed.
    void TearDown() override { u_free_hook(points); }
    std::string path(const std::string &name) { return dir / name; }

    scratch::Dir dir;
    // Starts as null because the reader frees whatever the pointer holds on entry; an
    // uninitialised value would be freed as if it were an array.
    uint16_t *points = nullptr;
};

// Pins the layout by literal bytes and not by reading back, since a writer and a reader that share
// the same wrong byte order would still agree with each other.
TEST_F(RampFile, BytesOfTheFile)
{
    rr_ramp_hdr_t h = valid_header(2);
    h.magicNumber = 7;  // the writer sets it
    h.fringesPerFrame = 0.25f;
    // Two different bytes in the first point show its byte order; the second has all its bits set.
    const uint16_t pts[] = {0x0102, 0xFFFF};
    ASSERT_EQ(rr_write_ramp_file(path("a.p1").c_str(), &h, pts), 0);
    std::string file = scratch::read_file(path("a.p1"));
    // 328 bytes of header and two points of 2 bytes each.
    ASSERT_EQ(file.size(), 332u);
    EXPECT_EQ(bytes_at(file, 0, 4), "52 41 4D 51");
    EXPECT_EQ(bytes_at(file, 36, 4), "41 7C 00 00");   // sampleClkFreq 15.75, most significant first
    EXPECT_EQ(bytes_at(file, 168, 4), "00 00 80 3E");  // fringesPerFrame 0.25, least significant first
    EXPECT_EQ(bytes_at(file, 16, 4), "00 00 00 02");
    // The points follow the header directly, most significant byte first: 0x0102 is stored as 01
    // 02.
    EXPECT_EQ(bytes_at(file, 328, 4), "01 02 FF FF");
    EXPECT_EQ(h.magicNumber, 7) << "the caller's header is not changed";
}

// Fills the whole header with a byte pattern, so that a field the writer or reader drops, moves or
// swaps only one way shows up in the comparison, also in fields no other test names.
TEST_F(RampFile, EveryHeaderByteComesBackButTheMagic)
{
    rr_ramp_hdr_t h;
    auto *raw = reinterpret_cast<uint8_t *>(&h);
    // The factor 37 is odd, so the pattern repeats only after 256 bytes: 11, 48, 85 and so on.
    // Neighbouring bytes always differ, and a reversed word can't look like the original.
    for (size_t i = 0; i < sizeof h; ++i)
        raw[i] = static_cast<uint8_t>(i * 37 + 11);
    // The fields from here to rampGainDflt are those the reader checks for range. They must be set
    // after the fill, or the pattern's values could have the file refused as corrupt.
    h.nPoints = 3;
    h.trigStartAddr = 1;
    h.trigEndAddr = 3;
    h.sampleClkFreq = 2.5f;
    h.cameraRate = 30.0f;
    h.updateRate = 40000;
    h.rampGainDflt = 2048;
    // 40000 and 65535 lie above 32767 and would come back changed if a point were handled as a
    // signed 16-bit number.
    const uint16_t pts[] = {1, 40000, 65535};
    ASSERT_EQ(rr_write_ramp_file(path("r").c_str(), &h, pts), 0);

    rr_ramp_hdr_t back;
    ASSERT_EQ(rr_read_ramp_file(path("r").c_str(), &back, &points), 0);
    EXPECT_EQ(back.magicNumber, RR_MAGIC);
    // The magic is the one field the writer replaces, so it is brought into line before all the
    // bytes are compared.
    h.magicNumber = RR_MAGIC;
    EXPECT_EQ(std::memcmp(&h, &back, sizeof h), 0);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(points, points + 3), (std::vector<uint16_t>{1, 40000, 65535}));
}

// A ramp of no points is valid, and the reader then returns 0 with a null array. A caller can't
// take success alone to mean that there is an array.
TEST_F(RampFile, NoPointsReadsWithoutAllocating)
{
    rr_ramp_hdr_t h = valid_header(0);
    // The writer refuses a null points pointer, so it gets a real address, though no point is to
    // be written from it.
    uint16_t none = 0;
    ASSERT_EQ(rr_write_ramp_file(path("z").c_str(), &h, &none), 0);
    EXPECT_EQ(scratch::read_file(path("z")).size(), 328u);
    // Set up after the write, so that the count covers the read alone.
    testalloc::FailingAlloc alloc(0, true);
    rr_ramp_hdr_t back;
    EXPECT_EQ(rr_read_ramp_file(path("z").c_str(), &back, &points), 0);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(alloc.requests(), 0);
}

// A null third argument asks for the header only. With a real pointer the old array goes first,
// even when the file then can't be opened, so a caller never keeps points that belong to another
// ramp.
TEST_F(RampFile, HeaderAloneAndAnOldArrayFreed)
{
    rr_ramp_hdr_t h = valid_header(4);
    const uint16_t pts[] = {1, 2, 3, 4};
    ASSERT_EQ(rr_write_ramp_file(path("h").c_str(), &h, pts), 0);
    rr_ramp_hdr_t back;
    EXPECT_EQ(rr_read_ramp_file(path("h").c_str(), &back, nullptr), 0);
    EXPECT_EQ(back.nPoints, 4);

    // Must come from the hook allocator, as the reader releases it with the matching hook.
    points = static_cast<uint16_t *>(u_malloc_hook(8));
    EXPECT_EQ(rr_read_ramp_file(path("missing").c_str(), &back, &points), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(points, nullptr) << "the old array is freed on entry";
}

// Files cut short or holding nonsense, with the status each gives. None leaves a points array.
TEST_F(RampFile, TruncatedAndCorruptFiles)
{
    // The base of the cases: ten points with the trigger range 0 to 10. The cases depart from it
    // in the field they are about, so the status can be put down to that field.
    rr_ramp_hdr_t good = valid_header(10);
    uint8_t head[RR_HDR_BYTES];
    // Encodes the header straight to bytes, which allows headers the writer would refuse, such as
    // a negative point count. All calls share the buffer head, so the bytes are copied into the
    // returned string before the next call overwrites them.
    auto encoded = [&](const rr_ramp_hdr_t &h) {
        rr_ramp_hdr_t copy = h;
        copy.magicNumber = RR_MAGIC;
        rr_encode_ramp_hdr(&copy, head);
        return std::string(reinterpret_cast<char *>(head), sizeof head);
    };
    // Takes a plain function pointer, which a lambda without captures converts to. Each call
    // starts from a fresh copy of the good header, so changes don't pile up from case to case.
    auto with = [&](void (*change)(rr_ramp_hdr_t &)) {
        rr_ramp_hdr_t h = good;
        change(h);
        return encoded(h);
    };
    // Ten points of 2 bytes each; the cases cut this to 10 bytes for five points and to 19 for
    // half a point missing.
    std::string ten_points(20, '\x01');
    // The magic is judged before the length: 31 bytes of text are no ramp file, while 100 bytes
    // with the right magic end too early. Once the header is whole, missing points and bad fields
    // both count as corrupt. The limits themselves pass: 65535 for update rate and gain, and a
    // trigger start equal to its end and to the point count. A count of 0x7FFFFFFF must be refused
    // before it is doubled to a byte size, which would overflow 32 bits.
    struct Case {
        const char *what;
        std::string content;
        int32_t status;
    } cases[] = {
        {"empty", "", ERR_PREMATURE_EOF},
        {"three bytes", "RAM", ERR_PREMATURE_EOF},
        {"wrong magic", "QMAR" + std::string(400, '\0'), ERR_NOT_A_RAMP_FILE},
        {"text", "hello world, this is not a ramp", ERR_NOT_A_RAMP_FILE},
        {"magic and part of a header", encoded(good).substr(0, 100), ERR_PREMATURE_EOF},
        {"header without points", encoded(good), ERR_CORRUPT_RAMP_FILE},
        {"five of ten points", encoded(good) + ten_points.substr(0, 10), ERR_CORRUPT_RAMP_FILE},
        {"odd byte missing", encoded(good) + ten_points.substr(0, 19), ERR_CORRUPT_RAMP_FILE},
        {"negative point count", with([](rr_ramp_hdr_t &h) { h.nPoints = -1; h.trigEndAddr = 0; }), ERR_CORRUPT_RAMP_FILE},
        {"too many points", with([](rr_ramp_hdr_t &h) { h.nPoints = 16385; }) + ten_points, ERR_CORRUPT_RAMP_FILE},
        {"huge point count", with([](rr_ramp_hdr_t &h) { h.nPoints = 0x7FFFFFFF; }), ERR_CORRUPT_RAMP_FILE},
        {"trigger start after end", with([](rr_ramp_hdr_t &h) { h.trigStartAddr = 6; h.trigEndAddr = 5; }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"negative trigger start", with([](rr_ramp_hdr_t &h) { h.trigStartAddr = -1; }) + ten_points, ERR_CORRUPT_RAMP_FILE},
        {"trigger end past the points", with([](rr_ramp_hdr_t &h) { h.trigEndAddr = 11; }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"clock zero", with([](rr_ramp_hdr_t &h) { h.sampleClkFreq = 0.0f; }) + ten_points, ERR_CORRUPT_RAMP_FILE},
        {"clock negative", with([](rr_ramp_hdr_t &h) { h.sampleClkFreq = -3.0f; }) + ten_points, ERR_CORRUPT_RAMP_FILE},
        {"clock not a number", with([](rr_ramp_hdr_t &h) { h.sampleClkFreq = std::nanf(""); }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"clock infinite", with([](rr_ramp_hdr_t &h) { h.sampleClkFreq = HUGE_VALF; }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"camera rate zero", with([](rr_ramp_hdr_t &h) { h.cameraRate = 0.0f; }) + ten_points, ERR_CORRUPT_RAMP_FILE},
        {"camera rate negative", with([](rr_ramp_hdr_t &h) { h.cameraRate = -30.0f; }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"camera rate not a number", with([](rr_ramp_hdr_t &h) { h.cameraRate = std::nanf(""); }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"camera rate infinite", with([](rr_ramp_hdr_t &h) { h.cameraRate = HUGE_VALF; }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"update rate negative", with([](rr_ramp_hdr_t &h) { h.updateRate = -1; }) + ten_points, ERR_CORRUPT_RAMP_FILE},
        {"update rate past 16 bits", with([](rr_ramp_hdr_t &h) { h.updateRate = 65536; }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"update rate at 16 bits", with([](rr_ramp_hdr_t &h) { h.updateRate = 65535; }) + ten_points, 0},
        {"default gain negative", with([](rr_ramp_hdr_t &h) { h.rampGainDflt = -1; }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"default gain past 16 bits", with([](rr_ramp_hdr_t &h) { h.rampGainDflt = 65536; }) + ten_points,
         ERR_CORRUPT_RAMP_FILE},
        {"default gain at 16 bits", with([](rr_ramp_hdr_t &h) { h.rampGainDflt = 65535; }) + ten_points, 0},
        {"complete", encoded(good) + ten_points, 0},
        {"points at the very end", with([](rr_ramp_hdr_t &h) { h.trigStartAddr = 10; }) + ten_points, 0},
    };
    // The cases share one file name and one points pointer. A good case in the middle of the table
    // leaves an array behind, so the bad case after it also proves that the old array is freed and
    // the pointer cleared.
    for (const Case &c : cases) {
        scratch::write_file(path("bad"), c.content);
        rr_ramp_hdr_t back;
        // Fills the header with a value that is not 0, so that a header the reader cleared can be
        // told from one it never touched.
        std::memset(&back, 0x5A, sizeof back);
        int32_t status = rr_read_ramp_file(path("bad").c_str(), &back, &points);
        EXPECT_EQ(status, c.status) << c.what << ": " << err_name(status);
        if (c.status != 0) {
            EXPECT_EQ(points, nullptr) << c.what;
            rr_ramp_hdr_t zero{};
            EXPECT_EQ(std::memcmp(&back, &zero, sizeof back), 0) << c.what << ": the header is cleared";
        } else {
            EXPECT_NE(points, nullptr) << c.what;
        }
    }
}

// With no memory for the points the reader reports ERR_NO_MEM, which keeps this apart from a ramp
// of no points, where the null array comes with status 0.
TEST_F(RampFile, AllocationFailureLeavesNoArray)
{
    rr_ramp_hdr_t h = valid_header(3);
    const uint16_t pts[] = {1, 2, 3};
    ASSERT_EQ(rr_write_ramp_file(path("m").c_str(), &h, pts), 0);
    // Created after the file is written, so that the refused allocation falls in the read.
    testalloc::FailingAlloc alloc(0);
    rr_ramp_hdr_t back;
    EXPECT_EQ(rr_read_ramp_file(path("m").c_str(), &back, &points), ERR_NO_MEM);
    EXPECT_EQ(points, nullptr);
}

// Bad parameters are refused before anything is created, which is why the file must not exist
// after the null points. A missing folder is an error and is not made on the way.
TEST_F(RampFile, WriteFailures)
{
    rr_ramp_hdr_t h = valid_header(1);
    const uint16_t one = 5;
    EXPECT_EQ(rr_write_ramp_file(path("x").c_str(), &h, nullptr), ERR_INVALID_PARAM);
    EXPECT_FALSE(std::filesystem::exists(path("x")));
    EXPECT_EQ(rr_write_ramp_file(path("no/such/dir/x").c_str(), &h, &one), ERR_CANT_CREATE_FILE);
    // A negative count is refused although the points pointer is valid.
    h.nPoints = -2;
    EXPECT_EQ(rr_write_ramp_file(path("x").c_str(), &h, &one), ERR_INVALID_PARAM);
    // A device is written in place, never replaced: a FIFO that nobody reads refuses the ramp at
    // once and stays a FIFO; a terminal (the test's own) receives it.
    h.nPoints = 1;
    ASSERT_TRUE(lonely_fifo::make(path("fifo")));
    // Opening a FIFO for writing normally blocks until somebody reads it, so the watchdog has to
    // be in place before the write.
    lonely_fifo::Watchdog watchdog;
    EXPECT_EQ(rr_write_ramp_file(path("fifo").c_str(), &h, &one), ERR_CANT_CREATE_FILE);
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(path("fifo"))));
    RawPty pty;
    ASSERT_FALSE(pty.name.empty());
    EXPECT_EQ(rr_write_ramp_file(pty.name.c_str(), &h, &one), 0);
    std::string got(RR_HDR_BYTES + 2, '\0');
    size_t have = 0;
    // A terminal may hand over the bytes in several pieces, so the loop reads on until the header
    // and the 2 bytes of the point are there. An end or an error breaks out, and the count below
    // then shows how much came.
    while (have < got.size()) {
        const ssize_t n = read(pty.master, &got[have], got.size() - have);
        if (n <= 0)
            break;
        have += size_t(n);
    }
    EXPECT_EQ(have, got.size());
    // The length is given because the string starts with a zero byte, which would otherwise end it
    // at once.
    EXPECT_EQ(got.substr(RR_HDR_BYTES), std::string("\0\5", 2)) << "the one point, big-endian";
}

// A write that fails half-way (here a file-size limit below the ramp's size) leaves the ramp it was
// to replace whole, and no temporary file beside it.
TEST_F(RampFile, AFailedWriteLeavesTheOldRampWhole)
{
    // 5100 points make 328 + 10200 = 10528 bytes. The limit of 2048 below lets the header through
    // and stops the write among the points.
    const int32_t n = 5100;
    std::vector<uint16_t> old_points(n), new_points(n);
    for (int32_t i = 0; i < n; ++i) {
        // The old points run from 0 to 5099 and the new ones from 60000 down to 54901; no value is
        // in both, so any mixture of the two ramps would show.
        old_points[i] = uint16_t(i);
        new_points[i] = uint16_t(60000 - i);
    }
    rr_ramp_hdr_t h = valid_header(n);
    const std::string file = path("p5c30.p7");
    ASSERT_EQ(rr_write_ramp_file(file.c_str(), &h, old_points.data()), 0);
    const std::string before = scratch::read_file(file);
    ASSERT_GT(before.size(), 10000u);
    EXPECT_EQ(size_limit::run(2048, [&] { return rr_write_ramp_file(file.c_str(), &h, new_points.data()); }),
              ERR_CANT_WRITE_FILE);
    EXPECT_EQ(scratch::read_file(file), before);
    // The name check tells what a leftover is called, and the count also catches the ramp itself
    // having vanished.
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string(), "p5c30.p7");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    // Without the limit the new ramp takes the old one's place.
    ASSERT_EQ(rr_write_ramp_file(file.c_str(), &h, new_points.data()), 0);
    rr_ramp_hdr_t back{};
    ASSERT_EQ(rr_read_ramp_file(file.c_str(), &back, &points), 0);
    EXPECT_EQ(points[0], 60000);
    EXPECT_EQ(points[n - 1], 60000 - (n - 1));
}

// A ramp file that is a link into a shared folder stays a link: the file it leads to takes the new
// ramp, in its own folder, and neither folder keeps a temporary file.
TEST_F(RampFile, ALinkedRampStaysALinkAndItsTargetTakesTheNewRamp)
{
    namespace fs = std::filesystem;
    // Two folders side by side, so that the relative link, which is resolved from the folder of
    // the link, leads out of ramps and into shared.
    fs::create_directory(path("shared"));
    fs::create_directory(path("ramps"));
    rr_ramp_hdr_t h = valid_header(3);
    const uint16_t old_points[] = {1, 2, 3};
    const uint16_t new_points[] = {7, 8, 9};
    const struct {
        const char *how;
        std::string link_to;  // what the link holds
    } links[] = {{"relative", "../shared/p5c30.p7"}, {"absolute", path("shared/p5c30.p7")}};
    for (const auto &l : links) {
        SCOPED_TRACE(l.how);
        // Puts the old points back for each kind of link; otherwise the second round would find 7,
        // 8, 9 left over from the first and pass without a write.
        ASSERT_EQ(rr_write_ramp_file(path("shared/p5c30.p7").c_str(), &h, old_points), 0);
        fs::create_symlink(l.link_to, path("ramps/p5c30.p7"));
        // A new file moved into the target's place would have its own permissions, so the target
        // gets a distinct mode here, before the write that has to keep it.
        fs::permissions(path("shared/p5c30.p7"), fs::perms(0640));
        ASSERT_EQ(rr_write_ramp_file(path("ramps/p5c30.p7").c_str(), &h, new_points), 0);
        EXPECT_TRUE(fs::is_symlink(path("ramps/p5c30.p7")));
        // The link's text must stay as it was: a relative link that became absolute would break
        // when the folders are moved together.
        EXPECT_EQ(fs::read_symlink(path("ramps/p5c30.p7")).string(), l.link_to);
        rr_ramp_hdr_t back{};
        // Reads the target by its own path, so that the check doesn't depend on the link.
        ASSERT_EQ(rr_read_ramp_file(path("shared/p5c30.p7").c_str(), &back, &points), 0);
        EXPECT_EQ(points[0], 7);
        EXPECT_EQ(points[2], 9);
        EXPECT_EQ(fs::status(path("shared/p5c30.p7")).permissions(), fs::perms(0640));
        size_t entries = 0;
        for (const char *folder : {"shared", "ramps"})
            for (const auto &entry : fs::directory_iterator(path(folder))) {
                EXPECT_EQ(entry.path().filename().string(), "p5c30.p7");
                ++entries;
            }
        // One ramp in shared and one link in ramps; a temporary file in either folder would make
        // it three.
        EXPECT_EQ(entries, 2u);
        // Removes the link and not its target; the next round could not create a link under a name
        // that is taken.
        fs::remove(path("ramps/p5c30.p7"));
    }
    // A link to a ramp that is not there yet makes it there.
    fs::create_symlink("../shared/new.p7", path("ramps/new.p7"));
    ASSERT_EQ(rr_write_ramp_file(path("ramps/new.p7").c_str(), &h, new_points), 0);
    EXPECT_TRUE(fs::is_symlink(path("ramps/new.p7")));
    // symlink_status doesn't follow links, so this proves that a real file now stands in shared.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("shared/new.p7"))));
}

// A write killed half-way leaves "<name>.~tinkra~XXXXXX" beside the ramp; the next write of that ramp
// takes it away.
TEST_F(RampFile, TheNextWriteRemovesTheTemporaryFileOfAKilledOne)
{
    rr_ramp_hdr_t h = valid_header(3);
    const uint16_t pts[] = {1, 2, 3};
    const std::string file = path("p5c30.p7");
    ASSERT_EQ(rr_write_ramp_file(file.c_str(), &h, pts), 0);
    // Has the shape of the writer's temporary name, the ramp's name, the marker and six
    // characters, for the very ramp that is written next.
    const std::string left = file + ".~tinkra~Q3xk9Z";
    scratch::write_file(left, "half a ramp");
    ASSERT_EQ(rr_write_ramp_file(file.c_str(), &h, pts), 0);
    EXPECT_FALSE(std::filesystem::exists(left));
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string(), "p5c30.p7");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// A FIFO without a peer: writing is refused at once. A FIFO is no ramp file to read, with or without
// a writer: one that stays silent would otherwise hold the read for ever.
TEST_F(RampFile, AFifoWithoutAPeerNeverWaits)
{
    ASSERT_TRUE(lonely_fifo::make(path("fifo")));
    rr_ramp_hdr_t h = valid_header(1);
    const uint16_t one = 5;
    rr_ramp_hdr_t back{};
    lonely_fifo::Watchdog watchdog;
    // Has to come before the O_RDWR open below: that descriptor also counts as a reader, and the
    // FIFO would no longer be without a peer.
    EXPECT_EQ(rr_write_ramp_file(path("fifo").c_str(), &h, &one), ERR_CANT_CREATE_FILE);
    EXPECT_EQ(rr_read_ramp_file(path("fifo").c_str(), &back, &points), ERR_CANT_OPEN_FILE);

    // On Linux, opening a FIFO with O_RDWR doesn't wait for a peer. While it is open, a read would
    // find neither data nor an end of file, and so would block.
    const int writer = open(path("fifo").c_str(), O_RDWR);   // a writer that never writes
    ASSERT_GE(writer, 0);
    EXPECT_EQ(rr_read_ramp_file(path("fifo").c_str(), &back, &points), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(points, nullptr);
    close(writer);
}

// The header mixes two byte orders, as BytesOfTheFile shows: fringesPerFrame is left alone here
// just as it is stored least significant first there. Swapping twice gives the header back, so the
// same call serves both directions.
TEST(RampHeader, SwapReversesTheBigEndianWordsOnly)
{
    rr_ramp_hdr_t h{};
    h.magicNumber = 0x11223344;
    h.rampFpF = 0x01020304;
    h.fringesPerFrame = 0.25f;
    h.rampDir = 0x0A0B0C0D;
    EXPECT_EQ(rr_swap_ramp_hdr(&h), 0);
    EXPECT_EQ(h.magicNumber, 0x44332211);
    EXPECT_EQ(h.rampFpF, 0x04030201);
    EXPECT_EQ(h.fringesPerFrame, 0.25f);
    EXPECT_EQ(h.rampDir, 0x0A0B0C0D);
    rr_swap_ramp_hdr(&h);
    EXPECT_EQ(h.magicNumber, 0x11223344);
}

// Checks the text of the dump with both layouts of the points. The byte ranges count from 1, so
// sampleClkFreq at offset 36 is shown as 37-40.
TEST(RampHeader, Dump)
{
    rr_ramp_hdr_t h = valid_header(12);
    h.magicNumber = RR_MAGIC;
    h.polar = 'p';
    h.fringesPerFrame = 0.25f;
    h.rampTriple[2] = 1.5f;
    // Set to a value that is not 0, to show that the dump leaves this field out whatever it holds.
    h.rampFpF = 99;
    std::vector<uint16_t> pts(12);
    for (int i = 0; i < 12; ++i)
        pts[i] = static_cast<uint16_t>(100 + i);
    FILE *f = std::tmpfile();
    rr_print_ramp_hdr(f, &h, pts.data(), 0);
    std::string text = scratch::stream_text(f);
    std::fclose(f);
    EXPECT_EQ(text.substr(0, text.find('\n', 0) + 1), "#   1-  4  magicNumber        = 1380011345\n");
    EXPECT_NE(text.find("#  37- 40  sampleClkFreq      = 15.75\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#  77- 80  rampTriple[2]      = 1.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#  85- 88  polar              = p\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# 169-172  fringesPerFrame    = 0.25\n"), std::string::npos) << text;
    // With the last argument 0 the line breaks after each point whose index divides by ten and
    // after the last one: 100 stands alone, 101 to 110 share a line, and 111 ends the text.
    EXPECT_NE(text.find("# 177-180  wavelenSelect      = 0\n# 197-328  spare             \n# sizeof rr_ramp_hdr_t = 328\n"
                        "100  \n101  102  103  104  105  106  107  108  109  110  \n111  \n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("rampFpF"), std::string::npos);
    EXPECT_EQ(text.find("rampDir"), std::string::npos);

    f = std::tmpfile();
    // With the last argument 1 each point has a line of its own, without the trailing spaces.
    rr_print_ramp_hdr(f, &h, pts.data(), 1);
    text = scratch::stream_text(f);
    std::fclose(f);
    EXPECT_NE(text.find("= 328\n100\n101\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "111\n");
}

}  // namespace
