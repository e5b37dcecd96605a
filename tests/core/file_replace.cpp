// Replacing the user's files: every writer leaves the old file whole when its new file stops
// half-way or its folder refuses a new file (and says which folder); a device or a FIFO is written
// in place; the mode is kept without the set-id bits; the temporary files of killed writes are
// removed at the next write of their file, and nothing else is.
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

mode_t mode_of(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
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
        {"a folder that refuses a new file", [&] { return chmod(folder.c_str(), 0555) == 0 &&
                                                         child_run::obey_permissions(); }, true},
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

// Links that lead round in a circle name no file.
TEST(FileReplace, LinksInACircleAreRefused)
{
    scratch::Dir dir;
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    errno = 0;
    EXPECT_FALSE(replace_with(dir / "a", "x\n"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// The new file has the old one's mode, less the set-user-id and set-group-id bits.
TEST(FileReplace, TheModeIsKeptWithoutTheSetIdBits)
{
    scratch::Dir dir;
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0640, 0640}, {0755, 0755}, {04755, 0755}, {02750, 0750}, {06711, 0711}, {01644, 01644}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        const std::string file = dir / "f";
        scratch::write_file(file, "old\n");
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        ASSERT_EQ(mode_of(file), c.before);
        EXPECT_TRUE(replace_with(file, "new\n"));
        EXPECT_EQ(scratch::read_file(file), "new\n");
        EXPECT_EQ(mode_of(file), c.after);
        fs::remove(file);
    }
}

// A write killed half-way leaves its temporary file; the next write of that file removes it, and
// leaves alone what only looks like one: another file's, one being written, a link, a folder, a FIFO.
TEST(FileReplace, TheTemporaryFilesOfKilledWritesAreRemovedAtTheNextWrite)
{
    scratch::Dir dir;
    const std::string file = dir / "f";
    scratch::write_file(file, "old\n");
    for (int kill = 0; kill < 2; ++kill) {
        const pid_t pid = fork();
        if (pid == 0) {
            u_replace_t out;
            if (u_replace_begin(&out, file.c_str())) {
                std::fputs("half", out.f);
                std::fflush(out.f);
                raise(SIGKILL);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    scratch::write_file(dir / "g.newAbc123", "another file's\n");
    scratch::write_file(dir / "f.newAbc12", "five letters\n");
    scratch::write_file(dir / "f.new", "no letters\n");
    fs::create_symlink("f.new", dir / "f.newLink01");
    fs::create_directory(dir / "f.newDir001");
    ASSERT_TRUE(lonely_fifo::make(dir / "f.newFifo01"));
    lonely_fifo::Watchdog watchdog;
    const std::vector<std::string> others = {"f",          "f.new",      "f.newAbc12", "f.newDir001",
                                             "f.newFifo01", "f.newLink01", "g.newAbc123"};
    // The second killed write took the first one's away: one is left.
    EXPECT_EQ(names_in(dir.path()).size(), others.size() + 1);

    // A write going on is no killed one.
    u_replace_t going_on;
    ASSERT_TRUE(u_replace_begin(&going_on, file.c_str()));
    std::vector<std::string> with_it = others;
    with_it.push_back(fs::path(going_on.temp).filename().string());
    std::sort(with_it.begin(), with_it.end());
    EXPECT_EQ(names_in(dir.path()), with_it);

    EXPECT_TRUE(replace_with(file, "new\n"));
    EXPECT_EQ(names_in(dir.path()), with_it);
    std::fputs("last\n", going_on.f);
    EXPECT_TRUE(u_replace_commit(&going_on));
    EXPECT_EQ(names_in(dir.path()), others);
    EXPECT_EQ(scratch::read_file(file), "last\n");
}
