/*
 * Checks the path helpers. parentFolderOf and lastComponentOf split a path at its last component
 * and ignore trailing and doubled slashes. win32ErrorForPath turns an errno into a Windows error,
 * telling ENOENT for a missing file in an existing folder apart from ENOENT under a missing
 * folder.
 */
#include "platform/file/PathErrors.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/TemporaryFolder.h"

namespace platform::file {
namespace {

TEST(PathErrorsTest, SplitsOffTheLastComponent)
{
    struct Case {
        const char* path;
        const char* parent;
        const char* last;
    } cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt"}, {"/a/b/", "/a", "b"}, {"/a//b", "/a", "b"}, {"/a", "/", "a"},
        {"/", "/", ""},                  {"//", "/", ""},       {"name", ".", "name"}, {"dir/name", "dir", "name"},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parentFolderOf(c.path), c.parent) << c.path;
        EXPECT_EQ(lastComponentOf(c.path), c.last) << c.path;
    }
}

TEST(PathErrorsTest, TellsAMissingFileFromAMissingFolder)
{
    qvtest::TemporaryFolder folder;
    const std::string base = folder.path().string();
    // The temporary folder exists, so a missing name directly inside it is a missing file, while
    // one under "missing" is a missing folder.
    EXPECT_EQ(win32ErrorForPath(ENOENT, base + "/missing.txt"), win32::kErrorFileNotFound);
    EXPECT_EQ(win32ErrorForPath(ENOENT, base + "/missing/file.txt"), win32::kErrorPathNotFound);
    // An empty path counts as a missing folder, not a missing file.
    EXPECT_EQ(win32ErrorForPath(ENOENT, ""), win32::kErrorPathNotFound);
    EXPECT_EQ(win32ErrorForPath(EACCES, base + "/missing.txt"), win32::kErrorAccessDenied);
}

}  // namespace
}  // namespace platform::file
