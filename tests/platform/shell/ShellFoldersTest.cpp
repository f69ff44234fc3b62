/*
 * Tests the folder lookups getFolderPath, getSpecialFolderPath, and getSpecialFolderLocation
 * followed by getPathFromIdList. The fixture points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME into a
 * temporary folder and unsets XDG_CACHE_HOME, so each id resolves to a known path. Each supported
 * id must give the same path through all three routes. Unsupported ids fail every route and leave
 * the output alone. A missing folder fails unless the create flag asks for it, and a created
 * folder is private to the user.
 */
#include "platform/shell/ShellFolders.h"

#include "platform/shell/ShellErrors.h"
#include "platform/shell/SpecialFolders.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace platform::shell {
namespace {

// Widens each byte to one char16_t, which matches the real text only for ASCII paths.
std::u16string wide(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    return std::u16string(bytes.begin(), bytes.end());  // the test folders are ASCII
}

class ShellFoldersTest : public ::testing::Test {
protected:
    qvtest::TemporaryFolder _folder;
    std::filesystem::path _home = _folder.path() / "home";
    qvtest::ScopedEnvironmentVariable _homeVariable{"HOME", _home.string()};
    qvtest::ScopedEnvironmentVariable _config{"XDG_CONFIG_HOME", (_folder.path() / "config").string()};
    qvtest::ScopedEnvironmentVariable _data{"XDG_DATA_HOME", (_folder.path() / "data/").string()};
    // Left unset, so the cache id falls back to .cache under HOME.
    qvtest::ScopedEnvironmentVariable _cache{"XDG_CACHE_HOME", std::nullopt};
};

TEST_F(ShellFoldersTest, EveryIdWithALinuxMeaningAnswersItsFolder)
{
    struct Case {
        std::uint32_t csidl;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {5, _home / "Documents"},
        {16, _home / "Desktop"},
        {26, _folder.path() / "config"},
        {28, _folder.path() / "data"},  // without the separator at its end
        {32, _home / ".cache"},
        {35, "/var/lib"},
        {40, _home},
        {26 | 0x4000, _folder.path() / "config"},  // flag bits are not part of the id
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.csidl);
        // Every expected folder except /var/lib is created first, because a missing folder fails
        // without the create flag.
        if (test.expected != "/var/lib") {
            std::filesystem::create_directories(test.expected);
        }
        std::u16string path;
        EXPECT_EQ(getFolderPath(test.csidl, path), kSOk);
        EXPECT_EQ(path, wide(test.expected));

        std::u16string special;
        // false asks getSpecialFolderPath not to create the folder.
        EXPECT_EQ(getSpecialFolderPath(test.csidl, false, special), kErrorSuccess);
        EXPECT_EQ(special, wide(test.expected));

        ItemIdList list;
        std::u16string fromList;
        EXPECT_EQ(getSpecialFolderLocation(test.csidl, list), kSOk);
        EXPECT_EQ(getPathFromIdList(list, fromList), kErrorSuccess);
        EXPECT_EQ(fromList, wide(test.expected));
    }
}

TEST_F(ShellFoldersTest, IdsWithoutALinuxMeaningFailEveryMethod)
{
    // 0x8000 | 2 shows that a flag bit does not make an unsupported id valid.
    for (std::uint32_t csidl : {0u, 2u, 7u, 36u, 38u, 59u, 0x8000u | 2u, 0xFFu}) {
        SCOPED_TRACE(csidl);
        std::u16string path = u"untouched";
        EXPECT_EQ(getFolderPath(csidl, path), kEInvalidArg);
        EXPECT_EQ(getSpecialFolderPath(csidl, true, path), kErrorInvalidParameter);
        ItemIdList list;
        EXPECT_EQ(getSpecialFolderLocation(csidl, list), kEInvalidArg);
        // The empty list left by the failed location call is rejected as well.
        EXPECT_EQ(getPathFromIdList(list, path), kErrorInvalidParameter);
        // None of the four failing calls wrote to the output string.
        EXPECT_EQ(path, u"untouched");
    }
}

TEST_F(ShellFoldersTest, MissingFolderFailsUnlessItIsToBeCreated)
{
    const std::filesystem::path config = _folder.path() / "config";
    std::u16string path;
    EXPECT_EQ(getFolderPath(kCsidlAppData, path), kEFail);
    EXPECT_EQ(getSpecialFolderPath(kCsidlAppData, false, path), kErrorFileNotFound);
    ItemIdList list;
    // getSpecialFolderLocation fails here even with the create flag set, and nothing is created on
    // disk.
    EXPECT_EQ(getSpecialFolderLocation(kCsidlAppData | kCsidlFlagCreate, list), kEFail);
    EXPECT_FALSE(std::filesystem::exists(config));

    EXPECT_EQ(getFolderPath(kCsidlAppData | kCsidlFlagCreate, path), kSOk);
    EXPECT_EQ(path, wide(config));
    struct stat status {};
    ASSERT_EQ(::stat(config.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The created folder gets mode 0700.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Each missing level is made, private to the user.
    EXPECT_EQ(getSpecialFolderPath(kCsidlInternetCache, true, path), kErrorSuccess);
    EXPECT_EQ(path, wide(_home / ".cache"));
    ASSERT_EQ(::stat(_home.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(ShellFoldersTest, PathThatIsNoFolderOrTooLongFails)
{
    std::filesystem::create_directories(_home);
    std::ofstream(_home / "Desktop") << "a file, not a folder";
    std::u16string path;
    // A file in the folder's place gives the directory error with or without the create flag.
    // getFolderPath reports it wrapped by hresultFromWin32.
    EXPECT_EQ(getFolderPath(kCsidlDesktopDirectory, path), hresultFromWin32(kErrorDirectory));
    EXPECT_EQ(getFolderPath(kCsidlDesktopDirectory | kCsidlFlagCreate, path), hresultFromWin32(kErrorDirectory));

    // A folder whose path fills MAX_PATH would overrun the caller's buffer.
    std::filesystem::path deep = _folder.path();
    // Appends levels until the path is at least kMaxPath characters long.
    while (deep.native().size() < kMaxPath) {
        deep /= "level-of-a-deep-folder";
    }
    qvtest::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", deep.string());
    EXPECT_EQ(getFolderPath(kCsidlInternetCache | kCsidlFlagCreate, path),
              hresultFromWin32(kErrorFilenameExceedsRange));
    EXPECT_EQ(getSpecialFolderPath(kCsidlInternetCache, false, path), kErrorFilenameExceedsRange);
}

}  // namespace
}  // namespace platform::shell
