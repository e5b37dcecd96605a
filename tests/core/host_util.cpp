// Host services: commands, folder listings, the loaded-module report, names and path helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/dir_list.h"
#include "core/module_list.h"
#include "core/host_util.h"
#include "support/failing_alloc.h"
#include "support/scratch.h"

TEST(RunCommand, ReturnsTheExitStatusOfTheShell)
{
    EXPECT_EQ(u_run_command("true", 0), 0);
    EXPECT_EQ(u_run_command("   exit 3", 0), 3);
    EXPECT_EQ(u_run_command("no_such_command_tinkra_xyz 2>/dev/null", 0), 127);
    EXPECT_EQ(u_run_command("kill -TERM $$", 0), 128 + 15);
}

TEST(RunCommand, RunsBuiltInsAndRedirections)
{
    scratch::Dir dir;
    std::string out = dir / "out.txt";
    EXPECT_EQ(u_run_command(("cd " + dir.path() + " && echo hi > out.txt").c_str(), 2), 0);
    EXPECT_EQ(scratch::read_file(out), "hi\n");
}

TEST(RunProcess, RunsAProgramWithQuotedArguments)
{
    scratch::Dir dir;
    std::string script = dir / "args.sh";
    scratch::write_file(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$1\"\nexit 5\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::string out = dir / "args.txt";
    std::string cmd = script + " " + out + " \"two words\" three";
    EXPECT_EQ(u_run_process(cmd.c_str(), 0, 1), 5);
    EXPECT_EQ(scratch::read_file(out), out + "|two words|three|");
    EXPECT_EQ(u_run_process((dir / "missing-program").c_str(), 0, 1), ENOENT);
    EXPECT_EQ(u_run_process("", 0, 1), ENOENT);
}

TEST(DirScan, DotEntriesFirstThenSortedByName)
{
    scratch::Dir dir;
    for (const char *name : {"b.txt", "A.txt", "a.txt", "ramp10.rmp", "ramp2.rmp"})
        scratch::write_file(dir / name, "x");
    std::filesystem::create_directory(dir / "sub");
    for (std::string folder : {dir.path(), dir.path() + "/", dir.path() + "\\"}) {
        u_dir_t *listing = u_dir_scan(folder.c_str());
        ASSERT_NE(listing, nullptr) << folder;
        std::vector<std::string> names;
        while (u_dir_entry_t *e = u_dir_next(listing)) {
            EXPECT_EQ(e->d_ino, names.size() + 1);
            EXPECT_EQ(e->d_namlen, std::strlen(e->d_name));
            names.push_back(e->d_name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.txt", "a.txt", "b.txt", "ramp10.rmp", "ramp2.rmp",
                                                     "sub"}));
        u_dir_close(listing);
    }
}

