// Removing a folder with all it holds (the simulated world's folder at the end): every level and
// every name, however many a folder holds, links as links, a file named as a file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A tree several levels deep, with more names in one folder than one read of the folder gives, and a
// link to a folder outside it.
void make_tree(const fs::path &top, const fs::path &outside)
{
    fs::create_directories(top / "a" / "b" / "c" / "d");
    for (int i = 0; i < 400; ++i)
        scratch::write_file((top / "a" / ("a file with a rather long name, number " + std::to_string(i))).string(), "x");
    scratch::write_file((top / "a" / "b" / "c" / "d" / "deep").string(), "deep");
    fs::create_directory_symlink(outside, top / "a" / "b" / "outside");
    fs::create_symlink(top / "nowhere", top / "dangling");
}

}  // namespace

TEST(RemoveTree, EveryLevelAndNameGoesAndALinkIsRemovedNotFollowed)
{
    scratch::Dir dir;
    const fs::path top = fs::path(dir.path()) / "tree", outside = fs::path(dir.path()) / "outside";
    fs::create_directories(outside);
    scratch::write_file((outside / "kept").string(), "kept");
    make_tree(top, outside);
    EXPECT_TRUE(pl_remove_tree(top.c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    EXPECT_EQ(scratch::read_file((outside / "kept").string()), "kept");
    // A file is removed as a file; what is not there is a failure.
    EXPECT_TRUE(pl_remove_tree((outside / "kept").c_str()));
    EXPECT_FALSE(fs::exists(outside / "kept"));
    errno = 0;
    EXPECT_FALSE(pl_remove_tree((outside / "kept").c_str()));
    EXPECT_EQ(errno, ENOENT);
}
