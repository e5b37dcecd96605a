// Every reader of a configuration or data file against a line longer than its format allows: a huge
// sparse file without a line end and an over-long line amid good ones are both refused at that line,
// naming the file and the line, after reading hardly more than the line's allowance and without
// keeping the file in memory; a line of exactly the allowance is taken; and a calibration file is
// taken up to its bound in bytes and refused past it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "analysis/xy_file.h"
#include "config/cb_bad_info.h"
#include "config/sb_calfile.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "config/tfx_material.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "core/sys_text.h"
#include "hw/can/enc_zoom_can.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/ramps/rr_config.h"
#include "motion/mc_config.h"
#include "motion/posinstr/pernix.h"
#include "support/scratch.h"

namespace {

// Bytes this process has read from files so far (the kernel's count, whatever buffers read them).
int64_t bytes_read()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

// The most memory this process has held so far, in bytes.
int64_t peak_memory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024;
}

// One reader: the file it reads, the good lines before the long one, its format's longest line (its
// line feed counted), what a refusal gives and how it names the file and the line.
struct Reader {
    const char *name;
    const char *file;     // inside the configuration folder
    std::string before;   // good lines
    size_t longest;
    int32_t status;       // the refusal's status (the file printer has none: 0)
    // Reads the file at path; what it printed or handed back goes to *said.
    std::function<int32_t(const std::string &path, std::string *said)> read;
    // The text that names the file and the over-long line.
    std::function<std::string(const std::string &path, int line)> names;
    // A good line of the format (a comment where it has them), and the character that pads it to
    // any length and leaves it good.
    const char *good = "# a long comment ";
    char pad = 'x';
    const char *after = "";   // good lines after it that make the file whole
};

void PrintTo(const Reader &r, std::ostream *os)
{
    *os << r.name;
}

scratch::CapturePrint *g_print = nullptr;

// The print hook's text since the last call.
std::string printed()
{
    std::string text = g_print->text();
    g_print->clear();
    return text;
}

std::string number(int line)
{
    return std::to_string(line);
}

