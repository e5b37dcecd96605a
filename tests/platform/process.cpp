// Child processes, temporary names, folder listings and run-time loading.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/break_signal.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/pager.h"
#include "platform/pipe_signal.h"
#include "platform/process.h"
#include "platform/reaper.h"
#include "platform/tempfile.h"
#include "support/paths.h"
#include "support/scratch.h"

TEST(RunShell, ExitCodesAndSignals)
{
    int code = -1;
    EXPECT_EQ(pl_run_shell("exit 42", &code), 0);
    EXPECT_EQ(code, 42);
    EXPECT_EQ(pl_run_shell("kill -KILL $$", &code), 0);
    EXPECT_EQ(code, 128 + 9);
}

TEST(RunProgram, StartsWithArgumentsOrReportsTheFailure)
{
    int code = -1;
    EXPECT_EQ(pl_run_program({"sh", "-c", "exit $#", "x", "a", "b"}, true, &code), 0);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(pl_run_program({"/no/such/program"}, true, &code), ENOENT);
    EXPECT_EQ(pl_run_program({}, true, &code), ENOENT);
    scratch::Dir dir;
    std::string mark = dir / "mark";
    EXPECT_EQ(pl_run_program({"sh", "-c", "echo done > " + mark}, false, &code), 0);
    for (int i = 0; i < 500 && scratch::read_file(mark) != "done\n"; ++i)
        usleep(10000);
    EXPECT_EQ(scratch::read_file(mark), "done\n");
}

// Whether the process of the id written in the file runs (it exists and has not ended).
bool written_process_runs(const std::string &pidfile)
{
    const int pid = std::atoi(scratch::read_file(pidfile).c_str());
    const std::string stat = scratch::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = stat.rfind(')');
    return pid > 0 && name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
}

// A child cut short by a signal may leave part of itself running (a program that ignores the signal,
// under the shell that died of it): this process, the reaper of its descendants as the console is,
// takes that part over; it is waited for until it has ended, and the fatal break ends it (here it
// ignores SIGTERM: SIGKILL after the grace). What a child that ended by itself left runs on, as from
// a shell, and so does what left the console's process group.
TEST(RunShell, WhatASignalledChildLeftIsWaitedForUntilTheFatalBreakEndsIt)
{
    ASSERT_TRUE(pl_reaper_install());
    scratch::Dir dir;
    const std::string pidfile = dir / "left.pid";
    const std::string left = "(trap '' TERM; exec sleep 987654) & echo $! > '" + pidfile + "'; ";
    std::thread breaks([&] {
        for (int i = 0; i < 6000 && !written_process_runs(pidfile); ++i)
            usleep(10000);
        pl_break_add();
        pl_break_add();
    });
    int code = -1;
    EXPECT_EQ(pl_run_shell((left + "kill -KILL $$").c_str(), &code), 0);
    breaks.join();
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_TRUE(pl_child_ended_at_break());
    for (int i = 0; i < 6000 && written_process_runs(pidfile); ++i)
        usleep(10000);
    EXPECT_FALSE(written_process_runs(pidfile)) << "what the child left runs on";
    if (written_process_runs(pidfile))
        kill(std::atoi(scratch::read_file(pidfile).c_str()), SIGKILL);
    pl_break_clear();

    EXPECT_EQ(pl_run_shell((left + "exit 3").c_str(), &code), 0);
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(pl_child_ended_at_break());
    EXPECT_TRUE(written_process_runs(pidfile));
    kill(std::atoi(scratch::read_file(pidfile).c_str()), SIGKILL);

    // What left the group (a program in a session of its own) never got the signal that cut the
    // child short: the wait ends with the child, and that program runs on.
    EXPECT_EQ(pl_run_shell(("setsid sleep 987653 & echo $! > '" + pidfile + "'; kill -KILL $$").c_str(), &code), 0);
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_FALSE(pl_child_ended_at_break());
    EXPECT_TRUE(written_process_runs(pidfile));
    kill(std::atoi(scratch::read_file(pidfile).c_str()), SIGKILL);
}

