// Replacing the user's files: every writer leaves the old file whole when its new file stops
// half-way; a device or a FIFO is written in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/fb_file.h"
#include "analysis/phase_datafile.h"
#include "analysis/xy_file.h"
#include "config/sb_calfile.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/file_replace.h"
#include "core/util_file.h"
#include "instrument/ramps/rr_config.h"
#include "instrument/ramps/rr_file.h"
#include "support/child_run.h"
#include "support/frame_bufs.h"
#include "support/lonely_fifo.h"
#include "support/maps.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace fs = std::filesystem;

namespace {

// The call's status, or this when the child did not say what it had to.
constexpr int32_t kNotSaid = -7777;

// Writes a replacement of path through the helper: true when it took the file's place.
bool replace_with(const std::string &path, const std::string &text)
{
    u_replace_t out;
    if (!u_replace_begin(&out, path.c_str()))
        return false;
    if (std::fwrite(text.data(), 1, text.size(), out.f) != text.size())
        return false;
    return u_replace_commit(&out);
}

std::vector<std::string> names_in(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileReplace, EveryWriterLeavesTheOldFileWholeWhenItsWriteFails)
{
    scratch::Dir dir;
    // What the writers write: each new file is longer than the size limit below.
    const std::string source = dir / "source";
    scratch::write_file(source, scratch::pattern(20000));
    mt_vector_t pairs;
    mt_init_pairs(&pairs);
    ASSERT_EQ(mt_resize_pairs(&pairs, 2000, 0), 0);
    for (uint32_t i = 0; i < 2000; ++i)
        static_cast<mt_pair_t *>(pairs.data)[i] = {float(i), float(2 * i)};
    testframes::Fb frames(Window{0, 0, 64, 48}, 3, 1, 8);
    testmaps::Map32 map(100, 80, 1234);
    rr_ramp_hdr_t ramp{};
    ramp.rampType = RAMP_PMI;
    ramp.nPoints = 5100;
    ramp.sampleClkFreq = 15.75f;
    ramp.cameraRate = 30.0f;
    ramp.trigEndAddr = 5100;
    std::vector<uint16_t> points(5100, 777);
    std::vector<rr_ramp_spec_t> specs(40);
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].rampType = RAMP_PMI;
        std::snprintf(specs[i].fileName, sizeof specs[i].fileName, "p%zu.p7", i);
        specs[i].cameraRate = 30.0f;
        specs[i].objMag = 1.0f;
    }
    si_free_record(&si_records[0]);
    ASSERT_EQ(sb_readCal(0, (testpaths::source_dir() + "/tests/config/data/hvt.cal").c_str()), 0);

    const struct {
        const char *writer;
        std::function<int32_t(const char *)> write;
        int32_t stopped;   // status of a write stopped half-way
        int32_t refused;   // status when the folder refuses the new file
    } writers[] = {
        {"file copy", [&](const char *p) { return u_copy_file(source.c_str(), p); }, ERR_CANT_WRITE_FILE,
         ERR_CANT_WRITE_FILE},
        {"coordinate pairs", [&](const char *p) { return int32_t(coord_pair_file_write(p, &pairs)); },
         ERR_CANT_WRITE_FILE, ERR_CANT_OPEN_FILE},
        {"frame buffer", [&](const char *p) { return int32_t(fb_write_file(p, &frames.fb)); }, ERR_CANT_WRITE_FILE,
         ERR_CANT_CREATE_FILE},
        {"phase data", [&](const char *p) { return int32_t(dat_write(p, nullptr, nullptr, nullptr, &map.m)); },
         ERR_CANT_WRITE_FILE, ERR_CANT_CREATE_FILE},
        {"ramp", [&](const char *p) { return rr_write_ramp_file(p, &ramp, points.data()); }, ERR_CANT_WRITE_FILE,
         ERR_CANT_CREATE_FILE},
        {"ramp configuration", [&](const char *p) { return rr_write_ramp_config(p, specs.data(), 40); },
         ERR_CANT_WRITE_FILE, ERR_CANT_OPEN_FILE},
        {"calibration", [&](const char *p) { return sb_writeCal(0, p); }, ERR_CANT_WRITE_FILE, ERR_CANT_CREATE_FILE},
    };
    const std::string folder = dir / "kept";
    const std::string file = folder + "/file";
    const struct {
        const char *failure;
        std::function<bool()> setup;  // in the child, before the write
        bool refused;
    } failures[] = {
        {"a size limit half-way", [] { return child_run::limit_file_size(256); }, false},
    };
    for (const auto &w : writers) {
        for (const auto &f : failures) {
            SCOPED_TRACE(std::string(w.writer) + ", " + f.failure);
            fs::create_directory(folder);
            const std::string old = scratch::pattern(3000);
            scratch::write_file(file, old);
            const int32_t status = child_run::run(f.setup, [&] {
                scratch::CapturePrint print;
                const int32_t s = w.write(file.c_str());
                const std::string said = "Cannot create a new file in the folder " + folder + ": Permission denied\n";
                return !f.refused || has(print.text(), said) ? s : kNotSaid;
            });
            EXPECT_EQ(status, f.refused ? w.refused : w.stopped);
            EXPECT_TRUE(scratch::read_file(file) == old) << "the old file changed";
            EXPECT_EQ(names_in(folder), std::vector<std::string>{"file"});
            chmod(folder.c_str(), 0755);
            fs::remove_all(folder);
        }
    }
    mt_free_pairs(&pairs);
    si_free_record(&si_records[0]);
}

// A device or a FIFO named as the file is written in place, never replaced; a folder is refused.
TEST(FileReplace, ASpecialFileIsWrittenInPlace)
{
    scratch::Dir dir;
    EXPECT_TRUE(replace_with("/dev/null", "nothing\n"));
    // The device's own refusal is the write's.
    errno = 0;
    EXPECT_FALSE(replace_with("/dev/full", "no room\n"));
    EXPECT_EQ(errno, ENOSPC);

    const std::string fifo = dir / "fifo";
    ASSERT_TRUE(lonely_fifo::make(fifo));
    lonely_fifo::Watchdog watchdog;
    errno = 0;
    EXPECT_FALSE(replace_with(fifo, "nobody reads\n"));
    EXPECT_EQ(errno, ENXIO);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(replace_with(fifo, "read at the other end\n"));
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), 22);
    EXPECT_STREQ(got, "read at the other end\n");
    close(reader);
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    errno = 0;
    EXPECT_FALSE(replace_with(dir.path(), "a folder\n"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"fifo"});
}
