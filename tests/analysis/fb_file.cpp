// Tests of the frame-buffer file and the coordinate-pair file on disk.
#include "analysis/fb_file.h"
#include "analysis/xy_file.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "support/lonely_fifo.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the frame-buffer file and the coordinate-pair file against real files on disk, both by
// round trip and by feeding the readers damaged input. Each test gets a directory of its own, made
// in SetUp and removed in TearDown, and builds its file names with path(). Good files come from
// the writers under test; bad ones and those in the older form are put together byte by byte with
// put32 and write_bytes, or as text with write_text. The captured print output is shared state
// within a test: where a test compares messages from several reads, it clears the capture between
// them.
class Files : public ::testing::Test {
protected:
    fs::path dir;
    scratch::CapturePrint print;
    void SetUp() override
    {
        // Process id and test name together keep two test programs, or two tests of one program,
        // from sharing a directory when they run at the same time.
        dir = fs::temp_directory_path() / ("tinkra_fb_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
    }
    std::string path(const char *name) { return (dir / name).string(); }
    void write_bytes(const std::string &p, const std::vector<uint8_t> &b)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a reader may open the file right after. Binary mode keeps newline bytes in pixel data
        // unchanged.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::vector<uint8_t> read_bytes(const std::string &p)
    {
        std::ifstream f(p, std::ios::binary);
        // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an
        // empty vector, not an error.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    void write_text(const std::string &p, const std::string &t) { std::ofstream(p) << t; }
};

// Appends v low byte first, whatever the byte order of the machine. The cast to unsigned makes the
// shift well defined for negative values: -2 becomes FE FF FF FF.
void put32(std::vector<uint8_t> &b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A 16-bit, 3-frame buffer with a window whose width is not a multiple of 4.
void make_buffer(mt_frame_buf_t *fb)
{
    mt_init_fb(fb);
    const Window w{2, 1, 10, 7};
    ASSERT_EQ(mt_alloc_frame_buf(fb, &w, 3, 2, 12), NO_ERROR);
    // The factor 31 is odd, so the pattern repeats only after 256 bytes; a shift by a few bytes in
    // the file would show up. The whole allocation is filled, row padding included.
    for (uint32_t i = 0; i < fb->alloc_size; ++i)
        fb->matrix[i] = static_cast<uint8_t>(i * 31 + 7);
}

TEST_F(Files, FrameBufferRoundTrip)
{
    mt_frame_buf_t a, b;
    make_buffer(&a);
    mt_init_fb(&b);
    const std::string p = path("data.fb");
    ASSERT_EQ(fb_write_file(p.c_str(), &a), NO_ERROR);
    const auto bytes = read_bytes(p);
    // A marker word of 4 bytes and a descriptor of 96 come before the pixels. Offsets written as 4
    // + n below are byte n of the descriptor.
    ASSERT_EQ(bytes.size(), 100u + a.alloc_size);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "\xff\xff\xff\xff", 4));
    uint32_t alloc = 0;
    std::memcpy(&alloc, bytes.data() + 4, 4);  // little-endian on this machine
    EXPECT_EQ(alloc, a.alloc_size);
    EXPECT_EQ(bytes[4 + 92], 3);  // n_buckets
    EXPECT_EQ(bytes[4 + 32], 2);  // elem_size
    // The buffer holds storage when it is written, so these 16 bytes are zero only because the
    // writer clears them instead of copying the descriptor as it stands in memory.
    for (int i = 72; i < 88; ++i)
        EXPECT_EQ(bytes[4 + i], 0) << "no memory address is stored";

    ASSERT_EQ(fb_read_file(p.c_str(), &b), NO_ERROR);
    EXPECT_EQ(b.n_buckets, 3);
    EXPECT_EQ(b.elem_size, 2u);
    EXPECT_EQ(b.elem_res, 12u);
    EXPECT_EQ(b.window.x, 2);
    EXPECT_EQ(b.window.width, 10);
    EXPECT_EQ(b.stored.width, a.stored.width);
    // alloc_size covers the three frames, so a third of it is one frame with its row padding.
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(0, std::memcmp(mt_fb_frame(&b, f), mt_fb_frame(&a, f), a.alloc_size / 3)) << f;
    // Reading again into a buffer that holds frames frees them first.
    ASSERT_EQ(fb_read_file(p.c_str(), &b), NO_ERROR);
    mt_free_fb(&a);
    mt_free_fb(&b);
}

TEST_F(Files, FrameBufferOneBlockPerFrameRoundTrip)
{
    mt_frame_buf_t a, b;
    mt_init_fb(&a);
    mt_init_fb(&b);
    // Set after mt_init_fb and before the allocation, which lays the frames out by it.
    a.per_frame = 1;
    const Window w{0, 0, 8, 4};
    ASSERT_EQ(mt_alloc_frame_buf(&a, &w, 2, 1, 8), NO_ERROR);
    for (int f = 0; f < 2; ++f)
        std::memset(mt_fb_frame(&a, f), 10 + f, a.alloc_blocksize);
    const std::string p = path("blocks.fb");
    ASSERT_EQ(fb_write_file(p.c_str(), &a), NO_ERROR);
    ASSERT_EQ(fb_read_file(p.c_str(), &b), NO_ERROR);
    // The layout in memory is not kept by the file: frames written from separate blocks come back
    // in a single one.
    EXPECT_EQ(b.per_frame, 0u);
    // A frame is 8 x 4 one-byte pixels, 32 bytes. The last byte of frame 0 and the first of frame
    // 1 meet at the seam, where a wrong block size would mix 10 and 11.
    EXPECT_EQ(mt_fb_frame(&b, 0)[31], 10);
    EXPECT_EQ(mt_fb_frame(&b, 1)[0], 11);
    mt_free_fb(&a);
    mt_free_fb(&b);
}

// Frames of a large camera are hundreds of megabytes: the user's stop is asked between megabytes of
// them, in one block and one block per frame alike, and a stop leaves the old file as it was and no
// temporary file beside it.
TEST_F(Files, AStopWhileTheFramesAreWrittenLeavesTheOldFile)
{
    const u_abort_fn saved = u_abort_hook;
    // Answers stop at the first question, so the write must end before its 6 MiB of frames are
    // out.
    u_abort_hook = [](void *) { return 1; };
    for (uint32_t per_frame : {0u, 1u}) {
        SCOPED_TRACE(per_frame ? "a block per frame" : "one block");
        mt_frame_buf_t fb;
        mt_init_fb(&fb);
        fb.per_frame = per_frame;
        const Window w{0, 0, 1024, 1024};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 3, 2, 12), NO_ERROR);   // two megabytes a frame
        const std::string p = path("keep.fb");
        write_text(p, "precious");
        EXPECT_EQ(fb_write_file(p.c_str(), &fb), ERR_WEXHAVEN_ABORTED);
        const auto kept = read_bytes(p);
        EXPECT_TRUE(std::string(kept.begin(), kept.end()) == "precious") << kept.size() << " bytes";
        // Counts the directory entries; the one expected is keep.fb itself.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary is left";
        mt_free_fb(&fb);
    }
    u_abort_hook = saved;
}

