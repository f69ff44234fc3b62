/*
 * Checks the file operations that answer with Win32 error codes. deleteFile removes files but not
 * folders. moveFile never replaces an existing destination, and across file systems it copies a
 * file and then removes the source. replaceFile renames over a file or a link but not over a
 * folder. The tests also tell a missing source apart from a missing destination folder, and a
 * derived fixture skips its tests unless /dev/shm is a second writable file system.
 */
#include "platform/file/FileOperations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/TemporaryFolder.h"

namespace platform::file {
namespace {

// pathOf joins a name to the per-test folder; the static helpers take a full path, so they also
// work outside it.
class FileOperationsTest : public ::testing::Test {
protected:
    std::string pathOf(const std::string& name) const { return (_folder.path() / name).string(); }
    static void writeFile(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    qvtest::TemporaryFolder _folder;
};

TEST_F(FileOperationsTest, DeletesFilesButNotFolders)
{
    writeFile(pathOf("file.txt"), "x");
    EXPECT_EQ(deleteFile(pathOf("file.txt")), win32::kErrorSuccess);
    EXPECT_FALSE(std::filesystem::exists(pathOf("file.txt")));
    EXPECT_EQ(deleteFile(pathOf("file.txt")), win32::kErrorFileNotFound);
    EXPECT_EQ(deleteFile(pathOf("missing/file.txt")), win32::kErrorPathNotFound);

    std::filesystem::create_directory(pathOf("folder"));
    // A folder is refused with access denied and left in place.
    EXPECT_EQ(deleteFile(pathOf("folder")), win32::kErrorAccessDenied);
    EXPECT_TRUE(std::filesystem::exists(pathOf("folder")));
}

TEST_F(FileOperationsTest, MovesFilesAndFoldersWithoutReplacing)
{
    writeFile(pathOf("a.txt"), "a");
    writeFile(pathOf("b.txt"), "b");
    std::filesystem::create_directory(pathOf("folder"));

    // An existing destination gives already exists and leaves both files as they were.
    EXPECT_EQ(moveFile(pathOf("a.txt"), pathOf("b.txt")), win32::kErrorAlreadyExists);
    EXPECT_EQ(readFile(pathOf("b.txt")), "b");
    EXPECT_EQ(readFile(pathOf("a.txt")), "a");

    // A move may go into another folder, and a folder moves along with its contents.
    EXPECT_EQ(moveFile(pathOf("a.txt"), pathOf("folder/c.txt")), win32::kErrorSuccess);
    EXPECT_FALSE(std::filesystem::exists(pathOf("a.txt")));
    EXPECT_EQ(readFile(pathOf("folder/c.txt")), "a");

    EXPECT_EQ(moveFile(pathOf("folder"), pathOf("renamed")), win32::kErrorSuccess);
    EXPECT_EQ(readFile(pathOf("renamed/c.txt")), "a");
}

TEST_F(FileOperationsTest, ReplaceFileRenamesOverAFileOrALinkButNotAFolder)
{
    writeFile(pathOf("new.txt"), "new");
    writeFile(pathOf("old.txt"), "old");
    EXPECT_EQ(replaceFile(pathOf("new.txt"), pathOf("old.txt")), win32::kErrorSuccess);
    EXPECT_FALSE(std::filesystem::exists(pathOf("new.txt")));
    EXPECT_EQ(readFile(pathOf("old.txt")), "new");

    writeFile(pathOf("target.txt"), "target");
    std::filesystem::create_symlink(pathOf("target.txt"), pathOf("link.txt"));
    writeFile(pathOf("over.txt"), "over");
    // The link entry itself is replaced, so afterwards link.txt is a plain file holding the new
    // content.
    EXPECT_EQ(replaceFile(pathOf("over.txt"), pathOf("link.txt")), win32::kErrorSuccess);
    EXPECT_FALSE(std::filesystem::is_symlink(pathOf("link.txt")));
    EXPECT_EQ(readFile(pathOf("link.txt")), "over");
    EXPECT_EQ(readFile(pathOf("target.txt")), "target") << "the link's target is untouched";

    std::filesystem::create_directory(pathOf("folder"));
    // A folder as destination is refused, and the source keeps its content.
    EXPECT_EQ(replaceFile(pathOf("old.txt"), pathOf("folder")), win32::kErrorAccessDenied);
    EXPECT_EQ(readFile(pathOf("old.txt")), "new");
    // A missing source is file not found; a missing destination folder is path not found.
    EXPECT_EQ(replaceFile(pathOf("missing.txt"), pathOf("old.txt")), win32::kErrorFileNotFound);
    EXPECT_EQ(replaceFile(pathOf("old.txt"), pathOf("missing/x.txt")), win32::kErrorPathNotFound);
}

TEST_F(FileOperationsTest, TellsAMissingSourceFromAMissingDestinationFolder)
{
    writeFile(pathOf("a.txt"), "a");
    EXPECT_EQ(moveFile(pathOf("missing.txt"), pathOf("x.txt")), win32::kErrorFileNotFound);
    // A missing source folder and a missing destination folder both give path not found, and each
    // failing call leaves a.txt in place.
    EXPECT_EQ(moveFile(pathOf("missing/a.txt"), pathOf("x.txt")), win32::kErrorPathNotFound);
    EXPECT_EQ(moveFile(pathOf("a.txt"), pathOf("missing/x.txt")), win32::kErrorPathNotFound);
    EXPECT_EQ(moveFile("", pathOf("x.txt")), win32::kErrorPathNotFound);
    EXPECT_TRUE(std::filesystem::exists(pathOf("a.txt")));
}

// /dev/shm is a memory file system on most Linux systems; where it shares the
// temporary folder's file system there is nothing to cross.
class CrossFileSystemMoveTest : public FileOperationsTest {
protected:
    void SetUp() override
    {
        struct stat here {};
        struct stat there {};
        // Skips unless /dev/shm exists, is writable and lies on a different device (st_dev) from
        // the temporary folder.
        if (::stat(_folder.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
            here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0) {
            GTEST_SKIP() << "no second writable file system at /dev/shm";
        }
        // The process id keeps this folder's name apart from other test runs going on at the same
        // time.
        _elsewhere = "/dev/shm/qvtest-move-" + std::to_string(::getpid());
        std::filesystem::create_directory(_elsewhere);
    }
    void TearDown() override
    {
        // Empty when SetUp skipped, so nothing is removed in that case.
        if (!_elsewhere.empty()) {
            std::filesystem::remove_all(_elsewhere);
        }
    }

    std::string _elsewhere;
};

TEST_F(CrossFileSystemMoveTest, CopiesAFileThenRemovesTheSource)
{
    // A large file with mode 0640 checks that the copy keeps both the content and the permission
    // bits.
    writeFile(pathOf("a.bin"), std::string(200000, 'q'));
    ::chmod(pathOf("a.bin").c_str(), 0640);
    const std::string target = _elsewhere + "/a.bin";
    ASSERT_EQ(moveFile(pathOf("a.bin"), target), win32::kErrorSuccess);
    EXPECT_FALSE(std::filesystem::exists(pathOf("a.bin")));
    EXPECT_EQ(readFile(target), std::string(200000, 'q'));
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    writeFile(pathOf("b.txt"), "b");
    writeFile(_elsewhere + "/b.txt", "taken");
    // Across file systems, an existing destination is still not replaced, and both files keep
    // their content.
    EXPECT_EQ(moveFile(pathOf("b.txt"), _elsewhere + "/b.txt"), win32::kErrorAlreadyExists);
    EXPECT_EQ(readFile(pathOf("b.txt")), "b");
    EXPECT_EQ(readFile(_elsewhere + "/b.txt"), "taken");
}

TEST_F(CrossFileSystemMoveTest, RefusesToMoveAFolder)
{
    std::filesystem::create_directory(pathOf("folder"));
    // A folder is not copied across file systems; the move reports not same device and leaves both
    // sides unchanged.
    EXPECT_EQ(moveFile(pathOf("folder"), _elsewhere + "/folder"), win32::kErrorNotSameDevice);
    EXPECT_TRUE(std::filesystem::is_directory(pathOf("folder")));
    EXPECT_FALSE(std::filesystem::exists(_elsewhere + "/folder"));
}

}  // namespace
}  // namespace platform::file
