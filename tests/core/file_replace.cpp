// Replacing the user's files: every writer leaves the old file whole when its new file stops
// half-way or its folder refuses a new file (and says which folder); a device or a FIFO is written
// in place; the mode is kept without the set-id bits; the temporary files of killed writes are
// removed at the next write of their file, and nothing else is; a file another writer replaced
// while it was opened is looked up again, never written after it has lost its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/fb_file.h"
#include "analysis/phase_datafile.h"
#include "analysis/xy_file.h"
#include "config/sb_calfile.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/file_replace.h"
#include "console/diagnostics/pzl_process.h"
#include "core/util_file.h"
#include "instrument/ramps/rr_config.h"
#include "instrument/ramps/rr_file.h"
#include "platform/tempfile.h"
#include "support/child_run.h"
#include "support/frame_bufs.h"
#include "support/leaving_reader.h"
#include "support/lonely_fifo.h"
#include "support/maps.h"
#include "support/paths.h"
#include "support/raw_pty.h"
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

// Every writer of the library, with what it writes: a table shared by the tests below. Each new
// file is longer than the size limits they set.
struct Writers {
    std::string source;   // what the file copy copies
    mt_vector_t pairs;
    testframes::Fb frames{Window{0, 0, 64, 48}, 3, 1, 8};
    testmaps::Map32 map{100, 80, 1234};
    rr_ramp_hdr_t ramp{};
    std::vector<uint16_t> points = std::vector<uint16_t>(5100, 777);
    std::vector<rr_ramp_spec_t> specs = std::vector<rr_ramp_spec_t>(40);
    pzl_params_t params{};

    struct Writer {
        const char *writer;
        std::function<int32_t(const char *)> write;
        int32_t stopped;   // status of a write that fails on the way
        int32_t refused;   // status when the file refuses the writer (or its folder the new file)
        bool errno_as_number = false;   // names the error by its number ("win_err = %d")
    };
    std::vector<Writer> all;

    explicit Writers(const scratch::Dir &dir) : source(dir / "source")
    {
        scratch::write_file(source, scratch::pattern(20000));
        mt_init_pairs(&pairs);
        EXPECT_EQ(mt_resize_pairs(&pairs, 2000, 0), 0);
        for (uint32_t i = 0; i < 2000; ++i)
            static_cast<mt_pair_t *>(pairs.data)[i] = {float(i), float(2 * i)};
        ramp.rampType = RAMP_PMI;
        ramp.nPoints = 5100;
        ramp.sampleClkFreq = 15.75f;
        ramp.cameraRate = 30.0f;
        ramp.trigEndAddr = 5100;
        for (size_t i = 0; i < specs.size(); ++i) {
            specs[i].rampType = RAMP_PMI;
            std::snprintf(specs[i].fileName, sizeof specs[i].fileName, "p%zu.p7", i);
            specs[i].cameraRate = 30.0f;
            specs[i].objMag = 1.0f;
        }
        params.window = Window{32, 16, 640, 480};
        params.n_buckets = 5;
        si_free_record(&si_records[0]);
        EXPECT_EQ(sb_readCal(0, (testpaths::source_dir() + "/tests/config/data/hvt.cal").c_str()), 0);
        all = {
            {"file copy", [this](const char *p) { return u_copy_file(source.c_str(), p); }, ERR_CANT_WRITE_FILE,
             ERR_CANT_WRITE_FILE, true},
            {"coordinate pairs", [this](const char *p) { return int32_t(coord_pair_file_write(p, &pairs)); },
             ERR_CANT_WRITE_FILE, ERR_CANT_OPEN_FILE},
            {"frame buffer", [this](const char *p) { return int32_t(fb_write_file(p, &frames.fb)); },
             ERR_CANT_WRITE_FILE, ERR_CANT_CREATE_FILE},
            {"phase data", [this](const char *p) { return int32_t(dat_write(p, nullptr, nullptr, nullptr, &map.m)); },
             ERR_CANT_WRITE_FILE, ERR_CANT_CREATE_FILE},
            {"ramp", [this](const char *p) { return rr_write_ramp_file(p, &ramp, points.data()); },
             ERR_CANT_WRITE_FILE, ERR_CANT_CREATE_FILE},
            {"ramp configuration", [this](const char *p) { return rr_write_ramp_config(p, specs.data(), 40); },
             ERR_CANT_WRITE_FILE, ERR_CANT_OPEN_FILE},
            {"calibration", [](const char *p) { return sb_writeCal(0, p); }, ERR_CANT_WRITE_FILE, ERR_CANT_WRITE_FILE},
            {"PZT linearity dump", [this](const char *p) { return pzl_write_params(&params, p); },
             ERR_CANT_WRITE_FILE, ERR_CANT_CREATE_FILE},
        };
    }
    ~Writers()
    {
        mt_free_pairs(&pairs);
        si_free_record(&si_records[0]);
    }
    Writers(const Writers &) = delete;
    Writers &operator=(const Writers &) = delete;

