// The bad-pixel manager against files on disk: the file format and its errors, the storage
// limits, sorting, the records made from the calibration list, the lookup of the camera's mode,
// marking frames and the cached mask, and an under-sampling of 0.
#include "config/cb_bad_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "core/dirs.h"
#include "core/err.h"
#include "support/lonely_fifo.h"
#include "support/scratch.h"

namespace {

class BadPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        u_dirs_forget();
        si.instrBdType = IB_VOVE;
        si.systemSerial = 42;
        si.grabCameraSel = 0;
        si.grabUnder = 1;
        si.grabSize = {640, 480};
        si.cameraRate = 60.0;
        si.cameraBad[0].x = -1;
    }
    void TearDown() override
    {
        cb_mgr_free(&si);
        u_dirs_forget();
    }

    // Writes the file under its default name and loads it.
    int32_t load(const std::string &text)
    {
        scratch::write_file(dir / "bpix_42.dat", text);
        si.cameraBpix = 1;
        return cb_mgr_load(&si);
    }

    std::vector<std::pair<int, int>> pixels(int32_t record) const
    {
        std::vector<std::pair<int, int>> out;
        const auto *px = static_cast<const cb_pixel_t *>(si.badInfo[record].pixels.data);
        for (uint32_t i = 0; i < si.badInfo[record].pixels.count; ++i)
            out.emplace_back(px[i].x, px[i].y);
        return out;
    }

    scratch::Dir dir;
    scratch::Env env{"WX_CONFIG_DIR", dir.path()};
    scratch::CapturePrint print;
    sysInfo si{};
};

const char kTwoRecords[] = "# camera 0, full size\n"
                           "[ 0 1 640 480 60.0 ]\n"
                           "12 7\n"
                           "300 451\n"
                           "12 7\n"
                           "5 9 extra words\n"
                           "\n"
                           "[ 1 2 320 240 30.0 ]\n"
                           "1 1\n";

}  // namespace

