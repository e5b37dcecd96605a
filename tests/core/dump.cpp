// Record dumps: printed forms of windows, matrices, frame buffers, lists and fit records, with data CRCs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/dump_analysis.h"
#include "core/crc32.h"
#include "analysis/map_stats.h"
#include "analysis/surface_fit.h"
#include "core/dump.h"
#include "core/framebuf.h"
#include "core/matrix.h"

namespace {

// Runs a dump into a temporary file and returns what it wrote.
template <typename F>
std::string dumped(F dump)
{
    FILE *f = std::tmpfile();
    // A fatal assertion returns without a value, which a function returning a string cannot do, so
    // the non-fatal form is used.
    EXPECT_NE(f, nullptr);
    dump(f);
    // Standard C requires repositioning between writing and reading the same stream; this also
    // moves back to the start of the dump.
    std::rewind(f);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    // Closing a tmpfile stream also deletes the file, so nothing is left behind.
    std::fclose(f);
    return out;
}

// The CRC straight from its definition, one bit at a time: reflected
// polynomial 0xEDB88320, register starting at 0, no final inversion.
uint32_t crc_bitwise(const uint8_t *p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        // In the reflected form the low bit is handled first, so each byte enters at the low end.
        // Byte 0x80 moves down to 1 in seven shifts, and the eighth shifts it out and leaves
        // 0xEDB88320.
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    }
    return crc;
}

std::string hex8(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%8.8X", v);
    return buf;
}

std::string ptr(const void *p)
{
    char buf[32];
    // The printed form of a pointer, null included, depends on the C library, so expected texts
    // are made with the same format instead of being spelled out.
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// The text for the window {1, 2, 3, 1} that most tests here use. Numbers are right-aligned in four
// places after the equals sign and a space.
const char window_lines[] = "x      =    1\ny      =    2\nwidth  =    3\nheight =    1\n";

}  // namespace

TEST(Crc32, KnownValueAndDefinition)
{
    // This is not the common CRC-32 of the same text, because that one starts at all ones and
    // inverts the end result.
    EXPECT_EQ(crc32_buffer(3, "abc"), 0xCA6598D0u);
    // With length 0 no byte is taken in, so the starting value 0 comes back.
    EXPECT_EQ(crc32_buffer(0, "abc"), 0u);
    std::vector<uint8_t> bytes(1000);
    // Taken alone, i * 131 would repeat every 256 bytes. The shifted term breaks that: byte 0 is 0
    // and byte 256 is 32.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t(i * 131 + (i >> 3));
    EXPECT_EQ(crc32_buffer(uint32_t(bytes.size()), bytes.data()), crc_bitwise(bytes.data(), bytes.size()));
    uint32_t first = crc32_buffer(400, bytes.data());
    // The first result is the starting value for the rest. With no final inversion to undo, 400
    // bytes followed by 600 give the CRC of all 1000.
    EXPECT_EQ(crc32_update(first, 600, bytes.data() + 400), crc_bitwise(bytes.data(), bytes.size()));
}

TEST(Dump, Window)
{
    Window w{1, 2, 3, 1};
    EXPECT_EQ(dumped([&](FILE *f) { dump_window(f, &w); }), window_lines);
    // Checks a negative number and one wider than the four places: 32767 is printed in full and
    // pushes the line out by one.
    Window n{-12, 32767, -1, 0};
    EXPECT_EQ(dumped([&](FILE *f) { dump_window(f, &n); }), "x      =  -12\ny      = 32767\nwidth  =   -1\nheight =    0\n");
}