    // What the writer writes into a plain new file.
    static std::string written_by(const Writer &w, const scratch::Dir &dir)
    {
        const std::string file = dir / "reference";
        EXPECT_EQ(w.write(file.c_str()), 0) << w.writer;
        std::string text = scratch::read_file(file);
        fs::remove(file);
        return text;
    }
    // The part of the writer's messages that names the error.
    static std::string naming(const Writer &w, int err)
    {
        return w.errno_as_number ? "win_err = " + std::to_string(err) : std::string(std::strerror(err));
    }
};

TEST(FileReplace, EveryWriterLeavesTheOldFileWholeWhenItsWriteFails)
{
    scratch::Dir dir;
    Writers writers(dir);
    const std::string folder = dir / "kept";
    const std::string file = folder + "/file";
    for (const auto &w : writers.all) {
        SCOPED_TRACE(w.writer);
        fs::create_directory(folder);
        const std::string old = scratch::pattern(3000);
        scratch::write_file(file, old);
        const int32_t status = child_run::run([] { return child_run::limit_file_size(256); }, [&] {
            scratch::CapturePrint print;
            const int32_t s = w.write(file.c_str());
            return has(print.text(), Writers::naming(w, EFBIG)) ? s : kNotSaid;
        });
        EXPECT_EQ(status, w.stopped);
        EXPECT_TRUE(scratch::read_file(file) == old) << "the old file changed";
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"file"});
        fs::remove_all(folder);
    }
}

