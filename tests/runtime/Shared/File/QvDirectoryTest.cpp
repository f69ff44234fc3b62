/*
 * Tests the static folder helpers of QvDirectory against a fresh temporary folder for each test:
 * creating one folder or a whole chain, asking whether a path is a folder, the temp, system and
 * current folder getters, and reserving unique folder names. The fixture builds each path once, so
 * std::filesystem checks and QvDirectory calls name the same entry. Results are checked by code,
 * and some failures also by the text of the Win32-style message the result carries. A test that
 * changes the working folder puts it back before it asserts anything, so a failure cannot leave
 * later tests running somewhere else.
 */
#include "runtime/Shared/File/QvDirectory.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths/SystemFolder.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryNameForm.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::hasTemporaryNameForm;

using qvtest::utf8;

// Each test gets its own TemporaryFolder; nativeOf gives the std::string form of a path for
// std::filesystem, and pathOf gives the same path as a QvString.
class QvDirectoryTest : public ::testing::Test {
protected:
    std::string nativeOf(const std::string& name) const { return (_folder.path() / name).string(); }
    QvString pathOf(const std::string& name) const { return qvtest::qvString(nativeOf(name)); }

    qvtest::TemporaryFolder _folder;
};

TEST_F(QvDirectoryTest, CreateMakesOneFolder)
{
    // Single-level create makes only the last folder, so its parent must already exist.
    ASSERT_EQ(QvDirectory::create(pathOf("made")).getCode(), QvError::eNoError);
    EXPECT_TRUE(std::filesystem::is_directory(nativeOf("made")));

    // A second create of the same folder is an eExists failure, not a silent success; the message
    // holds both the call report and the native path.
    const QvResult again = QvDirectory::create(pathOf("made"));
    EXPECT_EQ(again.getCode(), QvError::eExists);
    EXPECT_NE(qvtest::message(again).find("Method \"CreateDirectory()\" returned Win32 error [183]."),
              std::string::npos)
        << qvtest::message(again);
    EXPECT_NE(qvtest::message(again).find("Unable to create directory \"" + nativeOf("made") + "\""),
              std::string::npos);

    // The parent "a" is missing, so single-level create reports eNotFound instead of building the
    // chain; compare createRecursive below.
    EXPECT_EQ(QvDirectory::create(pathOf("a/b")).getCode(), QvError::eNotFound);
    // An empty path is refused as a precondition failure rather than being taken as the working
    // folder.
    EXPECT_EQ(QvDirectory::create(u"").getCode(), QvError::ePreconditionFailed);
}

TEST_F(QvDirectoryTest, CreateRecursiveMakesEveryMissingFolder)
{
    // Doubled and trailing slashes are accepted, and all of a, b and c are created.
    ASSERT_EQ(QvDirectory::createRecursive(pathOf("a//b/c/")).getCode(), QvError::eNoError);
    EXPECT_TRUE(std::filesystem::is_directory(nativeOf("a/b/c")));
    // Unlike create, the recursive form counts a folder that already exists as success.
    EXPECT_EQ(QvDirectory::createRecursive(pathOf("a/b/c")).getCode(), QvError::eNoError) << "exists already";
    EXPECT_EQ(QvDirectory::createRecursive(pathOf("a/b/c/d")).getCode(), QvError::eNoError);
    EXPECT_TRUE(std::filesystem::is_directory(nativeOf("a/b/c/d")));
    EXPECT_EQ(QvDirectory::createRecursive(u"").getCode(), QvError::ePreconditionFailed);

    // A relative path grows from the working folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working folder is switched so that "r/s" resolves inside the temp folder; it is restored
    // before any check runs.
    std::filesystem::current_path(_folder.path());
    const int32 relative = QvDirectory::createRecursive(u"r/s").getCode();
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative, QvError::eNoError);
    EXPECT_TRUE(std::filesystem::is_directory(nativeOf("r/s")));
}

TEST_F(QvDirectoryTest, CreateRecursiveDoesNotTakeAFileForAFolder)
{
    // A regular file in the way is reported as eExists, and nothing below it can be created; the
    // file itself is left as it was.
    std::ofstream(nativeOf("file")) << "x";
    EXPECT_EQ(QvDirectory::createRecursive(pathOf("file")).getCode(), QvError::eExists);
    EXPECT_TRUE(QvDirectory::createRecursive(pathOf("file/sub")).failed());
    EXPECT_TRUE(std::filesystem::is_regular_file(nativeOf("file")));
}