TEST(DirScan, SeekTellAndEnd)
{
    scratch::Dir dir;
    scratch::write_file(dir / "one", "x");
    scratch::write_file(dir / "two", "x");
    u_dir_t *listing = u_dir_scan(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    u_dir_seek(listing, 2);
    EXPECT_EQ(u_dir_tell(listing), 2u);
    EXPECT_STREQ(u_dir_next(listing)->d_name, "one");
    u_dir_seek(listing, -1);
    EXPECT_EQ(u_dir_tell(listing), 3u);
    u_dir_seek(listing, 99);
    EXPECT_EQ(u_dir_next(listing), nullptr);
    u_dir_seek(listing, 0);
    EXPECT_STREQ(u_dir_next(listing)->d_name, ".");
    u_dir_close(listing);
}

TEST(DirScan, FilesMissingFoldersAndNoMemoryGiveNull)
{
    scratch::Dir dir;
    scratch::write_file(dir / "f", "x");
    EXPECT_EQ(u_dir_scan((dir / "f").c_str()), nullptr);
    EXPECT_EQ(u_dir_scan((dir / "missing").c_str()), nullptr);
    EXPECT_EQ(u_dir_scan(nullptr), nullptr);
    for (long fail_at = 0; fail_at < 5; ++fail_at) {
        testalloc::FailingAlloc fail(fail_at);
        EXPECT_EQ(u_dir_scan(dir.path().c_str()), nullptr) << fail_at;
        EXPECT_EQ(fail.live(), 0) << "everything allocated is given back";
    }
}

TEST(LoadedModules, ListsRealModulesSortedWithoutTheProgram)
{
    scratch::CapturePrint print;
    EXPECT_EQ(ntGetLoadedModules(), 0);
    std::string text = print.text();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(^\n(\d+) loaded DLLs \(file name, version, size in bytes, last modified, location\):\n)")))
        << text;
    int count = std::stoi(m[1]);
    std::vector<std::string> lines;
    std::string rest = m.suffix();
    size_t pos = 0;
    while ((pos = rest.find('\n')) != std::string::npos && pos > 0) {
        lines.push_back(rest.substr(0, pos));
        rest.erase(0, pos + 1);
    }
    EXPECT_EQ(rest, "\n") << "a final line feed ends the report";
    ASSERT_EQ(int(lines.size()), count);
    std::regex line_re(R"(^(\S+) +  {25}  +(\d+)  (\d\d/\d\d/\d{4} \d\d:\d\d [AP]M)  (/.*)$)");
    bool saw_libc = false;
    std::string previous;
    for (const std::string &line : lines) {
        ASSERT_TRUE(std::regex_match(line, m, line_re)) << line;
        std::string name = m[1], location = m[4];
        EXPECT_EQ(std::filesystem::file_size(location + "/" + name), std::stoull(m[2]));
        EXPECT_LE(strcasecmp(previous.c_str(), name.c_str()), 0) << "sorted by name without regard to case";
        previous = name;
        saw_libc |= name.rfind("libc.so", 0) == 0;
        EXPECT_NE(location + "/" + name, std::string(u_get_module_path()));
    }
    EXPECT_TRUE(saw_libc);
}

TEST(Names, ComputerAndUserNames)
{
    char host[64] = "";
    ASSERT_EQ(u_get_computer_name(host, sizeof host), 0);
    EXPECT_GT(std::strlen(host), 0u);
    EXPECT_LE(std::strlen(host), 15u);
    char shortbuf[4] = {'x', 'x', 'x', 'x'};
    u_get_computer_name(shortbuf, 3);   // at most size characters, as strncpy does
    EXPECT_EQ(std::string(shortbuf, 3), std::string(host).substr(0, 3).append(3 - std::min<size_t>(3, std::strlen(host)), '\0'));
    EXPECT_EQ(shortbuf[3], 'x');
    EXPECT_EQ(u_get_computer_name(nullptr, 0), 0);

    char user[16];
    char *got = u_get_user_name(user);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got, user);
    EXPECT_STREQ(u_get_user_name(nullptr), user);
    std::string exe = u_get_module_path();
    EXPECT_EQ(exe.front(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(exe));
}

TEST(PathHelpers, RootsRelativePathsDrivesAndFolders)
{
    char out[64];
    EXPECT_EQ(u_path_root("  /usr/lib", out, sizeof out), 1);
    EXPECT_STREQ(out, "/");
    EXPECT_EQ(u_path_root("C:\\dir\\f", out, sizeof out), 1);
    EXPECT_STREQ(out, "C:\\");
    EXPECT_EQ(u_path_root("\\\\server\\share", out, sizeof out), 1);
    EXPECT_STREQ(out, "\\\\server\\share\\");
    EXPECT_EQ(u_path_root("\\\\server\\share\\x", out, sizeof out), 1);
    EXPECT_STREQ(out, "\\\\server\\share\\");
    EXPECT_EQ(u_path_root("relative", out, sizeof out), 0);
    EXPECT_EQ(u_path_root("\\\\server\\share", out, 5), 0);

    scratch::Dir dir;
    EXPECT_EQ(u_volume_error(dir.path().c_str()), 0);
    EXPECT_EQ(u_volume_error((dir / "missing").c_str()), 2);
    EXPECT_EQ(u_volume_error("relative"), 2);

    char rel[4096];
    EXPECT_EQ(u_relative_path("file.txt", rel, sizeof rel), 1);
    EXPECT_STREQ(rel, "file.txt");
    EXPECT_EQ(u_relative_path("./file.txt", rel, sizeof rel), 1);
    EXPECT_STREQ(rel, "file.txt");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(u_relative_path((std::string(cwd) + "/x.txt").c_str(), rel, sizeof rel), 1);
    EXPECT_STREQ(rel, "x.txt");
    EXPECT_EQ(u_relative_path("/folder/", rel, sizeof rel), 0);
    EXPECT_STREQ(rel, "");
    EXPECT_EQ(u_relative_path(nullptr, rel, sizeof rel), 0);

    char drives[8];
    EXPECT_EQ(u_get_drives(sizeof drives, drives), 2);
    EXPECT_EQ(std::string(drives, 3), std::string("/\0\0", 3));
    EXPECT_EQ(u_get_drives(2, drives), 0);

    std::string sub = dir / "made";
    EXPECT_EQ(u_make_dir(sub.c_str()), 0);
    EXPECT_EQ(u_make_dir(sub.c_str()), 17);
    EXPECT_EQ(u_make_dir((dir / "no/such/parent").c_str()), -1);
}

TEST(Utf16, RoundTripsAndRefusesMalformedText)
{
    const char *text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";   // a é € 😀
    char16_t wide[16];
    ASSERT_TRUE(u_narrow_to_wide(text, wide, 16));
    EXPECT_EQ(std::u16string(wide), u"a\u00E9\u20AC\U0001F600");
    char back[32];
    ASSERT_TRUE(u_wide_to_narrow(wide, back, sizeof back));
    EXPECT_STREQ(back, text);
    EXPECT_FALSE(u_narrow_to_wide("\xC3", wide, 16));
    EXPECT_FALSE(u_narrow_to_wide(text, wide, 3));
    const char16_t lone[] = {0xD800, 'x', 0};
    EXPECT_FALSE(u_wide_to_narrow(lone, back, sizeof back));
}