const Reader kReaders[] = {
    {"MotionConfiguration", "motion.cfg", "# the stage\nAXIS 0\nMULT 20\n", MC_CFG_LINE_MAX, ERR_CORRUPT_DATA_FILE,
     [](const std::string &path, std::string *said) {
         mc_config_t cfg{};
         mc_config_set_defaults(&cfg);
         const int32_t status = mc_read_config_file(path.c_str(), &cfg);
         mc_config_free(&cfg);
         *said = printed();
         return status;
     },
     [](const std::string &path, int line) {
         return "-***- Line " + number(line) + " of " + path + " is longer than 4095 characters -***-\n"
                "-***- ERR_CORRUPT_DATA_FILE in Line " + number(line) + " of configuration file -***-\n";
     }},
    {"RampList", "rampcfg.txt", "# the ramps\n\n", size_t(RR_CFG_LINE_MAX), ERR_CORRUPT_RAMP_CFG_FILE,
     [](const std::string &path, std::string *said) {
         rr_ramp_spec_t *specs = nullptr;
         int32_t count = 0;
         const int32_t status = rr_read_ramp_config(path.c_str(), &specs, &count);
         u_free_hook(specs);
         *said = printed();
         return status;
     },
     [](const std::string &path, int line) {
         return "Error reading ramp config file \"" + path + "\"\nLine longer than 199 characters in line " +
                number(line) + "\n";
     },
     "# a long comment ", 'x', " PMI  p5c30.p*  0.00  30.00  0  0 0.250   0.0000   0.00 0.00000 0\n"},
    {"TfxMaterials", "TfxMaterials.txt", "## Quanstel TFX Materials File - Format 1\n",
     size_t(TFX_MATLS_MAX_LINE) + 1, ERR_TFX_CORRUPT_MATLS_FILE,
     [](const std::string &path, std::string *said) {
         tfx_mag_head_t head{};
         const int32_t status = tfx_read_materials_file(path.c_str(), &head);
         u_free_hook(head.table);
         *said = printed();
         return status;
     },
     [](const std::string &path, int line) {
         return "Reading TFX materials file \"" + path + "\"\nError(s) reading TFX materials file:\n"
                "\tLine longer than 200 characters\n\tError in line " + number(line) + "\n";
     },
     "# a long comment ", 'x', "\"Gold\"  0.47  2.83  0.61  0.0  0.0  0.0  0.0\n"},
    {"CoordinatePairs", "pairs.xy", "# x y\n1 2\n", 511, ERR_CANT_READ_FILE,
     [](const std::string &path, std::string *said) {
         mt_vector_t list;
         mt_init_pairs(&list);
         const int32_t status = coord_pair_file_read(path.c_str(), &list);
         mt_free_pairs(&list);
         *said = printed();
         return status;
     },
     [](const std::string &path, int line) {
         return "Error in data file " + path + "\nLine " + number(line) + ":\n(a line longer than 510 characters)\n";
     }},
    {"FilePrinter", "acq.ini", "[camera]\n", U_PRINT_FILE_LINE_MAX, 0,
     [](const std::string &path, std::string *said) {
         u_print_file(path.c_str(), "  ");
         *said = printed();
         return 0;
     },
     [](const std::string &path, int line) {
         return "  [camera]\nLine " + number(line) + " of " + path + " is longer than 4095 characters\n";
     },
     "exposure = 20", ' '},
    {"Calibration", "system.cal", "# the system\n", SB_CAL_LINE_MAX, ERR_SB_CALFILE_SYNTAX,
     [](const std::string &path, std::string *said) {
         const int32_t status = sb_readCal(0, path.c_str());
         *said = printed();
         return status;
     },
     [](const std::string &path, int line) {
         return "Reading system calibration file: \"" + path + "\"\nError(s) reading system calibration file \"" +
                path + "\":\nLine " + number(line) + " is longer than 4095 characters.\n";
     },
     "# a long comment ", 'x',
     "HVT 23 12 2024\nVersion Pulsar 1 HVT\nInstrComm COM3\nCamera Type XC77CE\nLight HeNe 0.6328\nLLC Target 180\n"},
    {"BadPixels", "bpix_42.dat", "[ 0 1 640 480 60 ]\n3 4\n", size_t(CB_MAX_LINE), ERR_CB_FILE_INVALID,
     [](const std::string &path, std::string *said) {
         static cb_bad_info_t records[CB_MAX_RECORDS];
         int32_t count = 0;
         const int32_t status = camera_bad_file_read(path.c_str(), records, &count, said);
         for (int32_t i = 0; i < count; ++i)
             mt_free_pixels(&records[i].pixels);
         return status;
     },
     [](const std::string &path, int line) {
         return "Error reading bad pixel file \"" + path + "\"\r\nLine longer than 99 characters\r\nError in line " +
                number(line) + "\r\n";
     }},
    {"PifocInformation", "ramps/pifoc.17", "# saved by hand\n", 512, ERR_CANT_READ_FILE,
     [](const std::string &, std::string *said) {
         sysInfo si{};
         pifocInfo pi{};
         si.instrBdType = IB_VOVE;
         si.pifocInfo = &pi;
         pi.id = 17;
         const int32_t status = xr_load_pifoc_info(&si);
         *said = printed();
         return status;
     },
     [](const std::string &path, int line) {
         return "xr_load_pifoc_info: line " + number(line) + " of " + path + " is longer than 511 characters\n";
     },
     "# a long comment ", 'x', "500 1000\n"},
    {"ZoomCalibration", "ZoomCal.txt", "position magnification\n100 1.0\n", size_t(HVT_ENC_ZOOM_LINE_MAX) + 1,
     ERR_HVT_ENC_ZOOM_INVALID_CAL_FILE,
     [](const std::string &path, std::string *said) {
         mt_vector_t pairs;
         mt_init_pairs(&pairs);
         const int32_t status = hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, said);
         mt_free_pairs(&pairs);
         return status;
     },
     [](const std::string &path, int line) {
         return " Error reading HVT encoded zoom magnification calibration file \"" + path +
                "\" \n Line is longer than 511 characters. \n Error in line " + number(line) + ": \n";
     },
     "200 2.0", ' '},
    {"PernixConfiguration", "pernix.cfg", "Version 3\n", size_t(PERNIX_LINE_MAX), ERR_PERNIX_CONFIG,
     [](const std::string &path, std::string *said) {
         pernixConfig config{};
         return pernix_read_config_file(path.c_str(), &config, said);
     },
     [](const std::string &path, int line) {
         return "Error reading PERNIX configuration file \"" + path + "\"\r\nLine longer than 99 characters\r\n"
                "Error in line " + number(line) + "\r\n";
     }},
};