TEST_F(QvDirectoryTest, ConcurrentCreationOfTheSameFoldersSucceedsEverywhere)
{
    // Eight threads race to build the same four-level chain, and every one of them must report
    // eNoError, so losing the race for a folder must not come back as eExists.
    std::vector<int32> codes(8, 0);
    std::vector<std::thread> threads;
    const QvString path = pathOf("x/y/z/w");
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Each thread writes only its own slot of codes; path and codes are captured by reference
        // and outlive the threads, which are joined below.
        threads.emplace_back([&codes, &path, i] { codes[i] = QvDirectory::createRecursive(path).getCode(); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int32 code : codes) EXPECT_EQ(code, QvError::eNoError);
    EXPECT_TRUE(std::filesystem::is_directory(nativeOf("x/y/z/w")));
}

TEST_F(QvDirectoryTest, ExistsAnswersYesOnlyForFolders)
{
    std::filesystem::create_directory(nativeOf("folder"));
    std::ofstream(nativeOf("file.txt")) << "x";
    std::filesystem::create_directory_symlink(nativeOf("folder"), nativeOf("link"));
    // A folder counts with a trailing slash, with doubled slashes, through a symlink and as "/"; a
    // file, a missing name and a path under a missing folder all answer eNo rather than an error.
    struct Case {
        QvString path;
        int32 code;
    } cases[] = {
        {pathOf("folder"), QvStatus::eYes},
        {pathOf("folder/"), QvStatus::eYes},
        {qvtest::qvString(_folder.path().string() + "//folder//"), QvStatus::eYes},
        {pathOf("link"), QvStatus::eYes},
        {u"/", QvStatus::eYes},
        {pathOf("file.txt"), QvStatus::eNo},
        {pathOf("missing"), QvStatus::eNo},
        {pathOf("missing/deeper"), QvStatus::eNo},
        {u"", QvError::ePreconditionFailed},
    };
    for (const auto& c : cases) {
        const QvResult result = QvDirectory::exists(c.path);
        EXPECT_EQ(result.getCode(), c.code) << utf8(c.path);
        // A "no" is an answer, not a failure, so it carries an empty message.
        if (c.code == QvStatus::eNo) {
            EXPECT_EQ(qvtest::message(result), "") << utf8(c.path);
        }
    }
}

TEST_F(QvDirectoryTest, FolderGettersEndWithASlash)
{
    QvString folder;
    {
        // TMPDIR is set only for this block; the getter returns its value with a slash added, and
        // with TMPDIR unset it falls back to "/tmp/".
        qvtest::ScopedEnvironmentVariable tmpdir("TMPDIR", _folder.path().string());
        ASSERT_EQ(QvDirectory::getTempDirectory(folder).getCode(), QvError::eNoError);
        EXPECT_EQ(utf8(folder), _folder.path().string() + "/");
    }
    {
        qvtest::ScopedEnvironmentVariable tmpdir("TMPDIR", std::nullopt);
        ASSERT_EQ(QvDirectory::getTempDirectory(folder).getCode(), QvError::eNoError);
        EXPECT_EQ(utf8(folder), "/tmp/");
    }

    // The system folder matches the platform helper, with a trailing slash added.
    ASSERT_EQ(QvDirectory::getSystemDirectory(folder).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(folder), platform::paths::systemFolder().string() + "/");

    QvString previous;
    ASSERT_EQ(QvDirectory::getCurrentDirectory(previous).getCode(), QvError::eNoError);
    // The current folder comes back canonical, with any links in the temp path resolved, and with
    // a trailing slash; the old folder is restored before got is checked.
    ASSERT_EQ(QvDirectory::setCurrentDirectory(qvtest::qvString(_folder.path().string())).getCode(), QvError::eNoError);
    const QvResult got = QvDirectory::getCurrentDirectory(folder);
    ASSERT_EQ(QvDirectory::setCurrentDirectory(previous).getCode(), QvError::eNoError);
    ASSERT_EQ(got.getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(folder), std::filesystem::canonical(_folder.path()).string() + "/");
    EXPECT_EQ(utf8(previous).back(), '/');

    // A missing target gives eNotFound, and the message names the SetCurrentDirectory() call.
    const QvResult missing = QvDirectory::setCurrentDirectory(pathOf("missing"));
    EXPECT_EQ(missing.getCode(), QvError::eNotFound);
    EXPECT_NE(qvtest::message(missing).find("\"SetCurrentDirectory()\""), std::string::npos);
}

TEST_F(QvDirectoryTest, UniqueNamesAndTempFoldersAreCreatedFolders)
{
    std::set<std::string> names;
    // Across 20 rounds all 40 returned names must differ, and each must be an existing, empty
    // folder ending in '/' whose mode allows only its owner (0700).
    for (int i = 0; i < 20; ++i) {
        QvString unique;
        ASSERT_EQ(QvDirectory::getUniqueName(qvtest::qvString(_folder.path().string()), u"dir", unique).getCode(),
                  QvError::eNoError);
        QvString temp;
        // pathOf("") gives the temp folder with a trailing separator.
        ASSERT_EQ(QvDirectory::createTempDirectory(pathOf(""), u"t", temp).getCode(), QvError::eNoError);
        for (const QvString& name : {unique, temp}) {
            const std::string text = utf8(name);
            EXPECT_TRUE(names.insert(text).second) << text;
            ASSERT_EQ(text.back(), '/');
            EXPECT_TRUE(std::filesystem::is_directory(text)) << "the folder reserves the name";
            EXPECT_TRUE(std::filesystem::is_empty(text));
            struct stat status {};
            ASSERT_EQ(::stat(text.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
        }
        // Unique names are the folder plus "/dir", then the generated part, then ".TMP/".
        EXPECT_TRUE(hasTemporaryNameForm(utf8(unique), _folder.path().string() + "/dir", ".TMP/")) << utf8(unique);
    }
    // Both failures leave the output untouched: an empty folder is a bad parameter, and a missing
    // folder is eNotFound.
    QvString name(u"unchanged");
    EXPECT_EQ(QvDirectory::getUniqueName(u"", u"x", name).getCode(), QvError::eBadParameter);
    EXPECT_EQ(QvDirectory::createTempDirectory(pathOf("missing"), u"x", name).getCode(), QvError::eNotFound);
    EXPECT_EQ(utf8(name), "unchanged");
}

} // namespace
