/*
 * Tests QvFileFind, which returns one by one the names in a folder that match a wildcard pattern:
 * a caller calls getNext until it reports eEnd, and close resets the search so the next getNext
 * starts over. The fixture writes four files that differ in case and extension, and findAll drains
 * a search into a set while checking the end message. Other tests cover the codes returned before
 * any match, names that are not UTF-8 and come back with their raw bytes, and that neither close
 * nor the destructor logs anything.
 */
#include "runtime/Shared/File/QvFileFind.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Shared/File/QvFile.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::utf8;

class QvFileFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two of the names differ from the patterns only in case, which shows that matching
        // ignores case.
        for (const char* name : {"App_00.DMP", "app_01.dmp", "app.log", "other.dmp"}) {
            std::ofstream(_folder.path() / name) << name;
        }
    }

    // Every name until eEnd; the code of the first failing call other than eEnd in *code.
    std::set<std::string> findAll(QvFileFind& find, int32* code = nullptr)
    {
        // A set makes the order of results irrelevant, and a failed insert flags a name returned
        // twice.
        std::set<std::string> names;
        QvString name;
        for (;;) {
            const QvResult result = find.getNext(name);
            if (result.failed()) {
                if (code != nullptr) *code = result.getCode();
                // Only eEnd must carry this exact message; any other failing code is passed back
                // through *code for the caller to check.
                if (result.getCode() == QvError::eEnd) {
                    EXPECT_EQ(qvtest::message(result), "QvFileFind::getNext() - No more files to find");
                }
                return names;
            }
            EXPECT_TRUE(names.insert(utf8(name)).second) << utf8(name);
        }
    }

    QvString folder() const { return qvtest::qvString(_folder.path().string()); }

    qvtest::TemporaryFolder _folder;
};

TEST_F(QvFileFindTest, FindsNamesWithCaseInsensitivePatterns)
{
    // "?" matches exactly one character, patterns match in any case, and both "*" and "*.*" also
    // return "." and "..".
    struct Case {
        const QvChar* pattern;
        std::set<std::string> names;
    } cases[] = {
        {u"app_??.dmp", {"App_00.DMP", "app_01.dmp"}},
        {u"APP_*.DMP", {"App_00.DMP", "app_01.dmp"}},
        {u"*.dmp", {"App_00.DMP", "app_01.dmp", "other.dmp"}},
        {u"app.*", {"app.log"}},
        {u"*", {".", "..", "App_00.DMP", "app_01.dmp", "app.log", "other.dmp"}},
        {u"*.*", {".", "..", "App_00.DMP", "app_01.dmp", "app.log", "other.dmp"}},
    };
    for (const auto& c : cases) {
        QvFileFind find(folder(), c.pattern);
        int32 code = 0;
        EXPECT_EQ(findAll(find, &code), c.names) << utf8(c.pattern);
        EXPECT_EQ(code, QvError::eEnd) << utf8(c.pattern);
    }
}

TEST_F(QvFileFindTest, WorksWithAFolderThatEndsWithASlash)
{
    // A trailing slash on the folder still finds the file, and the pattern matches "other.dmp"
    // despite its case.
    QvFileFind find(folder() + u"/", u"other.DMP");
    EXPECT_EQ(findAll(find), (std::set<std::string>{"other.dmp"}));
}

TEST_F(QvFileFindTest, ReportsNoMatchMissingFoldersAndEmptyInput)
{
    // No match and a missing folder both give eNotFound from the first getNext; an empty folder or
    // pattern is a precondition failure. In each case name is left untouched.
    struct Case {
        QvString folder;
        const QvChar* pattern;
        int32 code;
    } cases[] = {
        {folder(), u"*.txt", QvError::eNotFound},
        {folder() + u"/missing", u"*", QvError::eNotFound},
        {u"", u"*", QvError::ePreconditionFailed},
        {folder(), u"", QvError::ePreconditionFailed},
    };
    for (const auto& c : cases) {
        QvFileFind find(c.folder, c.pattern);
        QvString name(u"unchanged");
        const QvResult result = find.getNext(name);
        EXPECT_EQ(result.getCode(), c.code) << utf8(c.folder) << " " << utf8(c.pattern);
        EXPECT_EQ(utf8(name), "unchanged");
        if (c.code == QvError::eNotFound) {
            // The not-found message names the FindFirstFileExW() call.
            EXPECT_NE(qvtest::message(result).find("\"FindFirstFileExW()\""), std::string::npos);
        }
    }
}

// A name that is not UTF-8 reads as U+FFFD, which names another file; its
// bytes, from a search in a folder found by its bytes too, open it.
TEST_F(QvFileFindTest, ANameThatIsNotUtf8ComesWithTheBytesThatOpenIt)
{
    // The folder and the file are named by raw bytes that are not valid UTF-8.
    const std::filesystem::path badFolder = _folder.path() / "\xfe";
    std::filesystem::create_directory(badFolder);
    std::ofstream(badFolder / "\xff\xfe.log") << "not UTF-8";
    const QvNativeFilePath folderBytes = QvNativeFilePath::fromBytes(badFolder.string());

    // Because the search starts from the folder's bytes, the two-argument getNext can return the
    // entry's raw bytes in nativeName as well as its display text.
    QvFileFind find(folderBytes, u"*.log");
    QvString name;
    std::string nativeName;
    ASSERT_EQ(find.getNext(name, nativeName).getCode(), QvError::eNoError);
    EXPECT_EQ(nativeName, "\xff\xfe.log");
    EXPECT_EQ(qvtest::wide(name), u"\uFFFD\uFFFD.log");
    EXPECT_EQ(find.getNext(name, nativeName).getCode(), QvError::eEnd);

    // Only the path joined from bytes reaches the file; its text form, with U+FFFD in place of the
    // bad bytes, names nothing on disk.
    const QvNativeFilePath file = folderBytes.joined(nativeName);
    EXPECT_EQ(qvtest::wide(file.text()), qvtest::wide(folder()) + u"/\uFFFD/\uFFFD\uFFFD.log");
    EXPECT_EQ(QvFile::exists(file.text()).getCode(), QvStatus::eNo);
    EXPECT_EQ(QvFile::exists(file).getCode(), QvStatus::eYes);
    QvFile opened;
    ASSERT_EQ(opened.open(file, QvFile::kAccessRead, QvFile::kOpenExisting).getCode(), QvError::eNoError);
    char bytes[32] = {};
    uint32 count = 0;
    ASSERT_TRUE(opened.read(bytes, sizeof bytes, nullptr, &count).succeeded());
    EXPECT_EQ(std::string(bytes, count), "not UTF-8");
}

TEST_F(QvFileFindTest, CloseStartsTheSearchOverAndTheDestructorCloses)
{
    // QvTestLog collects log records, so an empty log at the end shows that neither close nor the
    // destructor logged an error.
    QvTestLog log;
    {
        QvFileFind find(folder(), u"app_*");
        QvString first;
        ASSERT_EQ(find.getNext(first).getCode(), QvError::eNoError);
        // A second close is also a success, and after close findAll starts from the first match
        // again, returning the name already read as well.
        ASSERT_EQ(find.close().getCode(), QvError::eNoError);
        EXPECT_EQ(find.close().getCode(), QvError::eNoError);
        EXPECT_EQ(findAll(find), (std::set<std::string>{"App_00.DMP", "app_01.dmp"}));

        // This search is left open so that its destructor has a handle to close.
        QvFileFind open(folder(), u"*");
        QvString name;
        ASSERT_EQ(open.getNext(name).getCode(), QvError::eNoError);
    }
    EXPECT_TRUE(log.records().empty());
}

} // namespace
