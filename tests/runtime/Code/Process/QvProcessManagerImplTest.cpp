/*
 * Tests the process manager's command-line helpers: building a command line from a program and its
 * arguments, splitting a command line back into program and arguments, and searching PATH for an
 * executable. Each test uses the fixture's _manager and its temporary _folder. The PATH tests set
 * variables through ScopedEnvironmentVariable objects that live for the test body. They also
 * change the working folder and set it back at the end. The table-driven tests run each row under
 * SCOPED_TRACE, so a failure names the input that caused it.
 */
#include "runtime/Code/Process/QvProcessManagerImpl.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/Shared/File/QvDirectory.h"
#include "tests/runtime/Code/Process/ProcessManagerFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::utf8;

class QvProcessManagerImplTest : public qvtest::ProcessManagerFixture
{
protected:
    // Creates any missing parent folders, then writes a one-character file so the path exists as a
    // regular file. The path is returned for use in expressions, though the tests here ignore it.
    std::filesystem::path makeFile(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before any lookup runs.
        std::ofstream(path) << "x";
        return path;
    }
};

TEST_F(QvProcessManagerImplTest, BuildCommandLineQuotesOnlyProgramsWithBlanksOrControlCharacters)
{
    // Every row uses the arguments -v and a. Only the rows with a blank or a tab get quotes. The
    // UTF-8 row shows that non-ASCII bytes are not taken for control characters.
    const struct
    {
        const char* program;
        const char* expected;
    } cases[] = {
        {"/opt/my app/prog", "\"/opt/my app/prog\" -v a"},
        {"/opt/app/prog", "/opt/app/prog -v a"},
        {"/opt/tab\there", "\"/opt/tab\there\" -v a"},
        {"/opt/caf\xc3\xa9", "/opt/caf\xc3\xa9 -v a"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.program);
        QvString text;
        // The arguments follow the program, separated by single spaces; none of them needs
        // quoting.
        ASSERT_EQ(_manager->buildCommandLine(QvString(row.program), texts({"-v", "a"}), text).getCode(),
                  QvError::eNoError);
        EXPECT_EQ(utf8(text), row.expected);
    }
}

TEST_F(QvProcessManagerImplTest, ParseCommandLineSplitsTokensAndKeepsArgumentQuotes)
{
    // Rows cover a quoted program with a quoted argument that keeps its quotes, and tabs, CR and
    // LF acting as separators with outer blanks dropped. Others cover quotes inside a token that
    // stop its blank and tab from splitting it, an unterminated quote that runs to the end with
    // its blanks, and an empty quoted program with no arguments.
    const struct
    {
        const char* commandLine;
        const char* program;
        std::vector<std::string> arguments;
    } cases[] = {
        {"\"/opt/my app/prog\" -v \"a b\"", "/opt/my app/prog", {"-v", "\"a b\""}},
        {"  prog\t-x\r\n  y  ", "prog", {"-x", "y"}},
        {"prog \"quoted\ttab\" mid\"dle part\"end", "prog", {"\"quoted\ttab\"", "mid\"dle part\"end"}},
        {"\"unterminated quote  ", "unterminated quote  ", {}},
        {"\"\"", "", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.commandLine);
        QvString program;
        TextList arguments;
        // parseCommandLine is static, so it is called on the class rather than on the fixture's
        // manager.
        ASSERT_EQ(QvProcessManagerImpl::parseCommandLine(QvString(row.commandLine), program, arguments).getCode(),
                  QvError::eNoError);
        EXPECT_EQ(utf8(program), row.program);
        std::vector<std::string> got;
        for (const QvString& argument : arguments) got.push_back(utf8(argument));
        EXPECT_EQ(got, row.arguments);
    }
}