// While this process ignores SIGPIPE (the console does), the programs it starts get it back at its
// default: a program writing into a pipe whose reader has gone ends as it expects to.
TEST(RunShell, ProgramsStartWithSigpipeAtItsDefault)
{
    scratch::Dir dir;
    // The shell's own line of ignored signals, as a hexadecimal mask.
    auto ignored_by = [&](const std::string &seen) {
        const std::string text = scratch::read_file(seen);
        const size_t at = text.find("SigIgn:");
        return at == std::string::npos ? ~0ull : std::strtoull(text.c_str() + at + 7, nullptr, 16);
    };
    const unsigned long long pipe_bit = 1ull << (SIGPIPE - 1);
    ASSERT_TRUE(pl_broken_pipe_ignore());
    int code = -1;
    EXPECT_EQ(pl_run_shell(("grep SigIgn /proc/$$/status > '" + (dir / "shell") + "'").c_str(), &code), 0);
    EXPECT_EQ(ignored_by(dir / "shell") & pipe_bit, 0u) << "the shell";
    EXPECT_EQ(pl_run_program({"sh", "-c", "grep SigIgn /proc/$$/status > '" + (dir / "program") + "'"}, true, &code),
              0);
    EXPECT_EQ(ignored_by(dir / "program") & pipe_bit, 0u) << "the program";
    {
        scratch::Env pager("PAGER", "grep SigIgn /proc/$$/status > '" + (dir / "pager") + "'");
        FILE *stream = pl_pager_open();
        ASSERT_NE(stream, nullptr);
        pl_pager_close(stream);
    }
    EXPECT_EQ(ignored_by(dir / "pager") & pipe_bit, 0u) << "the pager";
    pl_broken_pipe_restore();
}

