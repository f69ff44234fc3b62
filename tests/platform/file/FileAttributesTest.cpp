/*
 * Checks how file metadata becomes Win32 attribute data. Mode bits and a leading dot in the name
 * become attribute flags, the size is reported, and POSIX times become file times. Links are
 * either followed or reported as reparse points, and ownership is tested on the entry itself. A
 * fixture gives each test a temporary folder with helpers to build paths and write files in it.
 * Missing names and empty paths are checked for file not found or path not found.
 */
#include "platform/file/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/file/FileConstants.h"
#include "platform/file/FileTime.h"
#include "tests/support/TemporaryFolder.h"

namespace platform::file {
namespace {

// Holds one temporary folder per test; pathOf joins a name onto it and writeFile writes content
// there in binary mode.
class FileAttributesTest : public ::testing::Test {
protected:
    std::string pathOf(const std::string& name) const { return (_folder.path() / name).string(); }
    void writeFile(const std::string& name, const std::string& content) const
    {
        std::ofstream(pathOf(name), std::ios::binary) << content;
    }

    qvtest::TemporaryFolder _folder;
};

TEST_F(FileAttributesTest, MapsModeAndNameToWin32Attributes)
{
    writeFile("plain.txt", "12345");
    writeFile(".hidden", "");
    // This file is made 0444 on the next line, so no write bit is set and it must read as
    // read-only.
    writeFile("locked.txt", "");
    ::chmod(pathOf("locked.txt").c_str(), 0444);
    std::filesystem::create_directory(pathOf("folder"));
    std::filesystem::create_directory(pathOf(".hiddenFolder"));

    // A file with no other flag reads as normal and a leading dot adds hidden; a trailing slash, .
    // and .. still resolve to the folder, and those dot components don't count as hidden names.
    struct Case {
        std::string path;
        std::uint32_t attributes;
    } cases[] = {
        {pathOf("plain.txt"), kFileAttributeNormal},
        {pathOf(".hidden"), kFileAttributeHidden},
        {pathOf("locked.txt"), kFileAttributeReadOnly},
        {pathOf("folder"), kFileAttributeDirectory},
        {pathOf("folder/"), kFileAttributeDirectory},
        {pathOf(".hiddenFolder"), kFileAttributeDirectory | kFileAttributeHidden},
        {pathOf("folder/."), kFileAttributeDirectory},
        {pathOf("folder/.."), kFileAttributeDirectory},
    };
    for (const Case& c : cases) {
        FileAttributeData data;
        ASSERT_EQ(getFileAttributesEx(c.path, data), win32::kErrorSuccess) << c.path;
        EXPECT_EQ(data.attributes, c.attributes) << c.path;
    }
}

TEST_F(FileAttributesTest, ReportsSizeAndTimesAsFileTimes)
{
    writeFile("data.bin", std::string(1234, 'x'));
    // Access and modification times get different values with nanoseconds, so each field can be
    // checked on its own.
    const struct timespec times[2] = {{1000000000, 100}, {1483239600, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pathOf("data.bin").c_str(), times, 0), 0);

    FileAttributeData data;
    ASSERT_EQ(getFileAttributesEx(pathOf("data.bin"), data), win32::kErrorSuccess);
    EXPECT_EQ(data.size, 1234u);
    // The access time must match fileTimeFromUnixTime for the same seconds and nanoseconds,
    // remainder included.
    EXPECT_EQ(data.lastAccessTime, fileTimeFromUnixTime(1000000000, 100));
    // The write time is pinned to a literal file time, so a change in the conversion itself is
    // caught, not only agreement with fileTimeFromUnixTime.
    EXPECT_EQ(data.lastWriteTime, 131277132005000000ull);
    // utimensat can't set a creation time, so the file's real creation time must be later than the
    // write time set above.
    EXPECT_GT(data.creationTime, fileTimeFromUnixTime(1483239600, 0)) << "created now, not set by utimensat";

    std::filesystem::create_directory(pathOf("folder"));
    ASSERT_EQ(getFileAttributesEx(pathOf("folder"), data), win32::kErrorSuccess);
    // A folder reports size zero, whatever its size on disk.
    EXPECT_EQ(data.size, 0u);
}

TEST_F(FileAttributesTest, FollowsLinksAndDescribesALinkToNothingItself)
{
    std::filesystem::create_directory(pathOf("folder"));
    std::filesystem::create_directory_symlink(pathOf("folder"), pathOf("linkToFolder"));
    std::filesystem::create_symlink(pathOf("missing"), pathOf("dangling"));

    FileAttributeData data;
    // A link to a folder is followed and reads as the folder; a dangling link can't be followed,
    // so it is described itself, as a normal entry rather than an error.
    ASSERT_EQ(getFileAttributesEx(pathOf("linkToFolder"), data), win32::kErrorSuccess);
    EXPECT_EQ(data.attributes, kFileAttributeDirectory);
    ASSERT_EQ(getFileAttributesEx(pathOf("dangling"), data), win32::kErrorSuccess);
    EXPECT_EQ(data.attributes, kFileAttributeNormal);
}

TEST_F(FileAttributesTest, NoFollowQueryReportsLinksAsReparsePoints)
{
    writeFile("plain.txt", "12345");
    writeFile("locked.txt", "");
    ::chmod(pathOf("locked.txt").c_str(), 0444);
    std::filesystem::create_directory(pathOf("folder"));
    writeFile("folder/inner.txt", "");
    std::filesystem::create_directory_symlink(pathOf("folder"), pathOf("linkToFolder"));
    std::filesystem::create_symlink(pathOf("plain.txt"), pathOf("linkToFile"));
    std::filesystem::create_symlink(pathOf("locked.txt"), pathOf(".hiddenLink"));
    std::filesystem::create_symlink(pathOf("missing"), pathOf("dangling"));

    // Without following, every link reads only as a reparse point, even a dangling one, and never
    // as its target's kind or read-only bit. The hidden flag still comes from the link's own name,
    // and links in earlier path parts are followed.
    struct Case {
        std::string path;
        std::uint32_t attributes;
    } cases[] = {
        {pathOf("plain.txt"), kFileAttributeNormal},
        {pathOf("locked.txt"), kFileAttributeReadOnly},
        {pathOf("folder"), kFileAttributeDirectory},
        {pathOf("linkToFolder"), kFileAttributeReparsePoint},
        {pathOf("linkToFile"), kFileAttributeReparsePoint},
        {pathOf(".hiddenLink"), kFileAttributeReparsePoint | kFileAttributeHidden},
        {pathOf("dangling"), kFileAttributeReparsePoint},
        {pathOf("linkToFolder/inner.txt"), kFileAttributeNormal},  // links on the way are followed
    };
    for (const Case& c : cases) {
        FileAttributeData data;
        ASSERT_EQ(getFileAttributesNoFollow(c.path, data), win32::kErrorSuccess) << c.path;
        EXPECT_EQ(data.attributes, c.attributes) << c.path;
    }
    FileAttributeData data;
    // Errors match the following query: a missing last part is file not found, and a missing
    // folder on the way is path not found.
    EXPECT_EQ(getFileAttributesNoFollow(pathOf("missing.txt"), data), win32::kErrorFileNotFound);
    EXPECT_EQ(getFileAttributesNoFollow(pathOf("missing/file.txt"), data), win32::kErrorPathNotFound);
    EXPECT_EQ(getFileAttributesNoFollow("", data), win32::kErrorPathNotFound);
}

TEST_F(FileAttributesTest, OwnerQueryAsksAboutTheEntryItself)
{
    writeFile("mine.txt", "");
    std::filesystem::create_directory(pathOf("folder"));
    // Root gives a file and a link away; anyone else finds an entry of another user in "/".
    const bool isRoot = ::geteuid() == 0;
    std::string theirs = "/";
    if (isRoot) {
        writeFile("theirs.txt", "");
        theirs = pathOf("theirs.txt");
        // lchown changes the entry itself, so for the link below it changes the link, not the file
        // it points to.
        ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0);
        std::filesystem::create_symlink(pathOf("mine.txt"), pathOf("theirLinkToMine"));
        ASSERT_EQ(::lchown(pathOf("theirLinkToMine").c_str(), 65534, 65534), 0);
    }
    // Made by the caller, so the link itself is owned even though it points to another user's
    // entry.
    std::filesystem::create_symlink(theirs, pathOf("myLinkToTheirs"));