TEST(Dump, MatricesWithAndWithoutData)
{
    mt_matrix_t m;
    mt_init_map16(&m);
    m.window = {1, 2, 3, 1};
    // Before allocation the size is 0 and the pointer null, and the crc line is left out because
    // there is no data to cover.
    EXPECT_EQ(dumped([&](FILE *f) { dump_map16(f, &m); }),
              std::string("size   = 0\n") + window_lines + "matrix = " + ptr(nullptr) + "\n");
    ASSERT_EQ(mt_alloc_map16(&m), 0);
    const uint16_t v[3] = {0x6261, 0x0A63, 0xFFFF};
    std::memcpy(m.matrix, v, sizeof v);
    // The three 16-bit elements make 6 bytes. The CRC is taken over them as they lie in memory, so
    // the expectation holds for either byte order.
    std::string crc = hex8(crc_bitwise(reinterpret_cast<const uint8_t *>(v), 6));
    // The size line counts elements, 3, and not the 6 bytes.
    std::string want = std::string("size   = 3\n") + window_lines + "matrix = " + ptr(m.matrix) + "\ncrc    = " + crc + "\n";
    EXPECT_EQ(dumped([&](FILE *f) { dump_map16(f, &m); }), want);
    // The intensity dump prints the same record in the same form, so one expected text serves
    // both.
    EXPECT_EQ(dumped([&](FILE *f) { dump_intens(f, &m); }), want);
    mt_free_map16(&m);

    mt_init_map32(&m);
    // The window is set again after the init call and before allocating, since the allocation
    // takes its size from it.
    m.window = {1, 2, 3, 1};
    ASSERT_EQ(mt_alloc_map32(&m), 0);
    const int32_t d[3] = {-1, 0x7FFFFFF8, 12345};
    std::memcpy(m.matrix, d, sizeof d);
    EXPECT_EQ(dumped([&](FILE *f) { dump_map32(f, &m); }),
              std::string("size   = 3\n") + window_lines + "matrix = " + ptr(m.matrix) + "\ncrc    = " +
                  hex8(crc_bitwise(reinterpret_cast<const uint8_t *>(d), 12)) + "\n");
    mt_free_map32(&m);

    // A null record is dumped as a single word, without any of the field lines.
    EXPECT_EQ(dumped([&](FILE *f) { dump_map32(f, nullptr); }), "NULL\n");
    EXPECT_EQ(dumped([&](FILE *f) { dump_mask8(f, nullptr); }), "NULL\n");
    EXPECT_EQ(dumped([&](FILE *f) { dump_frame_buf(f, nullptr); }), "NULL\n");
}

TEST(Dump, MaskBits)
{
    mt_matrix_t m;
    mt_init_mask8(&m);
    m.window = {1, 2, 3, 1};
    for (uint8_t bits : {0, 5, 0x80}) {
        m.bits = bits;
        char b[32];
        // Zero is printed as plain 00 without the prefix, while 5 gives 0x05 and 0x80 gives 0x80.
        // In the zero case the format takes no argument, and the surplus one is ignored.
        std::snprintf(b, sizeof b, bits ? "bits = 0x%02x\n" : "bits = 00\n", bits);
        EXPECT_EQ(dumped([&](FILE *f) { dump_mask8(f, &m); }),
                  std::string("size = 0\n") + window_lines + "matrix = " + ptr(nullptr) + "\n" + b);
    }
}

TEST(Dump, FrameBufferWithTheKnownCrc)
{
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    Window w{1, 2, 3, 1};
    // The window asked for is 3 by 1, but the expected text shows 4 by 4 allocated. That is why it
    // has 16 bytes in the alloc lines and 3 in size and blocksize.
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 1, 1, 8), 0);
    std::memcpy(fb.matrix, "abc", 3);  // the held frame bytes: n_blocks x blocksize = 3
    std::string out = dumped([&](FILE *f) { dump_frame_buf(f, &fb); });
    std::string want = std::string("alloc_size       = 16\n") +
                       "[ alloc_win\nx      =    0\ny      =    0\nwidth  =    4\nheight =    4\n] alloc_win\n" +
                       "alloc_blocks     = 1\nalloc_blocksize  = 16\nalloc_elem_size  = 1\nelem_size        = 1\n"
                       "elem_res         = 8\nsize             = 3\nblocksize        = 3\nn_blocks         = 1\n" +
                       "[ window\n" + window_lines + "] window\n" +
                       "[ stored\nx      =    0\ny      =    0\nwidth  =    4\nheight =    4\n] stored\n" +
                       "matrix           = " + ptr(fb.matrix) + "\nqsize            = 1\nn_buckets        = 1\n" +
                       "crc    = 0xCA6598D0\n";
    // The CRC is that of the three held bytes, the same value as for abc in the CRC test. The
    // other allocated bytes must stay out of it.
    EXPECT_EQ(out, want);
    mt_free_fb(&fb);
    out = dumped([&](FILE *f) { dump_frame_buf(f, &fb); });
    // After freeing there is no data, so the crc line disappears while the other fields can still
    // be dumped.
    EXPECT_EQ(out.find("crc"), std::string::npos);
}