namespace {

// Another user and group than the test's, and a third one: for files of other owners.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;
constexpr uid_t kOtherUser = 65533;
constexpr gid_t kOtherGroup = 65533;

struct stat stat_of(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

// A POSIX access list as the file system keeps it: the owner may read and write, the group and
// others read, and the user named reads too (the list beyond the mode bits).
constexpr char kAccessList[] = "system.posix_acl_access";
std::vector<char> acl_granting(uid_t user)
{
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    constexpr uint32_t kNoId = 0xffffffffu;
    const Entry entries[] = {{0x01, 6, kNoId}, {0x02, 4, uint32_t(user)}, {0x04, 4, kNoId}, {0x10, 4, kNoId},
                             {0x20, 4, kNoId}};
    const uint32_t version = 2;
    std::vector<char> bytes(sizeof version + sizeof entries);
    std::memcpy(bytes.data(), &version, sizeof version);
    std::memcpy(bytes.data() + sizeof version, entries, sizeof entries);
    return bytes;
}

std::vector<char> access_list_of(const std::string &path)
{
    std::vector<char> bytes(256);
    const ssize_t n = getxattr(path.c_str(), kAccessList, bytes.data(), bytes.size());
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

// Whether the file system of probe's folder keeps an access list on a file.
bool keeps_access_lists(const std::string &probe)
{
    scratch::write_file(probe, "");
    const std::vector<char> acl = acl_granting(kUser);
    const bool kept = setxattr(probe.c_str(), kAccessList, acl.data(), acl.size(), 0) == 0;
    fs::remove(probe);
    return kept;
}

// Collects what the other end of a pipe receives until every writer has closed it.
class PipeReader {
public:
    PipeReader()
    {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
        thread_ = std::thread([this] {
            char buf[65536];
            ssize_t n;
            while ((n = read(fds_[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0)
                    text_.append(buf, size_t(n));
        });
    }
    int write_end() const { return fds_[1]; }
    void close_write_end()
    {
        close(fds_[1]);
        fds_[1] = -1;
    }
    std::string text()
    {
        if (fds_[1] >= 0)
            close_write_end();
        if (thread_.joinable())
            thread_.join();
        return text_;
    }
    ~PipeReader()
    {
        text();
        close(fds_[0]);
    }

private:
    int fds_[2];
    std::thread thread_;
    std::string text_;
};

}  // namespace

// Each writer meets each kind of target a user may name and does what a plain write of the file
// would do: a file the user may not write is refused, with the reason, and stays as it was; a
// file a new one cannot stand in for (another owner's, one with another name, one in a folder that
// takes no new file) is written in place, keeping its owner, mode and names; a name that leads to
// an open descriptor writes on where the descriptor stands; a FIFO whose reader leaves fails with
// the reason. Rows that need a second user run as root with the user's rights dropped in the child.
TEST(FileReplace, EveryWriterWritesEachTargetAsAPlainWriteWould)
{
    scratch::Dir dir;
    Writers writers(dir);
    const bool root = geteuid() == 0;
    // The other user reaches the folder of the files (a scratch folder is its owner's alone).
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    const std::string folder = dir / "target";
    const std::string file = folder + "/file";
    const std::string old = scratch::pattern(3000);
    enum Outcome { Refused, Written, Broken };
    struct Target {
        const char *what;
        bool needs_root;
        // In the parent: lays out the folder around the file; returns the name the writer is given.
        std::function<std::string()> arrange;
        std::function<bool()> child_setup;
        Outcome outcome;
        int err;   // the error a refused or broken write names
        // Written: what the folder holds afterwards, given what the writer writes.
        std::function<void(const std::string &written)> check;
        bool needs_access_lists = false;   // the scratch folder's file system must keep access lists
    };
    ino_t inode = 0;
    auto same_file_holds = [&](const std::string &written) {
        EXPECT_TRUE(scratch::read_file(file) == written) << "the new content is not there";
        EXPECT_EQ(stat_of(file).st_ino, inode) << "the file was replaced, not written";
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"file"});
    };
    auto arrange_file = [&](mode_t mode, uid_t uid, gid_t gid) {
        scratch::write_file(file, old);
        EXPECT_EQ(chmod(file.c_str(), mode), 0);
        if (root) {
            EXPECT_EQ(chown(file.c_str(), uid, gid), 0);
        }
        inode = stat_of(file).st_ino;
        return file;
    };
    const std::string stdout_file = folder + "/session.log";
    int session_fd = -1;   // the child's standard output, opened in the parent
    std::unique_ptr<PipeReader> session_pipe;
    std::unique_ptr<leaving_reader::Reader> reader;
    auto write_output = [](const char *text) { (void)!write(STDOUT_FILENO, text, std::strlen(text)); };
    const Target targets[] = {
        {"a read-only file", false, [&] { return arrange_file(0444, 0, 0); }, child_run::obey_permissions, Refused,
         EACCES, {}},
        {"another user's file in a group folder", true,
         [&] {
             chmod(folder.c_str(), 0777);
             return arrange_file(0644, kOtherUser, kOtherGroup);
         },
         [] { return child_run::become(kUser, kGroup); }, Refused, EACCES, {}},
        {"a writable file in a folder that takes no new file", false,
         [&] {
             arrange_file(0644, 0, 0);
             chmod(folder.c_str(), 0555);
             return file;
         },
         child_run::obey_permissions, Written, 0, same_file_holds},
        {"another user's world-writable file in a sticky folder", true,
         [&] {
             chmod(folder.c_str(), 01777);
             return arrange_file(0666, kOtherUser, kOtherGroup);
         },
         [] { return child_run::become(kUser, kGroup); }, Written, 0,
         [&](const std::string &written) {
             same_file_holds(written);
             EXPECT_EQ(stat_of(file).st_uid, kOtherUser);
             EXPECT_EQ(stat_of(file).st_gid, kOtherGroup);
         }},
        {"a file with a second name", false,
         [&] {
             arrange_file(0644, 0, 0);
             fs::create_hard_link(file, folder + "/other");
             return file;
         },
         [] { return true; }, Written, 0,
         [&](const std::string &written) {
             EXPECT_TRUE(scratch::read_file(file) == written);
             EXPECT_TRUE(scratch::read_file(folder + "/other") == written) << "the names part";
             EXPECT_EQ(stat_of(folder + "/other").st_ino, stat_of(file).st_ino);
         }},
        {"another owner's file, written by root", true, [&] { return arrange_file(0640, kUser, kGroup); },
         [] { return true; }, Written, 0,
         [&](const std::string &written) {
             EXPECT_TRUE(scratch::read_file(file) == written);
             EXPECT_EQ(stat_of(file).st_uid, kUser);
             EXPECT_EQ(stat_of(file).st_gid, kGroup);
             EXPECT_EQ(mode_of(file), mode_t(0640));
             EXPECT_EQ(names_in(folder), std::vector<std::string>{"file"});
         }},
        {"a file with an access list", false,
         [&] {
             arrange_file(0644, 0, 0);
             EXPECT_EQ(setxattr(file.c_str(), kAccessList, acl_granting(kUser).data(), acl_granting(kUser).size(), 0),
                       0);
             return file;
         },
         [] { return true; }, Written, 0,
         [&](const std::string &written) {
             same_file_holds(written);
             EXPECT_EQ(access_list_of(file), acl_granting(kUser)) << "the access list was lost";
         },
         true},
        {"a name too long for a temporary file beside it", false,
         [&] {
             const std::string name = folder + "/" + std::string(250, 'n');
             scratch::write_file(name, old);
             return name;
         },
         [] { return true; }, Written, 0,
         [&](const std::string &written) {
             EXPECT_TRUE(scratch::read_file(folder + "/" + std::string(250, 'n')) == written);
             EXPECT_EQ(names_in(folder), std::vector<std::string>{std::string(250, 'n')});
         }},
        // Named through a link of the test's own that leads where /dev/stdout and /dev/fd/N lead: a
        // fault that replaced the name would replace the link, never the machine's device names.
        {"a name for the standard output (as /dev/stdout) going to a file", false,
         [&] {
             scratch::write_file(stdout_file, "");
             session_fd = open(stdout_file.c_str(), O_WRONLY | O_CLOEXEC);
             EXPECT_EQ(symlink("/proc/self/fd/1", (folder + "/stdout").c_str()), 0);
             return folder + "/stdout";
         },
         [&] { return dup2(session_fd, STDOUT_FILENO) == STDOUT_FILENO && (write_output("first line\n"), true); },
         Written, 0,
         [&](const std::string &written) {
             EXPECT_TRUE(scratch::read_file(stdout_file) == "first line\n" + written + "after\n")
                 << "the session's output lost its order or its start";
             EXPECT_EQ(names_in(folder), (std::vector<std::string>{"session.log", "stdout"}));
         }},
        {"a name for a descriptor (as /dev/fd/N) going to a pipe", false,
         [&] {
             session_pipe = std::make_unique<PipeReader>();
             const std::string link = folder + "/fd";
             EXPECT_EQ(symlink(("/proc/self/fd/" + std::to_string(session_pipe->write_end())).c_str(), link.c_str()), 0);
             return link;
         },
         [&] {
             return dup2(session_pipe->write_end(), STDOUT_FILENO) == STDOUT_FILENO &&
                    (write_output("first line\n"), true);
         },
         Written, 0,
         [&](const std::string &written) {
             EXPECT_TRUE(session_pipe->text() == "first line\n" + written + "after\n");
             EXPECT_EQ(names_in(folder), std::vector<std::string>{"fd"});
         }},
        {"a FIFO whose reader leaves", false,
         [&] {
             const std::string fifo = folder + "/fifo";
             EXPECT_TRUE(lonely_fifo::make(fifo));
             reader = std::make_unique<leaving_reader::Reader>(fifo);
             return fifo;
         },
         [&] { return close(reader->fd()) == 0 && child_run::survive_broken_pipes(); }, Broken, EPIPE,
         [&](const std::string &) {
             EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder + "/fifo")));
             EXPECT_EQ(names_in(folder), std::vector<std::string>{"fifo"});
         }},
    };
    std::vector<std::string> skipped;
    const bool access_lists = keeps_access_lists(dir / "probe");
    for (const auto &t : targets) {
        if ((t.needs_root && !root) || (t.needs_access_lists && !access_lists)) {
            skipped.push_back(t.what);
            continue;
        }
        for (const auto &w : writers.all) {
            SCOPED_TRACE(std::string(w.writer) + " into " + t.what);
            const std::string written = Writers::written_by(w, dir);
            fs::create_directory(folder);
            const std::string target = t.arrange();
            Outcome outcome = t.outcome;
            // What fits in the FIFO's pipe is taken whole before its reader leaves.
            if (outcome == Broken && written.size() <= 4096)
                outcome = Written;
            ASSERT_TRUE(outcome != Broken || written.size() > 8192) << "between the two: the reader may race";
            const int32_t status = child_run::run(
                t.child_setup,
                [&] {
                    scratch::CapturePrint print;
                    const int32_t s = w.write(target.c_str());
                    if (session_fd >= 0 || session_pipe)
                        write_output("after\n");
                    const bool named = outcome == Written || has(print.text(), Writers::naming(w, t.err));
                    return named ? s : kNotSaid;
                },
                [&] {
                    if (reader)
                        reader->start();
                    if (session_pipe)
                        session_pipe->close_write_end();
                });
            EXPECT_EQ(status, outcome == Refused ? w.refused : outcome == Broken ? w.stopped : 0);
            if (outcome == Refused) {
                EXPECT_TRUE(scratch::read_file(target) == old) << "the old file changed";
                EXPECT_EQ(stat_of(target).st_ino, inode);
            }
            if (t.check)
                t.check(written);
            reader.reset();
            session_pipe.reset();
            if (session_fd >= 0)
                close(session_fd);
            session_fd = -1;
            chmod(folder.c_str(), 0755);
            fs::remove_all(folder);
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "not run as root, so without a second user, or on a file system without access lists: "
                     << testing::PrintToString(skipped);
}

// Two writers of one file at once (two consoles saving the same program) while a third process
// reads it: every write succeeds, and the file, read by its name at any moment, holds one of them
// whole (never emptied). A write holds its temporary file locked until it has taken the file's
// place, so the other never takes it for a killed write's leftover.
TEST(FileReplace, TwoWritersOfOneFileAtOnceBothSucceed)
{
    scratch::Dir dir;
    const std::string file = dir / "shared.bas";
    const std::string texts[2] = {scratch::pattern(5000), std::string(7000, 'b')};
    scratch::write_file(file, texts[0]);
    constexpr int kWrites = 300;
    // The reader reads until both writers have closed their end of this pipe (they have ended).
    int writing[2];
    ASSERT_EQ(pipe(writing), 0);
    pid_t writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i] = fork();
        if (writers[i] == 0) {
            close(writing[0]);
            int failed = 0;
            for (int n = 0; n < kWrites; ++n) {
                if (!replace_with(file, texts[i]))
                    ++failed;
                const std::string now = scratch::read_file(file);
                if (now != texts[0] && now != texts[1])
                    _exit(100);
            }
            _exit(failed > 99 ? 99 : failed);
        }
    }
    close(writing[1]);
    const pid_t reader = fork();
    if (reader == 0) {
        // Bounded by the writers' count: they read the file after each write as well.
        for (int n = 0; n < 100 * kWrites; ++n) {
            const std::string now = scratch::read_file(file);
            if (now != texts[0] && now != texts[1])
                _exit(100);
            pollfd ended{writing[0], POLLIN, 0};
            if (poll(&ended, 1, 0) == 1)
                break;
        }
        _exit(0);
    }
    close(writing[0]);
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 100) << "the file held a mixture";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes that failed";
    }
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the reader found the file neither of the writes";
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shared.bas"});
}

