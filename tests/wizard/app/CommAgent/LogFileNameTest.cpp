/*
 * Tests log file naming. makeRotationPattern turns a path into a printf-style pattern with a
 * two-digit number before the last extension, and prepareLogFileName picks a free numbered name
 * when rotation is asked for. The helpers create real files in a temporary folder so the rotation
 * test sees actual directory contents.
 */
#include "wizard/app/CommAgent/LogFileName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/Shared/File/QvFileSpec.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"

namespace log_file_name_test {
namespace {

QvString pathText(const std::filesystem::path& path)
{
    return QvString(path.string().c_str());
}

void touch(const std::filesystem::path& path)
{
    // Writes one byte, which is enough for the file to exist.
    std::ofstream(path) << "x";
}

TEST(LogFileNameTest, RotationPatternPutsTheNumberAfterThePlainBaseName)
{
    struct Case
    {
        const QvChar* path;
        const QvChar* pattern;
    };
    // Only the last extension moves behind the number. A literal '%' outside a base-name pattern
    // is doubled, so it prints as itself.
    const Case cases[] = {
        {u"/logs/x.log", u"/logs/x_%02u.log"},
        {u"/logs/x.y.log", u"/logs/x.y_%02u.log"},
        {u"/logs/x", u"/logs/x_%02u"},
        // A base name with "%" is its own pattern.
        {u"/logs/x%03u.log", u"/logs/x%03u.log"},
        // "%" elsewhere stays literal.
        {u"/100%/x.log", u"/100%%/x_%02u.log"},
        {u"/logs/x.l%g", u"/logs/x_%02u.l%%g"},
    };
    for (const Case& c : cases) {
        QvString pattern;
        ASSERT_TRUE(makeRotationPattern(c.path, pattern).succeeded());
        EXPECT_EQ(qvtest::utf8(pattern), qvtest::utf8(QvString(c.pattern))) << qvtest::utf8(QvString(c.path));
    }
}

TEST(LogFileNameTest, RotationTakesTheFirstFreeNumberAndKeepsAGapAfterIt)
{
    const qvtest::TemporaryFolder folder;
    touch(folder.path() / "x_00.log");
    touch(folder.path() / "x_01.log");
    touch(folder.path() / "x_03.log");
    touch(folder.path() / "x_04.log");

    QvString prepared;
    // With 00, 01, 03 and 04 present, 02 is the first free number. The next one, 03, is deleted so
    // a gap stays after the new name, 04 is left alone, and 02 itself is only named, not created.
    ASSERT_TRUE(prepareLogFileName(pathText(folder.path() / "x.log"), true, prepared).succeeded());
    EXPECT_EQ(qvtest::utf8(prepared), (folder.path() / "x_02.log").string());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x_03.log"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "x_04.log"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x_02.log"));

    // A base name with its own "%u" uses that pattern directly, and the first free number there is
    // 0.
    ASSERT_TRUE(prepareLogFileName(pathText(folder.path() / "own%u.txt"), true, prepared).succeeded());
    EXPECT_EQ(qvtest::utf8(prepared), (folder.path() / "own0.txt").string());
}

TEST(LogFileNameTest, NamesWithoutRotationAndWithoutFolder)
{
    QvString prepared;
    // An empty path is refused whether rotation is on or off.
    EXPECT_EQ(prepareLogFileName(QvString(), true, prepared).getCode(), QvError::eBadParameter);
    EXPECT_EQ(prepareLogFileName(QvString(), false, prepared).getCode(), QvError::eBadParameter);

    // Without rotation, the folder is not required to exist and the path comes back unchanged.
    ASSERT_TRUE(prepareLogFileName(u"/no/such/folder/x.log", false, prepared).succeeded());
    EXPECT_EQ(qvtest::utf8(prepared), "/no/such/folder/x.log");

    // A bare name is appended to the program file's path as it is.
    QvString program;
    ASSERT_TRUE(QvFileSpec::getModuleFileName(program).succeeded());
    ASSERT_TRUE(prepareLogFileName(u"x.log", false, prepared).succeeded());
    EXPECT_EQ(qvtest::utf8(prepared), qvtest::utf8(program) + "x.log");
}

} // namespace
} // namespace log_file_name_test
