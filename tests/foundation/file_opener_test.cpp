/*
 * Tests file_opener, which keeps one stream per opened file and counts its users. Opening the same
 * file again with the same mode returns the same FILE* without reopening it; each release drops
 * one user, and the last release closes the stream. A file already open under other flags, or a
 * missing file opened for reading, raises sea::file_error. Reserved names map to the standard
 * streams or to one shared null stream.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "foundation/errors.hpp"
#include "foundation/file_opener.hpp"
#include "tests/run_binary.hpp"

using sea::config_impl::file_opener;

TEST(FileOpener, SamePathAndModeSharesOneStreamUntilTheLastRelease) {
    korvex_test::scratch_dir dir;
    const std::string path = dir.path("shared.out");
    FILE* first = file_opener::open(path.c_str(), "w");
    ASSERT_NE(first, nullptr);
    std::fputs("kept", first);
    std::fflush(first);

    FILE* second = file_opener::open(path.c_str(), "w");
    EXPECT_EQ(second, first);
    EXPECT_EQ(file_opener::users(first), 2);
    EXPECT_EQ(dir.read("shared.out"), "kept");  // not truncated a second time

    file_opener::release(second);
    EXPECT_EQ(file_opener::users(first), 1);
    file_opener::release(first);
    // users() still answers for a pointer whose last user has released it, with 0.
    EXPECT_EQ(file_opener::users(first), 0);

    FILE* again = file_opener::open(path.c_str(), "r");  // closed, so a new mode is fine
    ASSERT_NE(again, nullptr);
    file_opener::release(again);
}

TEST(FileOpener, OtherFlagsOnAnOpenFileOrAMissingFileRaiseTheOpenError) {
    korvex_test::scratch_dir dir;
    const std::string path = dir.write("input.lumod", "x");
    FILE* reading = file_opener::open(path.c_str(), "r");
    ASSERT_NE(reading, nullptr);
    try {
        // The message quotes the path and the refused flag and ends in a newline; the content
        // check below shows that the refused "w" truncated nothing.
        file_opener::open(path.c_str(), "w");
        FAIL() << "no error";
    } catch (const sea::file_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open file \"" + path + "\" with flag \"w\"\n");
    }
    EXPECT_EQ(dir.read("input.lumod"), "x");
    file_opener::release(reading);

    const std::string missing = dir.path("missing");
    // A missing file opened for reading throws rather than returning null.
    EXPECT_THROW(file_opener::open(missing.c_str(), "r"), sea::file_error);
}

// The roots of two file systems commonly share inode number 1: they are two
// files, whatever the modes they are opened with.
TEST(FileOpener, EqualInodeNumbersOnTwoFileSystemsAreTwoFiles) {
    const char* const a = "/proc";
    const char* const b = "/sys";
    struct stat sa, sb;
    // The test runs only where both paths exist and share st_ino but not st_dev, the case in which
    // identity by inode alone would merge them.
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0 || sa.st_ino != sb.st_ino || sa.st_dev == sb.st_dev)
        GTEST_SKIP() << a << " and " << b << " do not share an inode number here";
    FILE* first = file_opener::open(a, "r");
    ASSERT_NE(first, nullptr);
    // Another mode: taken for the first file, it would be refused.
    FILE* second = file_opener::open(b, "rb");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    struct stat opened;
    ASSERT_EQ(::fstat(fileno(second), &opened), 0);
    // The second stream sits on b's own device, so the lookup matched the device as well as the
    // inode.
    EXPECT_EQ(opened.st_dev, sb.st_dev);
    EXPECT_EQ(file_opener::users(first), 1);
    EXPECT_EQ(file_opener::open(b, "rb"), second);  // the same file is still shared
    EXPECT_EQ(file_opener::users(second), 2);
    // One release per open: second twice, first once.
    for (FILE* s : {second, second, first}) file_opener::release(s);
}

TEST(FileOpener, ReservedNamesAndTheNullDevice) {
    // Reserved names ignore the mode: "stdin" opened for writing is still stdin. "-" gives stdin
    // for "r" and stdout for a write or append mode.
    EXPECT_EQ(file_opener::open("stdin", "w"), stdin);
    EXPECT_EQ(file_opener::open("stdout", "r"), stdout);
    EXPECT_EQ(file_opener::open("stderr", "r"), stderr);
    EXPECT_EQ(file_opener::open("-", "r"), stdin);
    EXPECT_EQ(file_opener::open("-", "w"), stdout);
    EXPECT_EQ(file_opener::open("-", "ab"), stdout);

    FILE* null_stream = file_opener::open("null", "w");
    ASSERT_NE(null_stream, nullptr);
    // An empty name and a null name both resolve to the null stream and each adds a user, so three
    // releases balance the three opens.
    EXPECT_EQ(file_opener::open("", "w"), null_stream);
    EXPECT_EQ(file_opener::open(nullptr, "w"), null_stream);
    EXPECT_EQ(file_opener::users(null_stream), 3);
    for (int k = 0; k < 3; ++k) file_opener::release(null_stream);

    file_opener::release(stdout);  // standard streams are never closed
    EXPECT_NE(std::fputs("", stdout), EOF);
    EXPECT_EQ(sea::config_impl::mode_flags("rw+ab"), 31u);
}