namespace {

// Changes what stands at the name at a moment of the replacement, as a second writer or the user
// may: the action runs at the given moment, the first times times (0: every time).
class AtMoment {
public:
    AtMoment(u_replace_moment moment, int times, std::function<void(const std::string &)> action)
    {
        current_ = this;
        moment_ = moment;
        left_ = times == 0 ? -1 : times;
        action_ = std::move(action);
        u_replace_moment_hook = [](const char *target, u_replace_moment m) {
            if (current_ != nullptr && m == current_->moment_ && current_->left_ != 0) {
                if (current_->left_ > 0)
                    --current_->left_;
                current_->action_(target);
            }
        };
    }
    ~AtMoment()
    {
        u_replace_moment_hook = nullptr;
        current_ = nullptr;
    }
    AtMoment(const AtMoment &) = delete;
    AtMoment &operator=(const AtMoment &) = delete;

private:
    static inline AtMoment *current_ = nullptr;
    u_replace_moment moment_;
    int left_;
    std::function<void(const std::string &)> action_;
};

}  // namespace

// Another writer's new file takes the name between the look-up, the open, the judging of what was
// opened and its emptying (two consoles saving one program): the name is looked up again and the
// file now at it is the one written, so the save is where it said it was; a file that is no longer
// the target is never emptied or written, also one written in place because it has more names or
// because the temporary file was tried and its name is too long for the folder. Where the name
// changes at every look the write is refused (EAGAIN) and the other writer's file stays whole.
TEST(FileReplace, AFileAnotherWriterReplacedMeanwhileIsWrittenAgainByItsName)
{
    scratch::Dir dir;
    const std::string old = scratch::pattern(3000);
    const std::string theirs(2500, 't');
    const std::string mine(2000, 'm');
    // The other writer's save: its new file renamed over the name.
    auto their_save = [&](const std::string &target) {
        scratch::write_file(dir / "theirs.new", theirs);
        ASSERT_EQ(rename((dir / "theirs.new").c_str(), target.c_str()), 0);
    };
    const struct {
        const char *what;
        u_replace_moment moment;
        int times;
        bool more_names;   // the old file has two more names: it is written in place, also with one gone
        std::function<void(const std::string &)> change;
        bool succeeds;
        std::string name = "prog.bas";
    } cases[] = {
        {"replaced once it was opened", U_REPLACE_OPENED, 1, false, their_save, true},
        {"a file of three names replaced once it was opened", U_REPLACE_OPENED, 1, true, their_save, true},
        {"a file of three names replaced once it was to be written in place", U_REPLACE_IN_PLACE, 1, true,
         their_save, true},
        // No temporary name fits beside it: it is written in place after the temporary file was tried.
        {"a file of a long name replaced once it was to be written in place", U_REPLACE_IN_PLACE, 1, false,
         their_save, true, std::string(250, 'p')},
        {"replaced between the look-up and the open", U_REPLACE_LOOKED_UP, 1, false, their_save, true},
        {"removed between the look-up and the open", U_REPLACE_LOOKED_UP, 1, false,
         [](const std::string &target) { ASSERT_EQ(unlink(target.c_str()), 0); }, true},
        {"replaced at every look", U_REPLACE_OPENED, 0, false, their_save, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir / c.name;
        scratch::write_file(file, old);
        if (c.more_names) {
            fs::create_hard_link(file, dir / "other");
            fs::create_hard_link(file, dir / "third");
        }
        bool written = false;
        errno = 0;
        {
            AtMoment change(c.moment, c.times, c.change);
            written = replace_with(file, mine);
        }
        EXPECT_EQ(written, c.succeeds);
        if (c.succeeds) {
            EXPECT_TRUE(scratch::read_file(file) == mine) << "the save went to a file no longer at the name";
        } else {
            EXPECT_EQ(errno, EAGAIN);
            EXPECT_TRUE(scratch::read_file(file) == theirs) << "the other writer's file changed";
        }
        if (c.more_names) {
            EXPECT_TRUE(scratch::read_file(dir / "other") == old) << "the old file was emptied or written";
            fs::remove(dir / "other");
            fs::remove(dir / "third");
        }
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{c.name});
        fs::remove(file);
    }
}

