/*
 * Checks the file handle that takes Win32-style arguments (access rights, sharing, creation
 * disposition and flags) and answers with Win32 error codes. The tests cover each disposition on a
 * present and an absent file, along with reading, writing, seeking and truncating. They also cover
 * access checks per right, refusals of folders, links and special files, read-only creation, and
 * move-only ownership. The fixture builds paths in a per-test temporary folder and reads and
 * writes whole files around the handle under test.
 */
#include "platform/file/FileHandle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file/FileConstants.h"
#include "tests/support/TemporaryFolder.h"

namespace platform::file {
namespace {

// Shorthands for read-and-write access and for sharing with both readers and writers.
constexpr std::uint32_t kReadWrite = kGenericRead | kGenericWrite;
constexpr std::uint32_t kShareAll = kFileShareRead | kFileShareWrite;

class FileHandleTest : public ::testing::Test {
protected:
    std::string pathOf(const std::string& name) const { return (_folder.path() / name).string(); }
    void writeFile(const std::string& name, const std::string& content) const
    {
        std::ofstream(pathOf(name), std::ios::binary) << content;
    }
    std::string readFile(const std::string& name) const
    {
        std::ifstream in(pathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    qvtest::TemporaryFolder _folder;
};

TEST_F(FileHandleTest, CreationDispositionsFollowWindows)
{
    // Each row gives a disposition, whether file.txt holds "old" beforehand, the expected error
    // and the content left afterwards, which shows whether the file was kept, truncated or created
    // empty; 0 and 6 are not accepted and leave the file as it was.
    struct Case {
        std::uint32_t creation;
        bool exists;
        win32::Win32Error error;
        const char* contentAfter;  // null: no file afterwards
    } cases[] = {
        {kCreateNew, false, win32::kErrorSuccess, ""},
        {kCreateNew, true, win32::kErrorFileExists, "old"},
        {kCreateAlways, false, win32::kErrorSuccess, ""},
        {kCreateAlways, true, win32::kErrorSuccess, ""},
        {kOpenExisting, false, win32::kErrorFileNotFound, nullptr},
        {kOpenExisting, true, win32::kErrorSuccess, "old"},
        {kOpenAlways, false, win32::kErrorSuccess, ""},
        {kOpenAlways, true, win32::kErrorSuccess, "old"},
        {kTruncateExisting, false, win32::kErrorFileNotFound, nullptr},
        {kTruncateExisting, true, win32::kErrorSuccess, ""},
        {0, true, win32::kErrorInvalidParameter, "old"},
        {6, true, win32::kErrorInvalidParameter, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "creation " << c.creation << (c.exists ? " on an existing file" : ""));
        // Each row starts from a missing file, so earlier rows can't affect it.
        std::filesystem::remove(pathOf("file.txt"));
        if (c.exists) {
            writeFile("file.txt", "old");
        }
        FileHandle handle;
        EXPECT_EQ(FileHandle::create(pathOf("file.txt"), kReadWrite, kShareAll, c.creation, 0, handle), c.error);
        // A handle is valid exactly when create succeeded.
        EXPECT_EQ(handle.isValid(), c.error == win32::kErrorSuccess);
        if (c.contentAfter == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(pathOf("file.txt")));
        } else {
            EXPECT_EQ(readFile("file.txt"), c.contentAfter);
        }
    }
}

TEST_F(FileHandleTest, ReadsWritesSeeksAndTruncates)
{
    FileHandle handle;
    // Share mode 0 with kCreateNew: the file must not exist yet.
    ASSERT_EQ(FileHandle::create(pathOf("data.bin"), kReadWrite, 0, kCreateNew, 0, handle), win32::kErrorSuccess);
    std::vector<char> content(140);
    for (std::size_t i = 0; i < content.size(); ++i) {
        // Each byte holds its own offset, so a byte read back tells where the pointer was;
        // buffer[0] == 100 means the read began at offset 100.
        content[i] = static_cast<char>(i);
    }
    std::uint32_t written = 0;
    ASSERT_EQ(handle.write(content.data(), 140, written), win32::kErrorSuccess);
    EXPECT_EQ(written, 140u);

    std::uint64_t size = 0;
    ASSERT_EQ(handle.getSize(size), win32::kErrorSuccess);
    EXPECT_EQ(size, 140u);

    // 100 bytes asked for at 40 before the end: 40 come back.
    std::int64_t position = -1;
    // Forty back from the 140-byte end gives position 100, returned through the last argument.
    ASSERT_EQ(handle.setPointer(-40, kFileEnd, &position), win32::kErrorSuccess);
    EXPECT_EQ(position, 100);
    std::vector<char> buffer(100);
    std::uint32_t got = 0;
    ASSERT_EQ(handle.read(buffer.data(), 100, got), win32::kErrorSuccess);
    EXPECT_EQ(got, 40u);
    EXPECT_EQ(buffer[0], 100);

    // Begin moves to 10 and current adds 5, giving 15, which the one-byte read confirms.
    ASSERT_EQ(handle.setPointer(10, kFileBegin, nullptr), win32::kErrorSuccess);
    ASSERT_EQ(handle.setPointer(5, kFileCurrent, &position), win32::kErrorSuccess);
    EXPECT_EQ(position, 15);
    ASSERT_EQ(handle.read(buffer.data(), 1, got), win32::kErrorSuccess);
    EXPECT_EQ(buffer[0], 15);

    // Moving before the start is a negative seek, whether from the beginning or 200 back from a
    // 140-byte end; 3 is not an accepted move method.
    EXPECT_EQ(handle.setPointer(-1, kFileBegin, nullptr), win32::kErrorNegativeSeek);
    EXPECT_EQ(handle.setPointer(-200, kFileEnd, nullptr), win32::kErrorNegativeSeek);
    EXPECT_EQ(handle.setPointer(0, 3, nullptr), win32::kErrorInvalidParameter);

    // setEndOfFile cuts the file at the pointer, 64, so getSize reports 64 afterwards.
    ASSERT_EQ(handle.setPointer(64, kFileBegin, nullptr), win32::kErrorSuccess);
    ASSERT_EQ(handle.setEndOfFile(), win32::kErrorSuccess);
    ASSERT_EQ(handle.flush(), win32::kErrorSuccess);
    ASSERT_EQ(handle.getSize(size), win32::kErrorSuccess);
    EXPECT_EQ(size, 64u);

    // Closing makes the handle invalid; a second close and any read then report invalid handle.
    EXPECT_EQ(handle.close(), win32::kErrorSuccess);
    EXPECT_FALSE(handle.isValid());
    EXPECT_EQ(handle.close(), win32::kErrorInvalidHandle);
    EXPECT_EQ(handle.read(buffer.data(), 1, got), win32::kErrorInvalidHandle);
}

TEST_F(FileHandleTest, DataAccessNeedsTheMatchingRight)
{
    writeFile("data.txt", "content");
    char buffer[8];
    std::uint32_t count = 0;

    FileHandle readOnly;
    // A read-only handle refuses write, truncate and flush with access denied.
    ASSERT_EQ(FileHandle::create(pathOf("data.txt"), kGenericRead, 0, kOpenExisting, 0, readOnly),
              win32::kErrorSuccess);
    EXPECT_EQ(readOnly.write("x", 1, count), win32::kErrorAccessDenied);
    EXPECT_EQ(readOnly.setEndOfFile(), win32::kErrorAccessDenied);
    EXPECT_EQ(readOnly.flush(), win32::kErrorAccessDenied);

    FileHandle writeOnly;
    ASSERT_EQ(FileHandle::create(pathOf("data.txt"), kGenericWrite, 0, kOpenExisting, 0, writeOnly),
              win32::kErrorSuccess);
    // A write-only handle refuses reads.
    EXPECT_EQ(writeOnly.read(buffer, 1, count), win32::kErrorAccessDenied);

    // No data access still tells the size, also of a file nobody may read.
    ::chmod(pathOf("data.txt").c_str(), 0);
    FileHandle noAccess;
    ASSERT_EQ(FileHandle::create(pathOf("data.txt"), 0, kShareAll, kOpenExisting, 0, noAccess),
              win32::kErrorSuccess);
    std::uint64_t size = 0;
    ASSERT_EQ(noAccess.getSize(size), win32::kErrorSuccess);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(noAccess.read(buffer, 1, count), win32::kErrorAccessDenied);
}

TEST_F(FileHandleTest, OpensAFolderOnlyWithBackupSemantics)
{
    std::filesystem::create_directory(pathOf("folder"));
    FileHandle handle;
    // Without kFileFlagBackupSemantics a folder can't be opened, and the handle stays invalid.
    EXPECT_EQ(FileHandle::create(pathOf("folder"), kGenericRead, 0, kOpenExisting, 0, handle),
              win32::kErrorAccessDenied);
    EXPECT_FALSE(handle.isValid());
    EXPECT_EQ(FileHandle::create(pathOf("folder"), kGenericRead, 0, kOpenExisting, kFileFlagBackupSemantics, handle),
              win32::kErrorSuccess);
    EXPECT_TRUE(handle.isValid());
}

TEST_F(FileHandleTest, OpenReparsePointRefusesALinkButFollowsLinksOnTheWay)
{
    writeFile("target.txt", "data");
    std::filesystem::create_symlink(pathOf("target.txt"), pathOf("link.txt"));
    std::filesystem::create_directory(pathOf("real"));
    writeFile("real/inner.txt", "inner");
    std::filesystem::create_directory_symlink(pathOf("real"), pathOf("linked"));
    // With kFileFlagOpenReparsePoint, a link as the last part is refused for every access and
    // disposition tried, kCreateAlways included; a link earlier in the path, as in
    // linked/inner.txt, is followed.
    struct Case {
        const char* name;
        std::uint32_t access;
        std::uint32_t creation;
        win32::Win32Error error;
    } cases[] = {
        {"link.txt", kGenericRead, kOpenExisting, win32::kErrorCantResolveFilename},
        {"link.txt", kGenericWrite, kCreateAlways, win32::kErrorCantResolveFilename},
        {"link.txt", 0, kOpenExisting, win32::kErrorCantResolveFilename},
        {"target.txt", kGenericRead, kOpenExisting, win32::kErrorSuccess},
        {"linked/inner.txt", kGenericRead, kOpenExisting, win32::kErrorSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHandle handle;
        EXPECT_EQ(FileHandle::create(pathOf(c.name), c.access, 0, c.creation, kFileFlagOpenReparsePoint, handle),
                  c.error);
        EXPECT_EQ(handle.isValid(), c.error == win32::kErrorSuccess);
    }
    EXPECT_EQ(readFile("target.txt"), "data") << "the link's target is never truncated";
    FileHandle followed;
    // Without the flag, the same link opens by following it.
    EXPECT_EQ(FileHandle::create(pathOf("link.txt"), kGenericRead, 0, kOpenExisting, 0, followed),
              win32::kErrorSuccess);
}

TEST_F(FileHandleTest, RegularFileOnlyRefusesFifosAndDevicesWithoutBlocking)
{
    writeFile("plain.txt", "plain");
    ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
    // kFileFlagRegularFileOnly admits only a plain file; a fifo and a device are refused with
    // access denied.
    struct Case {
        std::string path;
        win32::Win32Error error;
    } cases[] = {
        {pathOf("plain.txt"), win32::kErrorSuccess},
        {pathOf("fifo"), win32::kErrorAccessDenied},  // no writer: a plain open would block here
        {"/dev/null", win32::kErrorAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileHandle handle;
        EXPECT_EQ(FileHandle::create(c.path, kGenericRead, 0, kOpenExisting, kFileFlagRegularFileOnly, handle),
                  c.error);
        EXPECT_EQ(handle.isValid(), c.error == win32::kErrorSuccess);
    }
    FileHandle plain;
    // Reading the plain file through that flag gives back its five bytes.
    ASSERT_EQ(FileHandle::create(pathOf("plain.txt"), kGenericRead, 0, kOpenExisting, kFileFlagRegularFileOnly, plain),
              win32::kErrorSuccess);
    char buffer[16] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(plain.read(buffer, sizeof buffer, got), win32::kErrorSuccess);
    EXPECT_EQ(std::string(buffer, got), "plain");
}

TEST_F(FileHandleTest, ReadOnlyAttributeMakesANewFileReadOnly)
{
    FileHandle handle;
    // kFileAttributeReadOnly in the flags argument clears the new file's write bits, checked
    // through stat below.
    ASSERT_EQ(FileHandle::create(pathOf("locked.txt"), kGenericWrite, 0, kCreateNew, kFileAttributeReadOnly, handle),
              win32::kErrorSuccess);
    std::uint32_t written = 0;
    EXPECT_EQ(handle.write("ok", 2, written), win32::kErrorSuccess) << "the creating handle may still write";
    struct stat status {};
    ASSERT_EQ(::stat(pathOf("locked.txt").c_str(), &status), 0);
    // 0222 covers the owner, group and other write bits; all of them must be clear.
    EXPECT_EQ(status.st_mode & 0222, 0u);
}

TEST_F(FileHandleTest, MissingNamesAnswerFileOrPathNotFound)
{
    FileHandle handle;
    // A missing last part gives file not found; a missing folder on the way gives path not found,
    // even for kCreateAlways, and so does an empty path.
    EXPECT_EQ(FileHandle::create(pathOf("missing.txt"), kGenericRead, 0, kOpenExisting, 0, handle),
              win32::kErrorFileNotFound);
    EXPECT_EQ(FileHandle::create(pathOf("missing/file.txt"), kGenericWrite, 0, kCreateAlways, 0, handle),
              win32::kErrorPathNotFound);
    EXPECT_EQ(FileHandle::create("", kGenericRead, 0, kOpenExisting, 0, handle), win32::kErrorPathNotFound);
}

TEST_F(FileHandleTest, MovesOwnershipAndClosesOnDestruction)
{
    FileHandle first;
    ASSERT_EQ(FileHandle::create(pathOf("a.txt"), kGenericWrite, 0, kCreateNew, 0, first), win32::kErrorSuccess);
    // Moving leaves the source invalid and hands the open file to the new handle.
    FileHandle second(std::move(first));
    EXPECT_FALSE(first.isValid());
    EXPECT_TRUE(second.isValid());
    std::uint32_t written = 0;
    EXPECT_EQ(second.write("moved", 5, written), win32::kErrorSuccess);
    // Assigning an empty handle releases the open file, and the bytes written through it must then
    // be readable.
    second = FileHandle();
    EXPECT_FALSE(second.isValid());
    EXPECT_EQ(readFile("a.txt"), "moved");
}

}  // namespace
}  // namespace platform::file
