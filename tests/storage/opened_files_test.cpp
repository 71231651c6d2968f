// The file steps behind the local-file protocol: opening without following a link at the name,
// the path of what was opened, and handing the open file to an API that takes a descriptor.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
// Maps the descriptor calls to _read/_close on Windows and read/close elsewhere, so the callback
// below builds on both.
#define descriptor_read _read
#define descriptor_close _close
#else
#include <unistd.h>
#define descriptor_read ::read
#define descriptor_close ::close
#endif

#include "platform/file_io.hpp"
#include "symlinks/symlinks.hpp"
#include "test_support.hpp"

namespace fennick::file_io {
namespace {

namespace fs = std::filesystem;

TEST(OpenedFiles, TellThePathOfWhatWasOpened) {
    testing::TempDir dir;
    testing::write_file(dir / "a.txt", "abc");
    auto file = open_file(dir / "a.txt", OpenMode::read_no_follow);
    ASSERT_TRUE(file) << file.error().message();
    auto opened = opened_path(*file);
    ASSERT_TRUE(opened) << opened.error().message();
    // The opened path is absolute and names the same file, compared by identity rather than by
    // spelling.
    EXPECT_TRUE(opened->is_absolute()) << opened->string();
    EXPECT_EQ(opened->filename(), "a.txt");
    EXPECT_TRUE(fs::equivalent(*opened, dir / "a.txt")) << opened->string();
}

TEST(OpenedFiles, ALinkAtTheNameIsRefusedNotFollowed) {
    testing::TempDir dir;
    testing::write_file(dir / "target.txt", "t");
    FENNICK_SYMLINK_OR_SKIP(dir / "target.txt", dir / "link.txt");
    OpenFault fault = OpenFault::none;
    EXPECT_FALSE(open_file(dir / "link.txt", OpenMode::read_no_follow, &fault));
    // With read_no_follow a link at the final name fails with fault other, while a plain read
    // opens the target.
    EXPECT_EQ(fault, OpenFault::other);
    EXPECT_TRUE(open_file(dir / "link.txt", OpenMode::read));  // the plain read follows it
}

TEST(OpenedFiles, WhatIsMissingIsToldFromWhatIsRefused) {
    testing::TempDir dir;
    fs::create_directories(dir / "folder");
    struct Case {
        fs::path path;
        OpenFault fault;
    };
    // A missing file and a missing folder chain both report missing_folder; an existing folder
    // opened as a file reports other.
    for (const Case& c :
         {Case{dir / "none.txt", OpenFault::missing_folder},
          Case{dir / "no/such/folder.txt", OpenFault::missing_folder}, Case{dir / "folder", OpenFault::other}}) {
        OpenFault fault = OpenFault::none;
        EXPECT_FALSE(open_file(c.path, OpenMode::read_no_follow, &fault)) << c.path;
        EXPECT_EQ(fault, c.fault) << c.path;
    }
}

TEST(OpenedFiles, AreHandedOverAsADescriptor) {
    testing::TempDir dir;
    testing::write_file(dir / "a.txt", "abc");
    auto file = open_file(dir / "a.txt", OpenMode::read_no_follow);
    ASSERT_TRUE(file);
    std::string read;
    // The callback receives the descriptor and closes it itself; its return value becomes
    // hand_over_descriptor's result.
    EXPECT_TRUE(hand_over_descriptor(*file, [&](int fd) {
        char buffer[8];
        // The 8-byte buffer takes the whole 3-byte file in one read.
        const int n = static_cast<int>(descriptor_read(fd, buffer, sizeof buffer));
        if (n > 0) read.assign(buffer, n);
        return descriptor_close(fd) == 0;
    }));
    EXPECT_EQ(read, "abc");
    // After a hand-over the file object no longer counts as open.
    EXPECT_FALSE(file->is_open());

    // Not taken: the file is closed all the same.
    auto again = open_file(dir / "a.txt", OpenMode::read_no_follow);
    ASSERT_TRUE(again);
    EXPECT_FALSE(hand_over_descriptor(*again, [](int) { return false; }));
    EXPECT_FALSE(again->is_open());
}

}  // namespace
}  // namespace fennick::file_io
