// Tests of the phase data file: sizes, header formats, big-endian fields, wide paths, and refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/phase_datafile.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "support/lonely_fifo.h"

namespace {

namespace fs = std::filesystem;

// Writes small matrices with dat_write into a fresh directory for the running test, then reads the
// file back as raw bytes and checks the header fields and data at fixed offsets. Mats supplies
// matrices whose first values show byte order and sign, slurp loads the file, and be16 and be32
// decode it without help from the writer's own code. The remaining tests make the write fail and
// check the error code and, where a file already existed, that its content survives.
class DataFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The process id and the test name keep runs side by side from sharing, and at TearDown
        // deleting, each other's directory.
        dir = fs::temp_directory_path() / ("tinkra_dat_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into it.
    static std::vector<uint8_t> slurp(const fs::path &p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static uint32_t be32(const std::vector<uint8_t> &b, size_t at)
    {
        // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a first byte
        // such as 0x88 would be shifted into the sign bit.
        return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
    }
    static uint16_t be16(const std::vector<uint8_t> &b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
};

// With frames at 0 the intensity matrix stays as initialised and only the map gets a size and
// values.
struct Mats {
    mt_matrix_t in{}, map{};
    Mats(Window w, int16_t frames)
    {
        mt_init_intens(&in);
        mt_init_map32(&map);
        if (frames > 0) {
            EXPECT_EQ(mt_resize_intens(&in, &w, frames, 0), 0);
            in.max_value = 4095;
            auto *p = static_cast<uint16_t *>(in.matrix);
            // 0x1234 has two different bytes, so a swapped order shows at once; the other samples
            // hold their own index.
            for (int i = 0; i < frames * w.width * w.height; ++i)
                p[i] = static_cast<uint16_t>(i == 0 ? 0x1234 : i);
        }
        EXPECT_EQ(mt_resize_map32(&map, &w, 0), 0);
        auto *m = static_cast<int32_t *>(map.matrix);
        for (int i = 0; i < w.width * w.height; ++i)
            m[i] = i == 0 ? -2 : i;
    }
    ~Mats()
    {
        mt_free_intens(&in);
        mt_free_map32(&map);
    }
};

TEST_F(DataFile, PhaseMapAloneIsFormatOne)
{
    Mats m({3, 4, 100, 80}, 0);
    const std::string path = (dir / "a.dat").string();
    ASSERT_EQ(dat_write(path.c_str(), nullptr, nullptr, nullptr, &m.map), 0);
    const auto b = slurp(path);
    // The header is followed by 100 * 80 pixels of 4 bytes, which is 32000.
    ASSERT_EQ(b.size(), 834u + 32000u);
    EXPECT_EQ(be32(b, 0), 0x881B036Fu);
    EXPECT_EQ(be16(b, 4), 1);
    EXPECT_EQ(be32(b, 6), 834u);
    // Without intensity data this range, which includes the frame count at 56, the full scale at
    // 58 and the block size at 60, must be zero.
    for (size_t at = 48; at < 64; ++at)
        EXPECT_EQ(b[at], 0) << at;
    EXPECT_EQ(be16(b, 64), 3);
    EXPECT_EQ(be16(b, 66), 4);
    EXPECT_EQ(be16(b, 68), 100);
    EXPECT_EQ(be16(b, 70), 80);
    EXPECT_EQ(be32(b, 72), 32000u);
    EXPECT_EQ(be32(b, 834), 0xFFFFFFFEu);  // -2
    EXPECT_EQ(be32(b, 838), 1u);
}

TEST_F(DataFile, IntensityThenPhaseWithIdentity)
{
    Mats m({0, 0, 64, 48}, 5);
    dat_ident_t id{};
    id.code = 3;
    std::strcpy(id.text, "Jun 11 2024");
    id.aux[2] = 0xABCD;
    const std::string path = (dir / "b.dat").string();
    ASSERT_EQ(dat_write(path.c_str(), &id, nullptr, &m.in, &m.map), 0);
    const auto b = slurp(path);
    // Five frames of 64 * 48 samples at 2 bytes make 30720, and the map at 4 bytes a pixel makes
    // 12288.
    ASSERT_EQ(b.size(), 834u + 30720u + 12288u);
    EXPECT_EQ(be16(b, 10), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&b[12])), "Jun 11 2024");
    EXPECT_EQ(be16(b, 46), 0xABCD);
    EXPECT_EQ(be16(b, 56), 5);
    EXPECT_EQ(be16(b, 58), 4095);
    EXPECT_EQ(be32(b, 60), 30720u);
    EXPECT_EQ(b[834], 0x12);
    EXPECT_EQ(b[835], 0x34);
    EXPECT_EQ(be16(b, 836), 1);
    // The phase block starts right behind the intensity block, and its first value is the -2 from
    // Mats.
    EXPECT_EQ(be32(b, 834 + 30720), 0xFFFFFFFEu);
}

TEST_F(DataFile, ExtendedHeaderChoosesTheFormat)
{
    Mats m({0, 0, 4, 2}, 0);
    dat_ext_hdr_t ext{};
    dat_ext_set_f32(&ext, 164, 0.5f);
    dat_ext_set_f32(&ext, 168, 6.328e-7f);
    dat_ext_set_u16(&ext, 234, 640);
    dat_ext_set_u16(&ext, 218, 2);
    const std::string p2 = (dir / "f2.dat").string();
    ASSERT_EQ(dat_write(p2.c_str(), nullptr, &ext, nullptr, &m.map), 0);
    auto b = slurp(p2);
    // The first word goes up by one with the format: it ends in 6F for format 1, 70 for format 2
    // and 71 for format 3.
    EXPECT_EQ(be32(b, 0), 0x881B0370u);
    EXPECT_EQ(be16(b, 4), 2);
    EXPECT_EQ(b.size(), 834u + 32u);
    EXPECT_EQ(be32(b, 164), 0x3F000000u);  // 0.5f big-endian
    EXPECT_EQ(be16(b, 234), 640);
    EXPECT_EQ(be16(b, 218), 2);

    // This byte belongs at file offset 962, past the end of an 834-byte header, so setting it
    // forces the 4096-byte format.
    ext.bytes[900] = 1;
    const std::string p3 = (dir / "f3.dat").string();
    ASSERT_EQ(dat_write(p3.c_str(), nullptr, &ext, nullptr, &m.map), 0);
    b = slurp(p3);
    EXPECT_EQ(be32(b, 0), 0x881B0371u);
    EXPECT_EQ(be32(b, 6), 4096u);
    EXPECT_EQ(b.size(), 4096u + 32u);
    // Record byte 900 follows all seven gaps: file offset 76 + 900 - 14.
    EXPECT_EQ(b[962], 1);
    EXPECT_EQ(dat_ext_offset(198), 124);  // a field right after the first gap
    // The same mapping backwards, behind all the gaps: 838 - 76 + 14 = 776.
    EXPECT_EQ(dat_ext_offset(838), 776);
}

TEST_F(DataFile, NothingToWriteLeavesTheFileAlone)
{
    const fs::path p = dir / "keep.dat";
    std::ofstream(p) << "precious";
    mt_matrix_t none;
    mt_init_map32(&none);
    EXPECT_EQ(dat_write(p.string().c_str(), nullptr, nullptr, nullptr, &none), ERR_INVALID_PARAM);
    // Eight bytes is the length of the old content, so the refusal came before the file was
    // truncated.
    EXPECT_EQ(slurp(p).size(), 8u);
    Mats m({0, 0, 2, 2}, 0);
    // The parent directory does not exist, so creating the file must fail.
    EXPECT_EQ(dat_write((dir / "no" / "such.dat").string().c_str(), nullptr, nullptr, nullptr, &m.map),
              ERR_CANT_CREATE_FILE);
}

// The blocks of a large camera are hundreds of megabytes: the user's stop is asked between pieces of
// them, and a stop leaves the old file as it was and no temporary file beside it.
TEST_F(DataFile, AStopWhileTheBlocksAreWrittenLeavesTheOldFile)
{
    const u_abort_fn saved = u_abort_hook;
    // The hook asks for a stop every time it is called, so the first question already ends the
    // write.
    u_abort_hook = [](void *) { return 1; };
    const struct {
        const char *name;
        int16_t frames;   // 0: the phase map alone
    } rows[] = {{"frames and map", 5}, {"map alone", 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path p = dir / "keep.dat";
        // The unnamed stream closes at the end of this statement, so the old content is on disk
        // before dat_write starts.
        std::ofstream(p) << "precious";
        Mats m({0, 0, 1024, 512}, row.frames);   // the map alone is two megabytes
        EXPECT_EQ(dat_write(p.string().c_str(), nullptr, nullptr, row.frames > 0 ? &m.in : nullptr, &m.map),
                  ERR_WEXHAVEN_ABORTED);
        const auto kept = slurp(p);
        EXPECT_TRUE(std::string(kept.begin(), kept.end()) == "precious") << kept.size() << " bytes";
        // Both rows use the same file name, so exactly one directory entry is right in each pass.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary is left";
    }
    // The hook is global and would stop later tests too. The checks above are EXPECTs, so a
    // failure still reaches this line.
    u_abort_hook = saved;
}

TEST_F(DataFile, AFifoWithoutAReaderIsRefusedAtOnce)
{
    const std::string fifo = (dir / "fifo").string();
    ASSERT_TRUE(lonely_fifo::make(fifo));
    Mats m({0, 0, 4, 3}, 0);
    // Opening a FIFO for writing normally blocks until a reader comes, so the watchdog has to
    // exist before the call.
    lonely_fifo::Watchdog watchdog;
    EXPECT_EQ(dat_write(fifo.c_str(), nullptr, nullptr, nullptr, &m.map), ERR_CANT_CREATE_FILE);
}

TEST_F(DataFile, WidePathFromTheThirdByte)
{
    Mats m({0, 0, 2, 2}, 0);
    const std::string name = (dir / "w\xC3\xA9.dat").string();  // UTF-8 of the same name
    // The bytes FF FE mark the path as wide; 16-bit units follow, low byte first.
    std::string wide = "\xFF\xFE";
    // Each byte becomes one unit with a zero high byte, which is right only while the directory
    // path is plain ASCII.
    for (unsigned char c : (dir / "w").string())
        wide += std::string{static_cast<char>(c), '\0'};
    // The explicit length keeps the zero byte, where a plain C string would end. E9 00 is the unit
    // for the character that UTF-8 writes as C3 A9.
    wide += std::string("\xE9\0", 2);
    for (char c : std::string(".dat"))
        wide += std::string{c, '\0'};
    // A wide string ends with a whole zero unit, so two zero bytes are added.
    wide += std::string("\0\0", 2);
    ASSERT_EQ(dat_write(wide.c_str(), nullptr, nullptr, nullptr, &m.map), 0);
    EXPECT_EQ(slurp(name).size(), 834u + 16u);
}

}  // namespace