TEST(Dump, PerFrameBufferCrcCoversEveryFrame)
{
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    // Set before the allocation, so that the frames are then reached one by one through
    // frame_ptrs.
    fb.per_frame = 1;
    Window w{0, 0, 4, 4};
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 3, 1, 8), 0);
    std::vector<uint8_t> all;
    for (int f = 0; f < 3; f++)
        for (int i = 0; i < 16; i++) {
            // The largest value is 2 * 16 + 15 * 7 = 137, so nothing is cut off. The frames start
            // with 0, 16 and 32, so leaving one out or swapping two alters the CRC.
            fb.frame_ptrs[f][i] = uint8_t(f * 16 + i * 7);
            all.push_back(fb.frame_ptrs[f][i]);
        }
    std::string out = dumped([&](FILE *f) { dump_frame_buf(f, &fb); });
    EXPECT_NE(out.find("crc    = " + hex8(crc_bitwise(all.data(), all.size())) + "\n"), std::string::npos) << out;
    mt_free_fb(&fb);
}

TEST(Dump, Pairs)
{
    mt_vector_t v;
    mt_init_pairs(&v);
    ASSERT_EQ(mt_resize_pairs(&v, 2, 0), 0);
    auto *p = static_cast<mt_pair_t *>(v.data);
    p[0] = {1.5f, -2.25f};
    p[1] = {MT_PAIR_NODATA, 3.0f};
    // Each value takes 20 places, with five spaces between the two. A missing half is shown as 20
    // asterisks, and its partner is still printed.
    EXPECT_EQ(dumped([&](FILE *f) { dump_pairs(f, &v); }),
              "              1.5000" "     " "             -2.2500\n"
              "********************" "     " "              3.0000\n");
    mt_free_pairs(&v);
    EXPECT_EQ(dumped([&](FILE *f) { dump_pairs(f, nullptr); }), "NULL\n");
}

TEST(Dump, Bytes)
{
    uint8_t b[12];
    for (int i = 0; i < 12; i++)
        b[i] = uint8_t(i * 23);
    // The last argument picks the number form, here hexadecimal. Ten bytes go on a line, and the
    // leading offset is decimal: the second line begins at 10 with 230, printed as e6.
    EXPECT_EQ(dumped([&](FILE *f) { dump_bytes(f, b, 12, 1); }),
              "    0 00 17 2e 45 5c 73 8a a1 b8 cf\n   10 e6 fd\n");
    EXPECT_EQ(dumped([&](FILE *f) { dump_bytes(f, b, 3, 0); }), "    0   0  23  46\n");
    // Form 2 is octal: 23 is 2 * 8 + 7, printed as 027.
    EXPECT_EQ(dumped([&](FILE *f) { dump_bytes(f, b, 2, 2); }), "    0 000 027\n");
    // Form 3 is binary: 23 is 16 + 4 + 2 + 1. The offset counts from the pointer passed in, so it
    // is 0 although the data starts at the second byte.
    EXPECT_EQ(dumped([&](FILE *f) { dump_bytes(f, b + 1, 1, 3); }), "    0 00010111\n");
    // An unknown form still prints the offset but no values, whereas a length of 0 prints nothing
    // at all.
    EXPECT_EQ(dumped([&](FILE *f) { dump_bytes(f, b, 2, 9); }), "    0\n");
    EXPECT_EQ(dumped([&](FILE *f) { dump_bytes(f, b, 0, 1); }), "");
}

