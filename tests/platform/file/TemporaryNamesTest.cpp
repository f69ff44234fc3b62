/*
 * Checks createTemporaryFile and createTemporaryFolder. Each makes a uniquely named, empty entry
 * in a given folder and returns its path. The name uses at most three characters of a prefix, a
 * generated part, and ".TMP". Created entries stay on disk, so later calls pick other names; files
 * get mode 0600 and folders 0700. Refused prefixes and missing folders fail without changing the
 * output string or creating anything.
 */
#include "platform/file/TemporaryNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryNameForm.h"

namespace platform::file {
namespace {

using qvtest::hasTemporaryNameForm;

TEST(TemporaryNamesTest, CreatesUniqueFilesAndFoldersThatStayAsReservations)
{
    qvtest::TemporaryFolder folder;
    const std::string base = folder.path().string();
    std::set<std::string> names;
    // Files and folders go into one set, so all 100 names across the 50 rounds must be distinct.
    for (int i = 0; i < 50; ++i) {
        std::string file;
        ASSERT_EQ(createTemporaryFile(base, "dump", file), win32::kErrorSuccess);
        std::string made;
        // The folder is given with a trailing "/" here, yet its names must still start with base +
        // "/d".
        ASSERT_EQ(createTemporaryFolder(base + "/", "d", made), win32::kErrorSuccess);
        EXPECT_TRUE(names.insert(file).second);
        EXPECT_TRUE(names.insert(made).second);

        // "dump" is cut to "dum", the three-character limit on the prefix.
        EXPECT_TRUE(hasTemporaryNameForm(file, base + "/dum", ".TMP")) << file;
        EXPECT_TRUE(hasTemporaryNameForm(made, base + "/d", ".TMP")) << made;
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_size, 0);
        // Masking with 0777 compares only the permission bits.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(made.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
}

TEST(TemporaryNamesTest, CutsThePrefixToThreeCharactersWithoutSplittingOne)
{
    qvtest::TemporaryFolder folder;
    std::string file;
    // The prefix is four characters of two bytes each, so the three kept characters take exactly
    // six bytes and none is split.
    ASSERT_EQ(createTemporaryFile(folder.path().string(), "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", file),
              win32::kErrorSuccess);
    EXPECT_EQ(std::filesystem::path(file).filename().string().substr(0, 6), "\xC3\xA4\xC3\xB6\xC3\xBC");
    ASSERT_EQ(createTemporaryFile(folder.path().string(), "", file), win32::kErrorSuccess);
    // 12 characters in all, which leaves eight between an empty prefix and ".TMP".
    EXPECT_EQ(std::filesystem::path(file).filename().string().size(), 12u);
}

TEST(TemporaryNamesTest, RefusesPrefixesThatLeaveTheFolderAndMissingFolders)
{
    qvtest::TemporaryFolder folder;
    const std::string base = (folder.path() / "inner").string();
    std::filesystem::create_directory(base);
    std::string name = "unchanged";
    // Prefixes containing a slash are refused as invalid parameters, and so is an empty folder.
    EXPECT_EQ(createTemporaryFile(base, "../", name), win32::kErrorInvalidParameter);
    EXPECT_EQ(createTemporaryFolder(base, "a/b", name), win32::kErrorInvalidParameter);
    EXPECT_EQ(createTemporaryFile("", "x", name), win32::kErrorInvalidParameter);
    EXPECT_EQ(createTemporaryFile(base + "/missing", "x", name), win32::kErrorPathNotFound);
    EXPECT_EQ(createTemporaryFolder(base + "/missing", "x", name), win32::kErrorPathNotFound);
    // No failing call writes to name; the outer folder still holds only "inner", and "inner" stays
    // empty.
    EXPECT_EQ(name, "unchanged");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "inner"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace platform::file