// A name that leads into an open descriptor (the standard output, /dev/fd/N, the process folder's
// fd/N, through a user's own link) stops there, and says whose descriptor it is; other names are
// followed to their file.
TEST(FollowLinks, ANameThatLeadsToADescriptorStopsThere)
{
    scratch::Dir dir;
    const int fd = open((dir / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::filesystem::create_symlink("/dev/stdout", dir / "out");
    std::filesystem::create_symlink("file", dir / "plain");
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const pid_t other = fork();
    if (other == 0) {
        close(pipe_fds[1]);
        char c;
        (void)!read(pipe_fds[0], &c, 1);   // waits until the parent is done
        _exit(0);
    }
    const std::string n = std::to_string(fd);
    const struct {
        std::string path;
        PlReach reach;
        int fd;
    } cases[] = {
        {"/dev/stdout", PlReach::OwnDescriptor, 1},
        {"/dev/stderr", PlReach::OwnDescriptor, 2},
        {"/dev/fd/" + n, PlReach::OwnDescriptor, fd},
        {"/proc/self/fd/" + n, PlReach::OwnDescriptor, fd},
        {"/proc/" + std::to_string(getpid()) + "/fd/" + n, PlReach::OwnDescriptor, fd},
        {"/proc/thread-self/fd/" + n, PlReach::OwnDescriptor, fd},
        {dir / "out", PlReach::OwnDescriptor, 1},
        {"/proc/" + std::to_string(other) + "/fd/0", PlReach::ProcessFiles, -1},
        {dir / "plain", PlReach::File, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::string out;
        PlReach reach = PlReach::File;
        int got = -2;
        ASSERT_TRUE(pl_follow_links(c.path.c_str(), out, &reach, &got));
        EXPECT_EQ(int(reach), int(c.reach));
        EXPECT_EQ(got, c.fd);
        if (c.reach == PlReach::File) {
            EXPECT_EQ(out, dir / "file");
        }
    }
    close(pipe_fds[1]);
    close(pipe_fds[0]);
    waitpid(other, nullptr, 0);
    close(fd);
}

TEST(SplitCommandLine, BlanksAndQuotes)
{
    EXPECT_EQ(pl_split_command_line("  a \"b c\"\td\"e\" \"\" "),
              (std::vector<std::string>{"a", "b c", "de", ""}));
    EXPECT_TRUE(pl_split_command_line("   ").empty());
    EXPECT_TRUE(pl_split_command_line(nullptr).empty());
}

TEST(TempFiles, UniqueNamesInTheTemporaryFolder)
{
    scratch::Dir dir;
    {
        scratch::Env env("TMPDIR", dir.path() + "/");
        EXPECT_EQ(pl_temp_dir(), dir.path());
        std::string a, b;
        ASSERT_TRUE(pl_make_temp_file("", "SCR", a));
        ASSERT_TRUE(pl_make_temp_file("", "SCR", b));
        EXPECT_NE(a, b);
        EXPECT_EQ(a.rfind(dir.path() + "/SCR", 0), 0u);
        EXPECT_TRUE(pl_is_regular_file(a.c_str()));
        std::string d;
        ASSERT_TRUE(pl_make_temp_dir("tdir", d));
        EXPECT_TRUE(pl_is_dir(d.c_str()));
    }
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        scratch::Env env("TMPDIR", value);
        EXPECT_EQ(pl_temp_dir(), "/tmp");
    }
    std::string x;
    EXPECT_FALSE(pl_make_temp_file("/no/such/folder", "x", x));
}

TEST(ListDir, DotsFirstThenByName)
{
    scratch::Dir dir;
    for (const char *n : {"zz", "B", "a", "_x"})
        scratch::write_file(dir / n, "");
    std::vector<std::string> names;
    ASSERT_TRUE(pl_list_dir(dir.path().c_str(), names));
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B", "_x", "a", "zz"}));
    EXPECT_FALSE(pl_list_dir((dir / "missing").c_str(), names));
}

TEST(DynLib, DllNamesBecomeSharedObjectNames)
{
    EXPECT_EQ(pl_dl_file_name("ZuVov.dll"), "libZuVov.so");
    EXPECT_EQ(pl_dl_file_name("PMAC.DLL"), "libPMAC.so");
    EXPECT_EQ(pl_dl_file_name("C:\\awm\\Meter.dll"), "C:/awm/libMeter.so");
    EXPECT_EQ(pl_dl_file_name("libm.so.6"), "libm.so.6");
    EXPECT_EQ(pl_dl_file_name(".dll"), ".dll");
}

TEST(DynLib, LoadsBySearchAndReportsMissingLibraries)
{
    void *lib = pl_dl_open("libm.so.6");
    ASSERT_NE(lib, nullptr) << pl_dl_error();
    EXPECT_NE(pl_dl_symbol(lib, "cos"), nullptr);
    EXPECT_EQ(pl_dl_symbol(lib, "NoSuchEntryPoint"), nullptr);
    EXPECT_NE(pl_dl_error()[0], '\0');
    pl_dl_close(lib);
    EXPECT_EQ(pl_dl_open("NoSuchLibraryTinkra.dll"), nullptr);
    EXPECT_NE(std::string(pl_dl_error()).find("libNoSuchLibraryTinkra.so"), std::string::npos) << pl_dl_error();
}

TEST(DynLib, ALoadedLibraryIsFoundWithoutLoadingOne)
{
    // A test double of the live-display module, which nothing else loads into this program.
    std::string path = testpaths::binary_dir() + "/tests/fakes/no_ld_command/libraravevir.so";
    EXPECT_EQ(pl_dl_open_loaded("raravevir.dll"), nullptr) << "not loaded: nothing is loaded either";
    EXPECT_EQ(pl_dl_open_loaded("raravevir.dll"), nullptr);
    void *lib = pl_dl_open(path.c_str());
    ASSERT_NE(lib, nullptr) << pl_dl_error();
    void *found = pl_dl_open_loaded("raravevir.dll");
    ASSERT_NE(found, nullptr) << "found by its shared-object name";
    EXPECT_EQ(pl_dl_symbol(found, "SetLDNFringes"), pl_dl_symbol(lib, "SetLDNFringes"));
    pl_dl_close(found);
    EXPECT_EQ(pl_dl_folder_of(pl_dl_symbol(lib, "SetLDNFringes")), testpaths::binary_dir() + "/tests/fakes/no_ld_command");
    std::string exe;
    ASSERT_TRUE(pl_exe_path(exe));
    EXPECT_EQ(pl_dl_folder_of(reinterpret_cast<const void *>(&pl_dl_folder_of)), exe.substr(0, exe.rfind('/')));
    pl_dl_close(lib);
    EXPECT_EQ(pl_dl_open_loaded("raravevir.dll"), nullptr) << "gone with its last handle";
}

TEST(Modules, IncludesTheCLibraryButNotTheProgram)
{
    std::vector<std::string> paths;
    ASSERT_TRUE(pl_list_modules(paths));
    std::string exe;
    ASSERT_TRUE(pl_exe_path(exe));
    bool libc = false;
    for (const std::string &p : paths) {
        EXPECT_EQ(p.front(), '/');
        EXPECT_NE(p, exe);
        libc |= p.find("/libc.so") != std::string::npos;
    }
    EXPECT_TRUE(libc);
}