// A regular file the user swaps for a FIFO between the look-up and the open is judged by what was
// opened: the FIFO is written in place, never replaced by a file.
TEST(FileReplace, AFileSwappedForAFifoBeforeTheOpenIsWrittenInPlace)
{
    scratch::Dir dir;
    const std::string file = dir / "prog.bas";
    scratch::write_file(file, "old\n");
    int reader = -1;
    bool written = false;
    {
        AtMoment swap(U_REPLACE_LOOKED_UP, 1, [&](const std::string &target) {
            ASSERT_EQ(unlink(target.c_str()), 0);
            ASSERT_TRUE(lonely_fifo::make(target));
            reader = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        });
        written = replace_with(file, "to the FIFO\n");
    }
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(written);
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), 12);
    EXPECT_STREQ(got, "to the FIFO\n");
    close(reader);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file))) << "the FIFO was replaced";
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.bas"});
}

// Another process's descriptor named through /proc/<id>/fd/N (its log file) is appended to where
// that file ends: never emptied, never replaced by a new file.
TEST(FileReplace, AnotherProcesssDescriptorIsAppendedTo)
{
    scratch::Dir dir;
    const std::string log = dir / "their.log";
    scratch::write_file(log, "");
    const ino_t inode = stat_of(log).st_ino;
    int hold[2], ready[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const int fd = open(log.c_str(), O_WRONLY);   // not closed at the fork: the other process's own
    ASSERT_GE(fd, 0);
    const pid_t other = fork();
    if (other == 0) {
        close(hold[1]);
        close(ready[0]);
        const bool wrote = write(fd, "their first line\n", 17) == 17;
        // Says it has written, then holds the descriptor until the test closes its end.
        (void)!write(ready[1], wrote ? "w" : "f", 1);
        char byte;
        while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(wrote ? 0 : 1);
    }
    close(fd);
    close(hold[0]);
    close(ready[1]);
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    close(ready[0]);
    ASSERT_EQ(said, 'w');
    const std::string name = "/proc/" + std::to_string(other) + "/fd/" + std::to_string(fd);
    EXPECT_TRUE(replace_with(name, "our line\n"));
    close(hold[1]);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(scratch::read_file(log), "their first line\nour line\n");
    EXPECT_EQ(stat_of(log).st_ino, inode) << "the file was replaced";
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"their.log"});
}