    struct Case {
        std::string path;
        bool owned;
    } cases[] = {
        {pathOf("mine.txt"), true},
        {pathOf("folder"), true},
        {theirs, false},
        {pathOf("myLinkToTheirs"), true},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected answer, so a call that leaves the output
        // untouched fails.
        bool owned = !c.owned;
        ASSERT_EQ(isOwnedByCallerNoFollow(c.path, owned), win32::kErrorSuccess) << c.path;
        EXPECT_EQ(owned, c.owned) << c.path;
    }
    if (isRoot) {
        bool owned = true;
        // As root, a link owned by another user is reported not owned, although its target is the
        // caller's.
        ASSERT_EQ(isOwnedByCallerNoFollow(pathOf("theirLinkToMine"), owned), win32::kErrorSuccess);
        EXPECT_FALSE(owned);
    }
    bool owned = false;
    EXPECT_EQ(isOwnedByCallerNoFollow(pathOf("missing.txt"), owned), win32::kErrorFileNotFound);
    EXPECT_EQ(isOwnedByCallerNoFollow(pathOf("missing/file.txt"), owned), win32::kErrorPathNotFound);
    EXPECT_EQ(isOwnedByCallerNoFollow("", owned), win32::kErrorPathNotFound);
}

TEST_F(FileAttributesTest, AnswersWin32ErrorsForMissingNames)
{
    FileAttributeData data;
    EXPECT_EQ(getFileAttributesEx(pathOf("missing.txt"), data), win32::kErrorFileNotFound);
    EXPECT_EQ(getFileAttributesEx(pathOf("missing/file.txt"), data), win32::kErrorPathNotFound);
    EXPECT_EQ(getFileAttributesEx("", data), win32::kErrorPathNotFound);
}

}  // namespace
}  // namespace platform::file