TEST(Dump, FitRecords)
{
    dump_line_fit_t l{};
    l.type = 7;
    l.offset = 1.25;
    l.npoints = 42;
    std::string out = dumped([&](FILE *f) { dump_line_fit(f, &l); });
    // Both lines are 23 characters long with their line ends, hence 46. Type 7 has no name here
    // and is shown as unknown.
    EXPECT_EQ(out.substr(0, 46), "type      =    unknown\noffset    =     1.2500\n");
    EXPECT_NE(out.find("npoints   =         42\n"), std::string::npos);

    dump_fit_all_t a{};
    a.pst_offset = 2.0;
    a.pln_spare = 99.0;  // not printed
    a.cyl_y2_coef = -0.5;
    out = dumped([&](FILE *f) { dump_fit_all(f, &a); });
    EXPECT_EQ(out.substr(0, 30), "pst_offset    =     2.0000\npln");
    // No other field set here contains these digits, so finding them anywhere would mean the spare
    // had been printed.
    EXPECT_EQ(out.find("99"), std::string::npos);
    EXPECT_NE(out.find("cyl_y2_coef   =    -0.5000\n"), std::string::npos);

    dump_poly_coefs_t c{};
    // The count limits how many coefficients are printed: two lines appear, including the first
    // one, which was left at zero.
    c.count = 2;
    c.coef[1] = 3.0;
    c.radius2 = 400;
    EXPECT_EQ(dumped([&](FILE *f) { dump_poly_coefs(f, &c); }),
              "coef[ 0] =     0.0000\ncoef[ 1] =     3.0000\ncenter_x =   0\ncenter_y =   0\nradius2  = 400\n");

    dump_fid_fit_t fid{};
    fid.rmserr = 0.5;
    fid.nfids = 4;
    out = dumped([&](FILE *f) { dump_fid_fit(f, &fid); });
    EXPECT_NE(out.find("rmserr= 0.5\nnfids = 4\n"), std::string::npos);

    dump_table30_t t{};
    t.unity = 4096;
    // The first index is the column and the second the row, so the value turns up in the fourth
    // column of the line numbered 29.
    t.col[3][29] = 1.5;
    out = dumped([&](FILE *f) { dump_table30(f, &t); });
    EXPECT_EQ(out.substr(0, 16), "unity  =   4096\n");
    EXPECT_NE(out.find("29      0.0000     0.0000     0.0000     1.5000\n"), std::string::npos);
}

TEST(Dump, AnalysisRecords)
{
    fit_terms_t t{};
    t.type = 2;
    t.x2y2_coef = 0.125;
    t.center_x = -1;
    t.center_y = 240;
    std::string out = dumped([&](FILE *f) { dump_fit_terms(f, &t); });
    EXPECT_EQ(out.substr(0, 23), "type      =     sphere\n");
    EXPECT_NE(out.find("x2y2_coef =     0.1250\n"), std::string::npos);
    EXPECT_NE(out.find("center_x  =         -1\ncenter_y  =        240\n"), std::string::npos);
    EXPECT_EQ(out.find("rms"), std::string::npos);
    t.type = 7;
    EXPECT_EQ(dumped([&](FILE *f) { dump_fit_terms(f, &t); }).substr(0, 23), "type      =    unknown\n");
    EXPECT_EQ(dumped([&](FILE *f) { dump_fit_terms(f, nullptr); }), "NULL\n");

    pv_result_t pv{};
    pv.pv = 1000;
    pv.mean = 2.5;
    pv.npoints = 12;
    out = dumped([&](FILE *f) { dump_pv_result(f, &pv); });
    EXPECT_EQ(out.substr(0, 20), "pv       =     1000\n");
    EXPECT_NE(out.find("mean     =      2.5\n"), std::string::npos);
    EXPECT_NE(out.find("npoints  =       12\n"), std::string::npos);

    cn_region_t r[2] = {};
    // The members are the point count, region number and distance, then the bounds. The dump
    // prints them in another order, and its region number comes from the record, not from the
    // position in the array.
    r[0] = {150, 3, 7, 1, 2, 30, 40};
    r[1] = {9, 12, 0, -1, 0, 5, 6};
    EXPECT_EQ(dumped([&](FILE *f) { dump_regions(f, r, 2); }),
              "region=  3  npoints=  150  xmin=  1  ymin=  2  xmax= 30  ymax= 40  dist=  7\n"
              "region= 12  npoints=    9  xmin= -1  ymin=  0  xmax=  5  ymax=  6  dist=  0\n");

    cn_params_t p{};
    p.phase_res = 1;
    p.min_area_pixels = 20;
    p.pre_filter = 1.0f;
    out = dumped([&](FILE *f) { dump_cn_params(f, &p); });
    EXPECT_NE(out.find("phase_res       = HI (1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("min_area_pixels = 20\n"), std::string::npos);
    // A float is shown both as a number and as its stored bits. For 1.0 these are sign 0, exponent
    // 127 and an empty fraction, which makes 0x3F800000.
    EXPECT_NE(out.find("pre_filter      = 1 (0x3F800000)\n"), std::string::npos) << out;
    // The reference mask was left null, so the nested dump puts the word for a null record between
    // its brackets.
    EXPECT_NE(out.find("ref_mask:[\nNULL\n]\n"), std::string::npos);
}
