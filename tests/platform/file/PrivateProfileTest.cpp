/*
 * Checks the INI readers getPrivateProfileSectionNames and getPrivateProfileSection. Each fills a
 * caller's UTF-16 buffer with NUL-separated items, closes the list with one more NUL, and returns
 * the count of characters before that final NUL. The fixture writes each test's text to a file in
 * a temporary folder, and itemsOf splits the buffer back into items for comparison. The tests
 * cover the parsing rules, truncation to a short buffer, and missing files or sections.
 */
#include "platform/file/PrivateProfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TemporaryFolder.h"

namespace platform::file {
namespace private_profile_test {

// The items of a double-NUL-terminated list of the given length.
std::vector<std::u16string> itemsOf(const std::vector<char16_t>& buffer, std::uint32_t length)
{
    // Only the first length characters are read, so the closing NUL beyond them never adds an
    // empty item; each NUL inside that range closes the current item.
    std::vector<std::u16string> items;
    std::u16string item;
    for (std::uint32_t index = 0; index < length; ++index) {
        if (buffer[index] == u'\0') {
            items.push_back(item);
            item.clear();
        } else {
            item.push_back(buffer[index]);
        }
    }
    // A nonempty item that has no NUL inside length is still returned.
    if (!item.empty()) items.push_back(item);
    return items;
}

class PrivateProfileTest : public ::testing::Test
{
protected:
    // folder is declared before file and so is built first, which makes folder.path() usable in
    // this initializer.
    PrivateProfileTest() : file(folder.path() / "profiles.ini") {}

    // Binary mode writes the BOM and "\r\n" bytes exactly as given.
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    qvtest::TemporaryFolder folder;
    std::filesystem::path file;
};

TEST_F(PrivateProfileTest, ListsSectionsAndTheirEntries)
{
    // The text has a BOM, a comment and a key before any section, CRLF endings, padded brackets
    // and keys, a line without "=", a commented entry, a value holding its own "=", and a second
    // section that differs only in case.
    write("\xEF\xBB\xBF; comment\norphan=1\n[General]\r\nStartWithLastProfile=1\n\n"
          "  [ Profile0 ]  \n Name = default \nIsRelative=1\nno equals here\n;Path=commented\nPath=Profiles/a=b\n"
          "[profile0]\nPath=second\n[\xC3\x89t\xC3\xA9]\nk=v\n");
    std::vector<char16_t> buffer(512);
    std::uint32_t length = getPrivateProfileSectionNames(buffer.data(), 512, file);
    // "Profile0" and "profile0" are both listed, so section names are not merged by case, and the
    // UTF-8 name comes back as UTF-16.
    EXPECT_EQ(itemsOf(buffer, length), (std::vector<std::u16string>{u"General", u"Profile0", u"profile0", u"\u00c9t\u00e9"}));
    EXPECT_EQ(buffer[length], u'\0');

    // The lookup by "PROFILE0" ignores case and returns only the first matching section, so
    // "Path=second" is absent, and the commented line is dropped.
    length = getPrivateProfileSection(u"PROFILE0", buffer.data(), 512, file);
    EXPECT_EQ(itemsOf(buffer, length),
              (std::vector<std::u16string>{u"Name=default", u"IsRelative=1", u"no equals here", u"Path=Profiles/a=b"}));
}

TEST_F(PrivateProfileTest, CutListsEndWithTwoNulsAndAnswerTheSizeLessTwo)
{
    write("[alpha]\n[beta]\n[gamma]\nk=value\n");
    std::vector<char16_t> buffer(8, u'x');
    // Worked cut: 8 characters hold "alpha" and its NUL (6 characters), then two NULs close the
    // list, and the answer is 8 minus 2 = 6.
    EXPECT_EQ(getPrivateProfileSectionNames(buffer.data(), 8, file), 6u);
    EXPECT_EQ(std::u16string(buffer.data(), 8), std::u16string(u"alpha\0\0\0", 8));

    // 17 characters fit exactly: "alpha\0beta\0gamma\0" and the final NUL.
    buffer.assign(18, u'x');
    EXPECT_EQ(getPrivateProfileSectionNames(buffer.data(), 18, file), 17u);
    EXPECT_EQ(buffer[17], u'\0');

    buffer.assign(4, u'x');
    // With 4 characters, only "k=" fits before the two closing NULs, and the answer is again the
    // size minus 2.
    EXPECT_EQ(getPrivateProfileSection(u"gamma", buffer.data(), 4, file), 2u);
    EXPECT_EQ(std::u16string(buffer.data(), 4), std::u16string(u"k=\0\0", 4));
}

TEST_F(PrivateProfileTest, AMissingFileOrSectionGivesAnEmptyList)
{
    std::vector<char16_t> buffer(16, u'x');
    EXPECT_EQ(getPrivateProfileSectionNames(buffer.data(), 16, folder.path() / "absent.ini"), 0u);
    EXPECT_EQ(buffer[0], u'\0');
    write("[one]\nk=v\n");
    EXPECT_EQ(getPrivateProfileSection(u"two", buffer.data(), 16, file), 0u);
    // A null buffer returns 0.
    EXPECT_EQ(getPrivateProfileSectionNames(nullptr, 16, file), 0u);
}

} // namespace private_profile_test
} // namespace platform::file
