/*
 * Tests CLogFileWriter, which creates a log file, writes UTF-16 text to it as UTF-8 and can cut it
 * back. A new file starts with three mark bytes, so its size right after open is 3. Line feeds
 * become CR LF; writeLine and a true second argument to writeText both end the line. open with
 * false only creates a new file and open with true only appends to an existing one, and both
 * refuse links and an empty path. The tests also pin the 2047-byte cap on a line, and that neither
 * the cap nor truncate splits a character.
 */
#include "wizard/app/CommAgent/CLogFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"

namespace log_file_writer_test {
namespace {

// The three bytes every new file starts with.
const std::string kMark = "\xEF\xBB\xBF";

// Reads the whole file in binary, so CR LF pairs are seen exactly as written.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CLogFileWriterTest : public ::testing::Test
{
protected:
    std::filesystem::path path() const { return _folder.path() / "writer.log"; }
    QvString pathText() const { return qvtest::qvString(path().string()); }

    qvtest::TemporaryFolder _folder;
    // One writer is reused across the opens and closes of each test.
    CLogFileWriter _writer;
};

TEST_F(CLogFileWriterTest, NewFileStartsWithTheMarkAndLineFeedsBecomeCrLf)
{
    ASSERT_TRUE(_writer.open(pathText(), false));
    // Only the mark is in the file so far.
    EXPECT_EQ(_writer.getSize(), 3);
    EXPECT_TRUE(_writer.writeText(u"one\ntwo\n", false));
    EXPECT_TRUE(_writer.writeLine(u"three"));
    // Non-ASCII characters reach the file as their UTF-8 bytes, with no line end since the flag is
    // false.
    EXPECT_TRUE(_writer.writeText(u"\u00e9\u20ac", false));
    EXPECT_EQ(fileBytes(path()), kMark + "one\r\ntwo\r\nthree\r\n\xC3\xA9\xE2\x82\xAC");

    // An empty text, and anything once closed, writes nothing.
    EXPECT_FALSE(_writer.writeText(u"", true));
    _writer.close();
    EXPECT_FALSE(_writer.writeLine(u"late"));
    // A closed writer reports size 0.
    EXPECT_EQ(_writer.getSize(), 0);

    // Reopened, writing goes on at the end.
    ASSERT_TRUE(_writer.open(pathText(), true));
    EXPECT_TRUE(_writer.writeLine(u"four"));
    EXPECT_EQ(fileBytes(path()), kMark + "one\r\ntwo\r\nthree\r\n\xC3\xA9\xE2\x82\xAC" + "four\r\n");
}

// Each refused open leaves the disk as it was. Append mode creates no missing file, create mode
// does not overwrite an existing one, a link's target is not touched, and an empty path fails.
TEST_F(CLogFileWriterTest, RefusesAnExistingFileAMissingOneAndALink)
{
    EXPECT_FALSE(_writer.open(pathText(), true));
    EXPECT_FALSE(std::filesystem::exists(path()));
    std::ofstream(path()) << "kept";
    EXPECT_FALSE(_writer.open(pathText(), false));
    EXPECT_EQ(fileBytes(path()), "kept");

    const std::filesystem::path target = _folder.path() / "target";
    std::ofstream(target) << "target";
    std::filesystem::create_symlink(target, _folder.path() / "link.log");
    EXPECT_FALSE(_writer.open(qvtest::qvString((_folder.path() / "link.log").string()), true));
    EXPECT_FALSE(_writer.open(QvString(), false));
    EXPECT_EQ(fileBytes(target), "target");
}

TEST_F(CLogFileWriterTest, LongLinesKeepTheirFirst2047BytesOfWholeCharacters)
{
    struct Case
    {
        const char* what;
        std::u16string text;
        std::string kept;
    };
    const std::string ascii(2047, 'a');
    // Exactly 2047 bytes pass whole, and 2048 lose the last byte. A character that would end past
    // byte 2047 is dropped with everything after it: 2046 + 2 and 2044 + 4 both give 2048. 700
    // three-byte characters keep 682, as 682 × 3 = 2046 and one more would need 2049.
    const Case cases[] = {
        {"exactly 2047 bytes", std::u16string(2047, u'a'), ascii},
        {"one byte more", std::u16string(2048, u'a'), ascii},
        // 2046 ASCII bytes, then a two-byte character that does not fit and the rest.
        {"two-byte character at the edge", std::u16string(2046, u'a') + u"\u00e9bcd", std::string(2046, 'a')},
        {"four-byte character at the edge", std::u16string(2044, u'a') + u"\U0001F600z", std::string(2044, 'a')},
        {"three-byte characters", std::u16string(700, u'\u20ac'), [] {
             std::string euro;
             for (int i = 0; i < 682; ++i) euro += "\xE2\x82\xAC";
             return euro;
         }()},
    };
    for (const Case& c : cases) {
        // Removed first because open with false refuses an existing file.
        std::filesystem::remove(path());
        ASSERT_TRUE(_writer.open(pathText(), false)) << c.what;
        EXPECT_TRUE(_writer.writeText(c.text.c_str(), true)) << c.what;
        _writer.close();
        EXPECT_EQ(fileBytes(path()), kMark + c.kept + "\r\n") << c.what;
    }
}

TEST_F(CLogFileWriterTest, CuttingBackNeverSplitsACharacter)
{
    struct Case
    {
        int64 size;
        int64 kept;
    };
    // mark (3) + "ab" + euro sign (3 bytes at 5..7) + "cd": a cut inside the
    // euro sign moves back to its first byte.
    const Case cases[] = {{5, 5}, {6, 5}, {7, 5}, {8, 8}, {9, 9}, {2, 2}};
    // Sizes 6 and 7 fall inside the three-byte character and keep 5. Sizes 5, 8 and 9 fall on
    // boundaries and are kept as asked, and so is 2.
    for (const Case& c : cases) {
        std::filesystem::remove(path());
        ASSERT_TRUE(_writer.open(pathText(), false));
        ASSERT_TRUE(_writer.writeText(u"ab\u20accd", false));
        ASSERT_TRUE(_writer.truncate(c.size)) << c.size;
        EXPECT_EQ(_writer.getSize(), c.kept) << c.size;
        // Writing goes on at the new end.
        ASSERT_TRUE(_writer.writeText(u"Z", false));
        _writer.close();
        // Expected is the original text up to the kept size followed by Z, which shows writing
        // resumed at the new end.
        const std::string expected = (kMark + "ab\xE2\x82\xAC" "cd").substr(0, static_cast<std::size_t>(c.kept)) + "Z";
        EXPECT_EQ(fileBytes(path()), expected) << c.size;
    }
    // After close, truncate fails.
    EXPECT_FALSE(_writer.truncate(1));
}

} // namespace
} // namespace log_file_writer_test