class FileLineBounds : public ::testing::TestWithParam<Reader> {
protected:
    void SetUp() override
    {
        u_dirs_forget();
        for (sysInfo &si : si_records)
            si_free_record(&si);
        si_set_text(&si_records[0].calFile, "demo.cal");   // a calibration already read
        int32_t count = 0, index = 0;
        si_get_num_systems(&count, &index);   // the directories' first look prints the install folder
        std::filesystem::create_directories(dir / "ramps");
        g_print = &print;
        print.clear();
    }
    void TearDown() override
    {
        for (sysInfo &si : si_records)
            si_free_record(&si);
        u_dirs_forget();
        g_print = nullptr;
    }
    // The line the long one is: the one after the good lines.
    int long_line() const
    {
        const std::string &before = GetParam().before;
        return int(std::count(before.begin(), before.end(), '\n')) + 1;
    }
    // Reads path and checks the refusal: its status, the file and line named, and how little was read
    // and kept.
    void expect_refused(const std::string &path, const char *what)
    {
        const Reader &r = GetParam();
        const int64_t read_before = bytes_read();
        const int64_t memory_before = peak_memory();
        std::string said;
        EXPECT_EQ(r.read(path, &said), r.status) << what << ": " << said;
        EXPECT_NE(said.find(r.names(path, long_line())), std::string::npos) << what << ": " << said;
        ASSERT_GE(read_before, 0) << "/proc/self/io cannot be read";
        EXPECT_LT(bytes_read() - read_before, int64_t(1) << 20) << what << ": read past the long line";
        EXPECT_LT(peak_memory() - memory_before, int64_t(64) << 20) << what << ": the file was kept";
    }

    scratch::Dir dir;
    scratch::Env config{"WX_CONFIG_DIR", dir.path()};
    scratch::CapturePrint print;
};

TEST_P(FileLineBounds, AHugeSparseFileWithoutALineEndIsRefusedAtOnce)
{
    const Reader &r = GetParam();
    const std::string path = dir / r.file;
    scratch::write_file(path, r.before);
    ASSERT_EQ(truncate(path.c_str(), off_t(2) << 30), 0);   // 2 GB of zero bytes after the good lines
    // Past every reader's bound in bytes: refused at its open, naming the file and its size, before a
    // byte is read (or, for a reader without such a bound, at the long line).
    const int64_t read_before = bytes_read();
    const int64_t memory_before = peak_memory();
    std::string said;
    const int32_t status = r.read(path, &said);
    const bool at_open = said.find(path) != std::string::npos &&
                         (said.find("larger than") != std::string::npos || said.find("too large") != std::string::npos);
    if (at_open) {
        EXPECT_EQ(status != 0, r.status != 0) << said;
    } else {
        EXPECT_EQ(status, r.status) << said;
        EXPECT_NE(said.find(r.names(path, long_line())), std::string::npos) << said;
    }
    ASSERT_GE(read_before, 0) << "/proc/self/io cannot be read";
    EXPECT_LT(bytes_read() - read_before, int64_t(1) << 20) << said;
    EXPECT_LT(peak_memory() - memory_before, int64_t(64) << 20) << said;
}

TEST_P(FileLineBounds, AnOverLongLineAmidGoodOnesIsRefusedThere)
{
    const Reader &r = GetParam();
    const std::string path = dir / r.file;
    scratch::write_file(path, r.before + std::string(r.longest, '7') + "\n" + r.before);
    expect_refused(path, "a long line");
}

// Whether said names line `line` (as "Line 3 ..." or "... in line 3"), whatever its wording.
bool names_line(const std::string &said, int line)
{
    return std::regex_search(said, std::regex("[Ll]ine " + number(line) + "([^0-9]|$)"));
}