TEST_F(Files, FrameBufferBadFiles)
{
    mt_frame_buf_t a, b;
    make_buffer(&a);
    mt_init_fb(&b);
    const std::string good = path("good.fb");
    ASSERT_EQ(fb_write_file(good.c_str(), &a), NO_ERROR);
    const auto bytes = read_bytes(good);
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
        int want;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, ERR_PREMATURE_EOF});
    cases.push_back({"descriptor cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 50), ERR_PREMATURE_EOF});
    cases.push_back({"pixels cut", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), ERR_PREMATURE_EOF});
    auto longer = bytes;
    longer.push_back(0);
    cases.push_back({"trailing data", longer, ERR_CANT_READ_FILE});
    auto huge = bytes;
    // Four extra bytes at the end; the claimed size still lies far beyond the file.
    put32(huge, 0);
    std::memcpy(huge.data() + 4, "\xff\xff\xff\xff", 4);  // alloc_size 4 GiB - 1
    cases.push_back({"alloc_size beyond the file", huge, ERR_PREMATURE_EOF});
    auto wide = bytes;
    // Low byte FF and high byte 7F give a width of 32767, while the stored window and the pixel
    // data stay those of a 10-pixel width.
    wide[4 + 56] = 0xFF;  // window width 0x7FFF... -> stored no longer matches
    wide[4 + 57] = 0x7F;
    cases.push_back({"window beyond the data", wide, ERR_CANT_READ_FILE});
    auto frames = bytes;
    frames[4 + 92] = 100;  // frame count larger than the data
    cases.push_back({"too many frames", frames, ERR_CANT_READ_FILE});
    auto size3 = bytes;
    size3[4 + 32] = 3;  // three bytes per pixel
    cases.push_back({"pixel size", size3, ERR_CANT_READ_FILE});
    // A first word of -1 marks the current form and a positive one is the width in the older form;
    // -2 is neither.
    std::vector<uint8_t> minus2;
    put32(minus2, -2);
    cases.push_back({"first word -2", minus2, ERR_CANT_READ_FILE});
    std::vector<uint8_t> old_big;
    // A width of 40000 does not fit the signed 16-bit window fields, whose largest value is 32767.
    put32(old_big, 40000);
    put32(old_big, 10);
    put32(old_big, 1);
    cases.push_back({"older form too wide", old_big, ERR_CANT_READ_FILE});
    std::vector<uint8_t> old_cut;
    put32(old_cut, 4);
    put32(old_cut, 4);
    put32(old_cut, 2);
    // The header promises 4 x 4 x 2 = 32 pixel bytes and only 20 follow.
    old_cut.resize(old_cut.size() + 20);
    cases.push_back({"older form cut", old_cut, ERR_PREMATURE_EOF});
    // The same b goes through the cases in turn, so a failed read must leave it without storage
    // for the next one.
    for (const Case &c : cases) {
        const std::string p = path("bad.fb");
        write_bytes(p, c.data);
        EXPECT_EQ(fb_read_file(p.c_str(), &b), c.want) << c.name;
        EXPECT_EQ(b.matrix, nullptr) << c.name;
    }
    EXPECT_EQ(fb_read_file(path("missing.fb").c_str(), &b), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(fb_write_file((dir / "no" / "such" / "dir.fb").c_str(), &a), ERR_CANT_CREATE_FILE);
    mt_free_fb(&a);
}

// A FIFO without a peer is refused at once as a place to write and as a file to read: neither waits.
TEST_F(Files, FifoWithoutAPeerNeverWaits)
{
    const std::string fifo = path("fifo");
    ASSERT_TRUE(lonely_fifo::make(fifo));
    mt_frame_buf_t a;
    make_buffer(&a);
    mt_frame_buf_t b;
    mt_init_fb(&b);
    mt_vector_t pairs;
    mt_init_pairs(&pairs);
    lonely_fifo::Watchdog watchdog;
    // The two writers name the same refusal differently: the frame-buffer file says it cannot
    // create, the pair file that it cannot open.
    EXPECT_EQ(fb_write_file(fifo.c_str(), &a), ERR_CANT_CREATE_FILE);
    EXPECT_EQ(fb_read_file(fifo.c_str(), &b), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(coord_pair_file_write(fifo.c_str(), &pairs), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(coord_pair_file_read(fifo.c_str(), &pairs), ERR_CANT_OPEN_FILE);
    mt_free_fb(&a);
    mt_free_fb(&b);
    mt_free_pairs(&pairs);
}

TEST_F(Files, FrameBufferOlderForm)
{
    // 6 x 3 pixels, 2 frames, packed rows; in memory rows are 8 wide.
    std::vector<uint8_t> d;
    // The older form has no marker: width, height and frame count come first, then one byte per
    // pixel.
    put32(d, 6);
    put32(d, 3);
    put32(d, 2);
    for (int i = 0; i < 36; ++i)
        d.push_back(static_cast<uint8_t>(i));
    const std::string p = path("old.fb");
    write_bytes(p, d);
    mt_frame_buf_t b;
    mt_init_fb(&b);
    ASSERT_EQ(fb_read_file(p.c_str(), &b), NO_ERROR);
    EXPECT_EQ(b.elem_size, 1u);
    EXPECT_EQ(b.elem_res, 8u);
    EXPECT_EQ(b.n_buckets, 2);
    EXPECT_EQ(b.window.width, 6);
    EXPECT_EQ(b.window.height, 3);
    // Row 1 starts at byte 6 of the packed file but at index 8 in memory, so the value 6 shows
    // that rows were spread to the stored width. Below, the last pixel of frame 1 is 18 + 2 * 6 +
    // 5 = 35.
    EXPECT_EQ(mt_fb_frame(&b, 0)[b.stored.width * 1 + 0], 6);
    EXPECT_EQ(mt_fb_frame(&b, 1)[b.stored.width * 2 + 5], 35);
    mt_free_fb(&b);
}

TEST_F(Files, PairFileReadsCommentsBlanksAndSeparators)
{
    const std::string p = path("pairs.txt");
    // Covers a comment, an empty line, a line of blanks only, a CRLF ending, a tab with a space, a
    // doubled comma and text after the second number, which is ignored.
    write_text(p, "# x y\n\n  \t\n1.5, 2\r\n3\t 4\n-1e3,,5e-2 extra\n");
    mt_vector_t list;
    mt_init_pairs(&list);
    ASSERT_EQ(coord_pair_file_read(p.c_str(), &list), NO_ERROR);
    ASSERT_EQ(list.count, 3u);
    const auto *e = static_cast<const mt_pair_t *>(list.data);
    EXPECT_EQ(e[0].x, 1.5f);
    EXPECT_EQ(e[0].y, 2.0f);
    EXPECT_EQ(e[1].x, 3.0f);
    EXPECT_EQ(e[1].y, 4.0f);
    EXPECT_EQ(e[2].x, -1000.0f);
    EXPECT_EQ(e[2].y, 0.05f);
    EXPECT_TRUE(print.text().empty());
    mt_free_pairs(&list);
}

TEST_F(Files, PairFileErrors)
{
    mt_vector_t list;
    mt_init_pairs(&list);
    const std::string p = path("bad.txt");
    write_text(p, "# head\n1 2\n1.5 abc\n");
    EXPECT_EQ(coord_pair_file_read(p.c_str(), &list), ERR_CANT_READ_FILE);
    EXPECT_EQ(print.text(), "Error in data file " + p + "\nLine 3:\n1.5 abc\n");
    EXPECT_EQ(list.data, nullptr);

    print.clear();
    write_text(p, "# nothing\n\n");
    EXPECT_EQ(coord_pair_file_read(p.c_str(), &list), ERR_CANT_READ_FILE);
    // With no pair at all there is no line to blame, so the message carries neither a number nor a
    // text.
    EXPECT_EQ(print.text(), "No coordinate pair data found.\nError in data file " + p + "\n");

    print.clear();
    write_text(p, "7\n");
    EXPECT_EQ(coord_pair_file_read(p.c_str(), &list), ERR_CANT_READ_FILE);
    EXPECT_EQ(print.text(), "Error in data file " + p + "\nLine 1:\n7\n");

    print.clear();
    write_text(p, "1 2\n" + std::string(600, '3') + " 4\n5 6\n");  // a line past the 512-byte buffer
    EXPECT_EQ(coord_pair_file_read(p.c_str(), &list), ERR_CANT_READ_FILE);
    // The overlong line is refused under its own number; its tail must not be taken for a further
    // line.
    EXPECT_NE(print.text().find("Line 2:\n"), std::string::npos);

    print.clear();
    EXPECT_EQ(coord_pair_file_read(path("missing.txt").c_str(), &list), ERR_CANT_OPEN_FILE);
    EXPECT_TRUE(print.text().empty());
}

TEST_F(Files, PairFileWriteFormatAndRoundTrip)
{
    mt_vector_t list;
    mt_init_pairs(&list);
    ASSERT_EQ(mt_resize_pairs(&list, 2, 0), NO_ERROR);
    auto *e = static_cast<mt_pair_t *>(list.data);
    e[0] = mt_pair_t{1.0f, 2.0f};
    e[1] = mt_pair_t{0.000001234f, 5e10f};
    const std::string p = path("out.txt");
    ASSERT_EQ(coord_pair_file_write(p.c_str(), &list), NO_ERROR);
    std::ifstream f(p);
    std::string l1, l2;
    std::getline(f, l1);
    std::getline(f, l2);
    // Two right-aligned fields of 13 characters with a space between them: 13 + 1 + 13 = 27.
    EXPECT_EQ(l1, std::string(12, ' ') + "1" + std::string(13, ' ') + "2");
    EXPECT_EQ(l1.size(), 27u);
    EXPECT_EQ(l2, "    1.234e-06         5e+10");
    mt_vector_t back;
    mt_init_pairs(&back);
    ASSERT_EQ(coord_pair_file_read(p.c_str(), &back), NO_ERROR);
    ASSERT_EQ(back.count, 2u);
    EXPECT_FLOAT_EQ(static_cast<mt_pair_t *>(back.data)[1].x, 1.234e-6f);
    EXPECT_EQ(coord_pair_file_write(p.c_str(), nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(coord_pair_file_write((dir / "no" / "x.txt").c_str(), &list), ERR_CANT_OPEN_FILE);
    mt_free_pairs(&list);
    mt_free_pairs(&back);
}

}  // namespace
