/*
 * Checks the directory search. A pattern after the last slash is matched against the folder's
 * names without regard to case, the . and .. entries are included, and each match comes with its
 * attributes. The fixture fills a temporary folder with files of mixed case, a dot file and a
 * folder named like a text file. findAll runs one search to its end, checking that no name
 * repeats, that the end is reported as no more files and that close succeeds.
 */
#include "platform/file/FileFind.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "platform/file/FileConstants.h"
#include "tests/support/TemporaryFolder.h"

namespace platform::file {
namespace {

class FileFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each file holds its own name, so notes.txt is 9 bytes long, which the attribute test
        // relies on.
        for (const char* name : {"Report.TXT", "notes.txt", "image.png", ".profile"}) {
            std::ofstream(_folder.path() / name) << name;
        }
        // A folder whose name matches *.txt shows that the search returns folders as well as
        // files.
        std::filesystem::create_directory(_folder.path() / "Sub.txt");
    }

    // Every name the search gives, or the error of the first call.
    std::set<std::string> findAll(const std::string& pattern, win32::Win32Error* firstError = nullptr)
    {
        std::set<std::string> names;
        FileFind find;
        FindData data;
        const win32::Win32Error error = FileFind::findFirst((_folder.path() / pattern).string(), data, find);
        if (firstError != nullptr) {
            *firstError = error;
        }
        if (error != win32::kErrorSuccess) {
            // A failed first call must leave the search closed.
            EXPECT_FALSE(find.isOpen());
            return names;
        }
        do {
            // insert reports false for a name already seen, which catches a search that repeats
            // entries.
            EXPECT_TRUE(names.insert(data.name).second) << "twice: " << data.name;
        } while (find.findNext(data) == win32::kErrorSuccess);
        // Once exhausted, the search stays so: a further call still gives no more files.
        EXPECT_EQ(find.findNext(data), win32::kErrorNoMoreFiles);
        EXPECT_EQ(find.close(), win32::kErrorSuccess);
        return names;
    }

    qvtest::TemporaryFolder _folder;
};

TEST_F(FileFindTest, MatchesNamesWithoutRegardToCase)
{
    // Case is ignored in both the pattern and the names, so *.txt also finds Report.TXT and the
    // folder Sub.txt.
    EXPECT_EQ(findAll("*.txt"), (std::set<std::string>{"Report.TXT", "notes.txt", "Sub.txt"}));
    EXPECT_EQ(findAll("REPORT.txt"), (std::set<std::string>{"Report.TXT"}));
    EXPECT_EQ(findAll("*.PNG"), (std::set<std::string>{"image.png"}));
}

TEST_F(FileFindTest, ReturnsDotEntriesWhenThePatternMatchesThem)
{
    EXPECT_EQ(findAll("*"),
              (std::set<std::string>{".", "..", "Report.TXT", "notes.txt", "image.png", ".profile", "Sub.txt"}));
    // .* matches the two dot entries and the dot file, and nothing else.
    EXPECT_EQ(findAll(".*"), (std::set<std::string>{".", "..", ".profile"}));
}

TEST_F(FileFindTest, GivesAttributesOfEachMatch)
{
    FileFind find;
    FindData data;
    ASSERT_EQ(FileFind::findFirst((_folder.path() / "sub.TXT").string(), data, find), win32::kErrorSuccess);
    EXPECT_EQ(data.name, "Sub.txt");
    EXPECT_EQ(data.attributes.attributes, kFileAttributeDirectory);
    // A second findFirst on the same FileFind starts a new search, here for notes.txt.
    ASSERT_EQ(FileFind::findFirst((_folder.path() / "notes.txt").string(), data, find), win32::kErrorSuccess);
    EXPECT_EQ(data.attributes.attributes, kFileAttributeNormal);
    EXPECT_EQ(data.attributes.size, 9u);
    EXPECT_NE(data.attributes.lastWriteTime, 0u);
}

TEST_F(FileFindTest, AnswersWin32ErrorsForNoMatchAndMissingFolders)
{
    win32::Win32Error error = 0;
    // No match in an existing folder is file not found; a missing folder, or a file used as a
    // folder, is path not found.
    EXPECT_TRUE(findAll("*.doc", &error).empty());
    EXPECT_EQ(error, win32::kErrorFileNotFound);
    EXPECT_TRUE(findAll("missing/*", &error).empty());
    EXPECT_EQ(error, win32::kErrorPathNotFound);
    EXPECT_TRUE(findAll("notes.txt/*", &error).empty());
    EXPECT_EQ(error, win32::kErrorPathNotFound);

    FileFind find;
    FindData data;
    // A pattern that is empty after the last slash matches nothing and leaves the search unopened,
    // so next and close report an invalid handle.
    EXPECT_EQ(FileFind::findFirst(_folder.path().string() + "/", data, find), win32::kErrorFileNotFound);
    EXPECT_EQ(find.findNext(data), win32::kErrorInvalidHandle);
    EXPECT_EQ(find.close(), win32::kErrorInvalidHandle);
}

TEST_F(FileFindTest, SearchesTheWorkingFolderForABarePattern)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working folder is restored before asserting, so a failure doesn't leave the process
    // inside the temporary folder.
    std::filesystem::current_path(_folder.path());
    FileFind find;
    FindData data;
    const win32::Win32Error error = FileFind::findFirst("image.*", data, find);
    std::filesystem::current_path(previous);
    ASSERT_EQ(error, win32::kErrorSuccess);
    EXPECT_EQ(data.name, "image.png");
}

}  // namespace
}  // namespace platform::file