TEST_F(BadPixels, FileRecordsAreReadSortedAndFreedOfRepeats)
{
    ASSERT_EQ(load(kTwoRecords), 0) << print.text();
    ASSERT_EQ(si.nBadInfo, 2);
    EXPECT_EQ(si.badInfo[0].grabMode, 0);
    EXPECT_EQ(si.badInfo[0].grabUnder, 1);
    EXPECT_EQ(si.badInfo[0].window.width, 640);
    EXPECT_EQ(si.badInfo[0].window.height, 480);
    EXPECT_FLOAT_EQ(si.badInfo[0].grabRate, 60.0f);
    EXPECT_EQ(pixels(0), (std::vector<std::pair<int, int>>{{5, 9}, {12, 7}, {300, 451}}));
    EXPECT_EQ(si.badInfo[1].grabMode, 1);
    EXPECT_EQ(pixels(1), (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(print.text(), "");
}

// A file with no record for the camera's mode (none at all, or only others') is loaded with a line
// that names the file and the mode, since the camera may be switched to a mode it has a record for;
// a lookup in the mode without one says the same line rather than give a bare status.
TEST_F(BadPixels, AFileWithoutARecordForTheCameraModeIsNamedAtTheLoadAndAtTheLookup)
{
    const std::string path = dir / "mine.dat";
    const std::string named = "Camera bad file \"" + path +
                              "\" holds no record for camera mode 0 (under-sampling 1, 640 x 480, 60 frames per "
                              "second)\r\n";
    struct Case {
        const char *what;
        const char *text;
        int32_t records;
    } cases[] = {
        {"comments only", "# nothing yet\n\n   # indented\n", 0},
        {"empty", "", 0},
        {"another mode", "[ 1 2 320 240 30.0 ]\n1 1\n", 1},
        {"another rate", "[ 0 1 640 480 30.0 ]\n1 1\n", 1},
    };
    std::string name = "mine.dat";
    for (const Case &c : cases) {
        scratch::write_file(path, c.text);
        si.cameraBpix = 1;
        si.cameraBpixFile = name.data();
        print.clear();
        EXPECT_EQ(cb_mgr_load(&si), 0) << c.what;
        EXPECT_EQ(print.text(), named) << c.what;
        EXPECT_EQ(si.nBadInfo, c.records) << c.what;
        print.clear();
        int32_t index = 7;
        EXPECT_EQ(cb_mgr_get_bad_info_index(&si, &index), ERR_PARAM_OUT_OF_RANGE) << c.what;
        EXPECT_EQ(index, -1) << c.what;
        EXPECT_EQ(print.text(), named) << c.what;
        si.cameraBpixFile = nullptr;
    }
    // The camera switched to the mode of the file's record: found, and nothing said.
    si.grabCameraSel = 1;
    si.grabUnder = 2;
    si.grabSize = {640, 480};
    si.cameraRate = 30.0;
    print.clear();
    int32_t index = -1;
    scratch::write_file(path, "[ 1 2 320 240 30.0 ]\n1 1\n");
    si.cameraBpixFile = name.data();
    EXPECT_EQ(cb_mgr_load(&si), 0);
    EXPECT_EQ(cb_mgr_get_bad_info_index(&si, &index), 0);
    si.cameraBpixFile = nullptr;
    EXPECT_EQ(index, 0);
    EXPECT_EQ(print.text(), "");
}

TEST_F(BadPixels, FileErrorsNameTheFileAndLine)
{
    const std::string path = dir / "bpix_42.dat";
    struct Case {
        const char *what;
        std::string text;
        std::string message;   // what follows the file's line
    } cases[] = {
        {"x at size", "[ 0 1 640 480 60 ]\n640 3\n", "Error in line 2:\r\n  640 3\n"},
        {"pixel first", "3 4\n", "Missing camera information.\r\nError in line 1:\r\n  3 4\n"},
        {"long line", "[ 0 1 640 480 60 ]\n" + std::string(120, '1') + "\n",
         "Line longer than 99 characters\r\nError in line 2\r\n"},
        // The longest line taken is named: one of exactly 100 characters is one too many.
        {"line of 100", "[ 0 1 640 480 60 ]\n" + std::string(100, '1') + "\n",
         "Line longer than 99 characters\r\nError in line 2\r\n"},
        {"bad rate", "[ 0 1 640 480 600.0 ]\n", "Error in line 1:\r\n  [ 0 1 640 480 600.0 ]\n"},
    };
    for (const Case &c : cases) {
        print.clear();
        EXPECT_EQ(load(c.text), ERR_CB_FILE_INVALID) << c.what;
        EXPECT_EQ(si.nBadInfo, 0) << c.what;
        std::string out = print.text();
        std::string head = "Error reading bad pixel file \"" + path + "\"\r\n";
        ASSERT_EQ(out.rfind(head, 0), 0u) << c.what << ": " << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    }
    print.clear();
    si.cameraBpix = 1;
    std::string missing = "absent.dat";
    si.cameraBpixFile = missing.data();
    EXPECT_EQ(cb_mgr_load(&si), ERR_CANT_OPEN_FILE);
    si.cameraBpixFile = nullptr;
    EXPECT_EQ(print.text(), "Cannot open camera bad file \"" + (dir / "absent.dat") + "\"\r\n");
}

// A line longer than a line may be is refused once its first 101 characters are read: a huge file
// without a line end (a sparse file of gigabytes) is never read to its end.
TEST_F(BadPixels, AnOverlongLineIsRefusedWithoutReadingItToItsEnd)
{
    const std::string path = dir / "bpix_42.dat";
    scratch::write_file(path, "[ 0 1 640 480 60 ]\n" + std::string(1 << 20, '7') + "\n1 1\n");
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    cb_bad_info_t record{};
    int32_t line = 0;
    bool empty = true;
    std::string message;
    EXPECT_EQ(camera_bad_read_record(f, &record, &line, &empty, &message), ERR_CB_FILE_INVALID);
    EXPECT_EQ(message, "Line longer than 99 characters\r\nError in line 2\r\n");
    EXPECT_LE(std::ftell(f), 19 + 101) << "read past the line's first 101 characters";
    std::fclose(f);
    mt_free_pixels(&record.pixels);

    // A sparse file of 4 GB holding nothing: refused at its first line, naming the file.
    std::filesystem::remove(path);
    {
        std::ofstream make(path, std::ios::binary);
        make.seekp((int64_t(4) << 30) - 1);
        make.put('\0');
    }
    si.cameraBpix = 1;
    print.clear();
    EXPECT_EQ(cb_mgr_load(&si), ERR_CB_FILE_INVALID);
    EXPECT_EQ(print.text(), "Error reading bad pixel file \"" + path +
                                "\"\r\nLine longer than 99 characters\r\nError in line 1\r\n");
    std::filesystem::remove(path);
}

// A FIFO or a device that never ends (/dev/zero) in place of the bad-pixel file is refused at once.
TEST_F(BadPixels, AFifoOrADeviceIsNoBadPixelFile)
{
    lonely_fifo::Watchdog watchdog;
    const std::string path = dir / "bpix_42.dat";
    si.cameraBpix = 1;
    ASSERT_TRUE(lonely_fifo::make(path));
    EXPECT_EQ(cb_mgr_load(&si), ERR_CANT_OPEN_FILE);
    std::filesystem::remove(path);
    std::filesystem::create_symlink("/dev/zero", path);
    EXPECT_EQ(cb_mgr_load(&si), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(si.nBadInfo, 0);
    const std::string refused = "Cannot open camera bad file \"" + path + "\"\r\n";
    EXPECT_EQ(print.text(), refused + refused);
}

TEST_F(BadPixels, StorageLimitsRefuseOneMore)
{
    std::string records;
    for (int i = 0; i < 100; ++i)
        records += "[ 0 1 640 480 " + std::to_string(i) + " ]\n1 1\n";
    EXPECT_EQ(load(records), 0) << print.text();
    EXPECT_EQ(si.nBadInfo, 100);
    print.clear();
    EXPECT_EQ(load(records + "[ 0 1 640 480 200 ]\n"), ERR_CB_FILE_INVALID);
    EXPECT_EQ(si.nBadInfo, 0);
    EXPECT_NE(print.text().find("More than 100 camera records.\r\nError in line 201"), std::string::npos) << print.text();

    si.grabSize = {9000, 2};
    std::string many = "[ 0 1 9000 2 60 ]\n";
    for (int i = 0; i < 8192; ++i)
        many += std::to_string(i) + " 1\n";
    EXPECT_EQ(load(many), 0) << print.text();
    EXPECT_EQ(si.badInfo[0].pixels.count, 8192u);
    print.clear();
    EXPECT_EQ(load(many + "8192 1\n"), ERR_CB_FILE_INVALID);
    EXPECT_NE(print.text().find("Error in line 8194:\r\n  8192 1\n"), std::string::npos) << print.text();
}

TEST_F(BadPixels, LookupMatchesModeAndRate)
{
    ASSERT_EQ(load(kTwoRecords), 0);
    struct Case {
        uint8_t sel, under;
        double rate;
        int32_t status, index;
    } cases[] = {
        {0, 1, 60.0, 0, 0}, {0, 1, 59.99, 0, 0}, {0, 1, 59.97, ERR_PARAM_OUT_OF_RANGE, -1},
        {1, 2, 30.0, 0, 1}, {1, 1, 30.0, ERR_PARAM_OUT_OF_RANGE, -1}, {0, 0, 60.0, ERR_PARAM_OUT_OF_RANGE, -1},
    };
    for (const Case &c : cases) {
        si.grabCameraSel = c.sel;
        si.grabUnder = c.under;
        si.cameraRate = c.rate;
        int32_t index = 99;
        EXPECT_EQ(cb_mgr_get_bad_info_index(&si, &index), c.status) << int(c.sel) << " " << c.rate;
        EXPECT_EQ(index, c.index);
    }
    int32_t index = 0;
    EXPECT_EQ(cb_mgr_get_bad_info_index(nullptr, &index), ERR_SYS_INFO_NOT_AVAIL);
    si.instrBdType = 0;
    EXPECT_EQ(cb_mgr_get_bad_info_index(&si, &index), ERR_WRONG_INSTR_BOARD);
}

TEST_F(BadPixels, CalibrationListMakesRecordZeroAndSetsTheFlag)
{
    si.cameraBad[0] = {30, 4};
    si.cameraBad[1] = {2, 8};
    si.cameraBad[2] = {30, 4};
    si.cameraBad[3] = {-1, 0};
    si.cameraBpix = 0;
    ASSERT_EQ(cb_mgr_load(&si), 0);
    EXPECT_EQ(si.cameraBpix, 1);
    ASSERT_EQ(si.nBadInfo, 1);
    EXPECT_EQ(pixels(0), (std::vector<std::pair<int, int>>{{2, 8}, {30, 4}}));
    // Any camera mode finds record 0.
    si.grabCameraSel = 3;
    si.cameraRate = 15;
    int32_t index = -1;
    EXPECT_EQ(cb_mgr_get_bad_info_index(&si, &index), 0);
    EXPECT_EQ(index, 0);
    // The flag now set, the next load (the next power-on) makes the same record again rather than
    // look for a bad-pixel file nobody named.
    ASSERT_EQ(cb_mgr_load(&si), 0) << print.text();
    ASSERT_EQ(si.nBadInfo, 1);
    EXPECT_EQ(pixels(0), (std::vector<std::pair<int, int>>{{2, 8}, {30, 4}}));
    EXPECT_EQ(print.text(), "");
}

TEST_F(BadPixels, UnderSamplingZeroGivesAnEmptyWindowAndNoMask)
{
    si.cameraBad[0] = {1, 1};
    si.cameraBad[1] = {-1, 0};
    si.grabUnder = 0;
    ASSERT_EQ(cb_mgr_load(&si), 0);
    EXPECT_EQ(si.badInfo[0].window.width, 0);
    EXPECT_EQ(si.badInfo[0].window.height, 0);
    int32_t index = 0;
    EXPECT_EQ(cb_mgr_get_bad_info_index(&si, &index), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(cb_mgr_build_mask(&si), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(cb_mgr_get_mask(), nullptr);
}

TEST_F(BadPixels, FramesAreMarkedInsideTheirWindowOnly)
{
    ASSERT_EQ(load("[ 0 1 640 480 60 ]\n10 10\n0 0\n639 479\n50 50\n"), 0);
    // A 16-bit frame buffer over (0, 0, 640, 480) stored as it stands.
    mt_frame_buf_t fb{};
    std::vector<uint16_t> data(640 * 480, 7);
    fb.elem_size = 2;
    fb.elem_res = 12;
    fb.window = {0, 0, 640, 480};
    fb.stored = fb.window;
    fb.matrix = reinterpret_cast<uint8_t *>(data.data());
    ASSERT_EQ(cb_mgr_tag_frame8(&si, &fb, -1), 0);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {0, 0}, {639, 479}, {50, 50}})
        EXPECT_EQ(data[size_t(y) * 640 + size_t(x)], 4095) << x << "," << y;
    EXPECT_EQ(data[1], 7);

    // An intensity matrix over a part: pixels outside it stay; a 1 by 1 window at the pixel is not
    // marked.
    std::vector<uint16_t> plane(20 * 20, 1);
    mt_matrix_t intens{};
    intens.window = {5, 5, 20, 20};
    intens.max_value = 65535;
    intens.matrix = plane.data();
    ASSERT_EQ(cb_mgr_tag_frame16(&si, &intens, -1), 0);
    EXPECT_EQ(plane[size_t(10 - 5) * 20 + (10 - 5)], 65535);
    int marked = 0;
    for (uint16_t v : plane)
        marked += v == 65535;
    EXPECT_EQ(marked, 1);
    uint16_t one = 3;
    intens.window = {50, 50, 1, 1};
    intens.matrix = &one;
    ASSERT_EQ(cb_mgr_tag_frame16(&si, &intens, 9), 0);
    EXPECT_EQ(one, 3);
}

// The 8-bit cameras of the serial-board instruments: a byte frame's bad pixels become 255 (its full
// scale), or the value given; the frame's other bytes, and pixels outside its window, stay.
TEST_F(BadPixels, EightBitFramesAreMarkedWithTheirFullScale)
{
    ASSERT_EQ(load("[ 0 1 640 480 60 ]\n10 10\n639 479\n3 2\n"), 0);
    // A byte frame over the window (2, 2, 100, 50), stored as it stands.
    mt_frame_buf_t fb{};
    std::vector<uint8_t> data(100 * 50, 7);
    fb.elem_size = 1;
    fb.elem_res = 8;
    fb.window = {2, 2, 100, 50};
    fb.stored = fb.window;
    fb.matrix = data.data();
    struct Case {
        int32_t value;
        uint8_t written;
    } cases[] = {{-1, 255}, {200, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::fill(data.begin(), data.end(), 7);
        ASSERT_EQ(cb_mgr_tag_frame8(&si, &fb, c.value), 0);
        std::vector<uint8_t> expected(data.size(), 7);
        expected[size_t(10 - 2) * 100 + (10 - 2)] = c.written;
        expected[size_t(2 - 2) * 100 + (3 - 2)] = c.written;
        EXPECT_EQ(data, expected) << "(10, 10) and (3, 2) marked; (639, 479) lies outside";
    }
}

TEST_F(BadPixels, MaskClearsBadPixelsAndFollowsTheMode)
{
    ASSERT_EQ(load(kTwoRecords), 0);
    ASSERT_EQ(cb_mgr_build_mask(&si), 0);
    const mt_matrix_t *mask = cb_mgr_get_mask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->window.width, 640);
    EXPECT_EQ(mask->bits, 2);
    const auto *bytes = static_cast<const uint8_t *>(mask->matrix);
    int32_t stride = mt_mask8_stride(640);
    EXPECT_EQ(bytes[7 * stride + 12], 0);
    EXPECT_EQ(bytes[451 * stride + 300], 0);
    EXPECT_EQ(bytes[7 * stride + 13], 2);
    si.grabCameraSel = 1;
    si.grabUnder = 2;
    si.cameraRate = 30;
    ASSERT_EQ(cb_mgr_build_mask(&si), 0);
    mask = cb_mgr_get_mask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->window.width, 320);
    si.cameraRate = 10;
    EXPECT_EQ(cb_mgr_build_mask(&si), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(cb_mgr_get_mask(), nullptr);
}