// A line of exactly the format's longest (its line end counted, a CR LF as one) is taken as its short
// form is, with either line end, and the file read whole; one character more is refused at that line.
TEST_P(FileLineBounds, ALineAtTheLongestIsTakenAndOneMoreIsRefused)
{
    const Reader &r = GetParam();
    const std::string path = dir / r.file;
    const size_t allowed = r.longest - 1;   // characters before the line end
    const std::string good = r.good;
    ASSERT_LT(good.size(), allowed);
    auto line_of = [&](size_t length) { return good + std::string(length - good.size(), r.pad); };
    std::string said;
    scratch::write_file(path, r.before + good + "\n" + r.after);
    ASSERT_EQ(r.read(path, &said), 0) << "the short form: " << said;
    EXPECT_FALSE(names_line(said, long_line())) << "the short form: " << said;
    for (const char *end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
        scratch::write_file(path, r.before + line_of(allowed) + end + r.after);
        said.clear();
        EXPECT_EQ(r.read(path, &said), 0) << said;
        EXPECT_FALSE(names_line(said, long_line())) << said;
        scratch::write_file(path, r.before + line_of(allowed + 1) + end + r.after);
        said.clear();
        EXPECT_EQ(r.read(path, &said), r.status) << said;
        EXPECT_TRUE(names_line(said, long_line())) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FileLineBounds, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Reader> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A calibration file of short lines is read whole up to its bound of SB_CAL_FILE_MAX bytes: a file
// of exactly that size is taken, one of a byte more is refused, and a larger one is refused once the
// bound is passed, without being read to its end.
class CalibrationFileBound : public ::testing::Test {
protected:
    void SetUp() override
    {
        u_dirs_forget();
        for (sysInfo &si : si_records)
            si_free_record(&si);
        g_print = &print;
    }
    void TearDown() override
    {
        for (sysInfo &si : si_records)
            si_free_record(&si);
        u_dirs_forget();
        g_print = nullptr;
    }
    // A good calibration followed by comment lines of 64 bytes, to size bytes in all.
    std::string calibration_of(size_t size)
    {
        std::string text = "HVT 23 12 2024\nVersion Pulsar 1 HVT\nInstrComm COM3\nCamera Type XC77CE\n"
                           "Light HeNe 0.6328\nLLC Target 180\n";
        const std::string comment = "# " + std::string(61, 'c') + "\n";
        text.reserve(size);
        while (text.size() + comment.size() <= size)
            text += comment;
        if (text.size() < size)
            text += "#" + std::string(size - text.size() - 2, 'c') + "\n";
        return text;
    }

    scratch::Dir dir;
    scratch::Env config{"WX_CONFIG_DIR", dir.path()};
    scratch::CapturePrint print;
};

TEST_F(CalibrationFileBound, AFileOfShortLinesIsTakenUpToItsBoundAndRefusedPastIt)
{
    const std::string path = dir / "system.cal";
    struct Case {
        size_t size;
        int32_t status;
    } cases[] = {{SB_CAL_FILE_MAX, NO_ERROR}, {SB_CAL_FILE_MAX + 1, ERR_SB_CALFILE_SYNTAX},
                 {2 * SB_CAL_FILE_MAX, ERR_SB_CALFILE_SYNTAX}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        scratch::write_file(path, calibration_of(c.size));
        ASSERT_EQ(std::filesystem::file_size(path), c.size);
        const int64_t read_before = bytes_read();
        EXPECT_EQ(sb_readCal(0, path.c_str()), c.status);
        const std::string said = printed();
        if (c.status == NO_ERROR) {
            EXPECT_EQ(said.find("Error"), std::string::npos) << said;
            continue;
        }
        EXPECT_NE(said.find("larger than " + std::to_string(SB_CAL_FILE_MAX) + " bytes"), std::string::npos) << said;
        EXPECT_LT(bytes_read() - read_before, int64_t(SB_CAL_FILE_MAX) + (int64_t(1) << 20))
            << "read past the bound";
    }
}

}  // namespace