// A device or a FIFO named as the file is written in place, never replaced; a folder is refused.
// The devices are the test's own (a pseudo-terminal, a FIFO), never the machine's.
TEST(FileReplace, ASpecialFileIsWrittenInPlace)
{
    scratch::Dir dir;
    {
        RawPty pty;
        ASSERT_FALSE(pty.name.empty());
        EXPECT_TRUE(replace_with(pty.name, "to the terminal\n"));
        char shown[64] = {};
        EXPECT_EQ(read(pty.master, shown, sizeof shown - 1), 16);
        EXPECT_STREQ(shown, "to the terminal\n");
        EXPECT_TRUE(fs::is_character_file(pty.name));
    }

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
    // The device's own refusal is the write's: the reader leaves once the write has begun.
    {
        struct sigaction ignore {}, old {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &old);
        u_replace_t out;
        ASSERT_TRUE(u_replace_begin(&out, fifo.c_str()));
        EXPECT_TRUE(out.in_place);
        close(reader);
        std::fputs("the reader has gone\n", out.f);
        errno = 0;
        EXPECT_FALSE(u_replace_commit(&out));
        EXPECT_EQ(errno, EPIPE);
        sigaction(SIGPIPE, &old, nullptr);
    }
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
// leaves alone what only looks like one: another file's, one being written, a link, a folder, a FIFO,
// a user's own file named as a temporary file of another kind would be ("prog.bas.newer2024"), and
// one that only starts as a temporary file's name ("prog.bas.~tinkra~backup1": seven characters
// after the mark).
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
    const std::string mark = ".~tinkra~";
    scratch::write_file(dir / ("g" + mark + "Abc123"), "another file's\n");
    scratch::write_file(dir / ("f" + mark + "Abc12"), "five letters\n");
    scratch::write_file(dir / ("f" + mark), "no letters\n");
    scratch::write_file(dir / ("f" + mark + "backup1"), "the user's backup\n");
    scratch::write_file(dir / "f.newer2024", "the user's own\n");
    scratch::write_file(dir / "f.newAbc123", "the user's own too\n");
    fs::create_symlink("f" + mark, dir / ("f" + mark + "Link01"));
    fs::create_directory(dir / ("f" + mark + "Dir001"));
    ASSERT_TRUE(lonely_fifo::make(dir / ("f" + mark + "Fifo01")));
    lonely_fifo::Watchdog watchdog;
    std::vector<std::string> others = {"f",          "f" + mark,     "f" + mark + "Abc12", "f" + mark + "Dir001",
                                       "f" + mark + "Fifo01", "f" + mark + "Link01", "f.newAbc123", "f.newer2024",
                                       "g" + mark + "Abc123", "f" + mark + "backup1"};
    std::sort(others.begin(), others.end());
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

// Once the session is ending no writer begins a file any more: an existing file stays byte for byte
// as it was, a new one is not made, and no temporary file is left.
TEST(FileReplace, EveryWriterBeginsNoFileOnceTheSessionIsEnding)
{
    scratch::Dir dir;
    Writers writers(dir);
    const std::string folder = dir / "ending";
    const std::string file = folder + "/file";
    const std::string fresh = folder + "/fresh";
    for (const auto &w : writers.all) {
        SCOPED_TRACE(w.writer);
        fs::create_directory(folder);
        const std::string old = scratch::pattern(3000);
        scratch::write_file(file, old);
        // The folder is not blamed: it would take a new file.
        const auto write = [&](const std::string &target) {
            scratch::CapturePrint print;
            const int32_t s = w.write(target.c_str());
            return has(print.text(), "Cannot create a new file in the folder") ? kNotSaid : s;
        };
        const int32_t kept = child_run::run([] { pl_refuse_temp_files(); return true; }, [&] { return write(file); });
        const int32_t made = child_run::run([] { pl_refuse_temp_files(); return true; }, [&] { return write(fresh); });
        // Refused as a file that cannot be opened or written is refused: a failure, never success.
        EXPECT_NE(kept, 0);
        EXPECT_NE(made, 0);
        EXPECT_NE(kept, kNotSaid) << "the folder was blamed";
        EXPECT_NE(made, kNotSaid) << "the folder was blamed";
        EXPECT_NE(kept, INT32_MIN) << "the child did not report";
        EXPECT_NE(made, INT32_MIN) << "the child did not report";
        EXPECT_TRUE(scratch::read_file(file) == old) << "the old file changed";
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"file"});
        fs::remove_all(folder);
    }
}
