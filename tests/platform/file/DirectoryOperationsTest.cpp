/*
 * Checks that the directory helpers turn POSIX outcomes into Win32 error codes. The tests cover
 * creating and removing folders, getting and setting the working folder, and making a private
 * folder that must never be reached through a symbolic link.
 */
#include "platform/file/DirectoryOperations.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/TemporaryFolder.h"

namespace platform::file {
namespace {

TEST(DirectoryOperationsTest, CreatesAndRemovesFolders)
{
    qvtest::TemporaryFolder folder;
    const std::string path = (folder.path() / "made").string();
    EXPECT_EQ(createDirectory(path), win32::kErrorSuccess);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // A second create reports already exists; a missing parent, as in a/b, or an empty path
    // reports path not found.
    EXPECT_EQ(createDirectory(path), win32::kErrorAlreadyExists);
    EXPECT_EQ(createDirectory(path + "/a/b"), win32::kErrorPathNotFound);
    EXPECT_EQ(createDirectory(""), win32::kErrorPathNotFound);

    std::ofstream(path + "/file.txt") << "x";
    // A folder holding a file can't be removed; once emptied it can, and removing it again reports
    // file not found.
    EXPECT_EQ(removeDirectory(path), win32::kErrorDirNotEmpty);
    std::filesystem::remove(path + "/file.txt");
    EXPECT_EQ(removeDirectory(path), win32::kErrorSuccess);
    EXPECT_EQ(removeDirectory(path), win32::kErrorFileNotFound);
}

TEST(DirectoryOperationsTest, GetsAndSetsTheWorkingFolder)
{
    qvtest::TemporaryFolder folder;
    std::string previous;
    // The working folder is saved first so it can be put back before any assert that could end the
    // test.
    ASSERT_EQ(getCurrentDirectory(previous), win32::kErrorSuccess);

    ASSERT_EQ(setCurrentDirectory(folder.path().string()), win32::kErrorSuccess);
    std::string now;
    const win32::Win32Error error = getCurrentDirectory(now);
    // Restored before the error is asserted, so a failure doesn't leave the process inside the
    // temporary folder.
    ASSERT_EQ(setCurrentDirectory(previous), win32::kErrorSuccess);
    ASSERT_EQ(error, win32::kErrorSuccess);
    // Compared with the canonical path, since the temporary folder's path may itself pass through
    // links.
    EXPECT_EQ(std::filesystem::path(now), std::filesystem::canonical(folder.path()));

    // A missing folder gives file not found, while an empty path gives path not found.
    EXPECT_EQ(setCurrentDirectory((folder.path() / "missing").string()), win32::kErrorFileNotFound);
    EXPECT_EQ(setCurrentDirectory(""), win32::kErrorPathNotFound);
}

TEST(DirectoryOperationsTest, AnOwnFolderIsMade0700OrTakenButNeverThroughALink)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path made = folder.path() / "own";
    ASSERT_EQ(createOwnDirectory(made.string()), win32::kErrorSuccess);
    // Only the owner bits, 0700, may be set on the new folder.
    EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    EXPECT_EQ(createOwnDirectory(made.string()), win32::kErrorSuccess);  // an existing own folder is taken

    std::filesystem::create_directory(folder.path() / "elsewhere");
    std::filesystem::create_directory_symlink(folder.path() / "elsewhere", folder.path() / "link");
    // A link to a folder, or a plain file, is refused with access denied rather than taken as the
    // own folder.
    EXPECT_EQ(createOwnDirectory((folder.path() / "link").string()), win32::kErrorAccessDenied);
    std::ofstream(folder.path() / "file") << "x";
    EXPECT_EQ(createOwnDirectory((folder.path() / "file").string()), win32::kErrorAccessDenied);
    EXPECT_EQ(createOwnDirectory((folder.path() / "missing" / "child").string()), win32::kErrorPathNotFound);
    EXPECT_EQ(createOwnDirectory(""), win32::kErrorPathNotFound);
}

}  // namespace
}  // namespace platform::file