TEST_F(QvProcessManagerImplTest, CommandLineWithoutTokenIsBadFormat)
{
    for (const char* commandLine : {"", "   ", " \t\r\n "}) {
        SCOPED_TRACE(commandLine);
        // Both outputs start with known values so the test can show that a failed parse leaves
        // them untouched.
        QvString program(u"unchanged");
        TextList arguments = texts({"kept"});
        EXPECT_EQ(QvProcessManagerImpl::parseCommandLine(QvString(commandLine), program, arguments).getCode(),
                  QvError::eBadFormat);
        EXPECT_EQ(utf8(program), "unchanged");
        EXPECT_EQ(arguments.size(), 1u);
    }
}

TEST_F(QvProcessManagerImplTest, FindInPathTriesPathFoldersInOrderAndTheCurrentFolderLast)
{
    const std::filesystem::path first = _folder.path() / "first";
    const std::filesystem::path second = _folder.path() / "second";
    const std::filesystem::path current = _folder.path() / "current";
    // tool exists in second and current, onlyhere exists only in current, and first stays empty. A
    // hit in second therefore shows that first was searched and skipped.
    makeFile(second / "tool");
    makeFile(current / "tool");
    makeFile(current / "onlyhere");
    std::filesystem::create_directories(first);

    QvString previousFolder;
    ASSERT_EQ(QvDirectory::getCurrentDirectory(previousFolder).getCode(), QvError::eNoError);
    // The current folder becomes the last fallback of the lookup; the previous folder is restored
    // at the end of the test.
    ASSERT_EQ(QvDirectory::setCurrentDirectory(text(current)).getCode(), QvError::eNoError);
    // An empty item (between the "::") is skipped, not taken for the current folder.
    qvtest::ScopedEnvironmentVariable path("PATH", first.string() + "::" + second.string() + "/");

    QvString found;
    // With both flags set, the PATH folders are searched first, so tool comes from second even
    // though current also has it. The trailing slash on second leaves no doubled separator in the
    // result.
    EXPECT_EQ(_manager->findInPath(u"tool", found, true, true).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(found), (second / "tool").string());
    EXPECT_EQ(_manager->findInPath(u"onlyhere", found, true, true).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(found), (current / "onlyhere").string());
    // Clearing the last flag drops the current-folder fallback, so a file that exists only there
    // is not found.
    EXPECT_EQ(_manager->findInPath(u"onlyhere", found, true, false).getCode(), QvError::eNotFound);
    // Clearing the third flag skips the PATH folders, so only the current folder is searched and
    // its copy of tool is returned.
    EXPECT_EQ(_manager->findInPath(u"tool", found, false, true).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(found), (current / "tool").string());
    EXPECT_EQ(_manager->findInPath(u"missing", found, true, true).getCode(), QvError::eNotFound);

    // Puts the working folder back so that later tests start from where they expect.
    EXPECT_EQ(QvDirectory::setCurrentDirectory(previousFolder).getCode(), QvError::eNoError);
}

TEST_F(QvProcessManagerImplTest, FindInPathWithoutAnyPathVariableIsNotFound)
{
    // Both spellings are removed, because the test below shows that Path is used when PATH is
    // missing.
    qvtest::ScopedEnvironmentVariable path("PATH", std::nullopt);
    qvtest::ScopedEnvironmentVariable otherPath("Path", std::nullopt);
    // The failed lookup must leave the output as it was.
    QvString found(u"unchanged");
    EXPECT_EQ(_manager->findInPath(u"sh", found, true, false).getCode(), QvError::eNotFound);
    EXPECT_EQ(utf8(found), "unchanged");
}

TEST_F(QvProcessManagerImplTest, FindInPathFallsBackToPathSpelledWindowsStyle)
{
    makeFile(_folder.path() / "bin" / "tool");
    qvtest::ScopedEnvironmentVariable path("PATH", std::nullopt);
    // Only the mixed-case spelling holds the folder, so a hit proves the lookup falls back to it
    // when PATH is unset.
    qvtest::ScopedEnvironmentVariable otherPath("Path", (_folder.path() / "bin").string());
    QvString found;
    EXPECT_EQ(_manager->findInPath(u"tool", found, true, false).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(found), (_folder.path() / "bin" / "tool").string());
}

} // namespace
