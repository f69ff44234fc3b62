// QvString: comparison, search, trimming, replacing and tokens.

#include "runtime/Shared/Strings/QvString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/WideText.h"

namespace {

using qvtest::message;
using qvtest::wide;
using ::testing::MatchesRegex;

TEST(QvStringSearchTest, ComparisonsInCodeUnitOrder)
{
    const QvString abc(u"abc");
    EXPECT_TRUE(abc == u"abc");
    EXPECT_TRUE(abc != u"ab");
    EXPECT_TRUE(abc != u"abcd");
    // A default string equals a null pointer.
    EXPECT_TRUE(QvString() == static_cast<const QvChar*>(nullptr));
    EXPECT_LT(abc.compareTo(u"abd"), 0);
    EXPECT_GT(abc.compareTo(u"ab"), 0);
    // compareTo ranks any string above null, while compare() below treats null as an error.
    EXPECT_GT(abc.compareTo(nullptr), 0);
    // Comparison is by code unit, so every uppercase ASCII letter sorts before every lowercase
    // one.
    EXPECT_TRUE(QvString(u"B") < QvString(u"a"));
    // Code-unit order: a surrogate (0xD83D) sorts before U+FFFD.
    EXPECT_TRUE(QvString(u"\U0001F600") < QvString(u"\uFFFD"));

    struct Case
    {
        const QvChar* text;
        int32 count;
        bool ignoreCase;
        int32 expected;
    };
    // The count limits how many code units are compared: 2 makes "abd" equal and 0 makes anything
    // equal. Without folding, "ABC" is less than "abc", so abc compares greater.
    for (const Case& c : {Case{u"abc", -1, false, QvStatus::eEqualTo},
                          Case{u"abd", -1, false, QvStatus::eLessThan},
                          Case{u"abd", 2, false, QvStatus::eEqualTo},
                          Case{u"ab", -1, false, QvStatus::eGreaterThan},
                          Case{u"ABC", -1, false, QvStatus::eGreaterThan},
                          Case{u"ABC", -1, true, QvStatus::eEqualTo},
                          Case{u"ABD", -1, true, QvStatus::eLessThan},
                          Case{u"xyz", 0, false, QvStatus::eEqualTo}}) {
        const QvResult result = c.ignoreCase ? abc.compareNoCase(c.text, c.count)
                                             : abc.compare(c.text, c.count);
        EXPECT_EQ(result.getCode(), c.expected) << qvtest::utf8(c.text) << " " << c.count;
    }
    // Only A-Z and a-z fold.
    EXPECT_EQ(QvString(u"\u00E9").compareNoCase(u"\u00C9").getCode(), QvStatus::eGreaterThan);

    // Unlike compareTo, compare() rejects null with eNullPointer and a message that ends with the
    // source file and a line number.
    const QvResult null = abc.compare(static_cast<const QvChar*>(nullptr));
    EXPECT_EQ(null.getCode(), QvError::eNullPointer);
    EXPECT_THAT(message(null), MatchesRegex("NULL pointer in .+, qvstring\\.cpp:[0-9]+"));
    // equals() is case-sensitive.
    EXPECT_EQ(abc.equals(QvString(u"abc")), QvStatus::eYes);
    EXPECT_EQ(abc.equals(QvString(u"ABC")), QvStatus::eNo);
}

TEST(QvStringSearchTest, Predicates)
{
    const QvString text(u"prefix-body-suffix");
    EXPECT_EQ(text.startsWith(u"prefix"), QvStatus::eYes);
    EXPECT_EQ(text.startsWith(QvString(u"body")), QvStatus::eNo);
    // startsWith and endsWith return eNullPointer for null, while contains() returns eNo for null
    // and eYes for an empty needle.
    EXPECT_EQ(text.startsWith(static_cast<const QvChar*>(nullptr)), QvError::eNullPointer);
    EXPECT_EQ(text.endsWith(u"suffix"), QvStatus::eYes);
    // A suffix longer than the text gives eNo.
    EXPECT_EQ(text.endsWith(u"much longer than the text itself"), QvStatus::eNo);
    EXPECT_EQ(text.endsWith(static_cast<const QvChar*>(nullptr)), QvError::eNullPointer);
    EXPECT_EQ(text.contains(u"-body-"), QvStatus::eYes);
    EXPECT_EQ(text.contains(u"bodies"), QvStatus::eNo);
    EXPECT_EQ(text.contains(u""), QvStatus::eYes);
    EXPECT_EQ(text.contains(nullptr), QvStatus::eNo);
    EXPECT_EQ(QvString().isEmpty(), QvStatus::eYes);
    EXPECT_EQ(text.isEmpty(), QvStatus::eNo);
}

TEST(QvStringSearchTest, FindAndFindLast)
{
    const QvString abcd(u"abcd");
    // An empty needle is found at a start inside the text. At start == length, and in an empty
    // string, find() returns -1.
    EXPECT_EQ(abcd.find(u"", 2), 2);
    EXPECT_EQ(abcd.find(u"", 4), -1);

    const QvString text(u"abcabcab");
    struct Case
    {
        const QvChar* needle;
        int32 start;
        int32 expected;
    };
    // In "abcabcab", "abc" from 1 is next found at 3. A needle longer than the text, a negative
    // start and a null needle all give -1.
    for (const Case& c : {Case{u"abc", 0, 0}, Case{u"abc", 1, 3}, Case{u"abc", 4, -1},
                          Case{u"cab", 0, 2}, Case{u"x", 0, -1}, Case{u"abcabcabc", 0, -1},
                          Case{u"a", -1, -1}, Case{nullptr, 0, -1}}) {
        EXPECT_EQ(text.find(c.needle, c.start), c.expected) << qvtest::utf8(c.needle) << c.start;
    }
    EXPECT_EQ(QvString().find(u"", 0), -1);
    EXPECT_EQ(text.find(QvString(u"bca")), 1);

    // The last occurrence beginning at or before length - needle length - offset.
    for (const Case& c : {Case{u"abc", 0, 3}, Case{u"ab", 0, 6}, Case{u"ab", 1, 3},
                          Case{u"ab", 6, 0}, Case{u"ab", 7, -1}, Case{u"abcabcabc", 0, -1},
                          Case{u"x", 0, -1}, Case{nullptr, 0, -1}}) {
        // Worked example for text length 8: "ab" with offset 1 allows starts up to 8-2-1=5, so 3
        // is found. Offset 6 allows start 0, and offset 7 leaves nothing, so -1.
        EXPECT_EQ(text.findLast(c.needle, c.start), c.expected)
            << qvtest::utf8(c.needle) << c.start;
    }
}

TEST(QvStringSearchTest, CharacterSets)
{
    const QvString text(u"  key = value ;");
    // Indices in "  key = value ;": "=" is at 6 and ";" at 14, and spaces are at 0, 1, 5, 7 and
    // 13. Starting at 7 skips the "=", so ";" at 14 is found.
    EXPECT_EQ(text.findFirstOf(u"=;"), 6);
    EXPECT_EQ(text.findFirstOf(u"=;", 7), 14);
    // An empty or null set finds nothing, but in findFirstNotOf an empty set matches the first
    // character searched.
    EXPECT_EQ(text.findFirstOf(u""), -1);
    EXPECT_EQ(text.findFirstOf(nullptr), -1);
    EXPECT_EQ(text.findFirstOf(u"=", 15), -1);
    EXPECT_EQ(text.findFirstNotOf(u" "), 2);
    EXPECT_EQ(text.findFirstNotOf(u"", 3), 3);
    EXPECT_EQ(text.findFirstNotOf(u" key=valu;"), -1);
    EXPECT_EQ(text.findLastOf(u" "), 13);
    // The offset counts back from the end: 15-1-2 leaves 12 as the last index searched, so the
    // space at 13 is passed over and 7 is found.
    EXPECT_EQ(text.findLastOf(u" ", 2), 7);
    EXPECT_EQ(text.findLastOf(u"k", 15), -1);
    EXPECT_EQ(QvString().findFirstNotOf(u" "), -1);
}

TEST(QvStringSearchTest, EraseAndRemoveChars)
{
    QvString text(u"abcdef");
    EXPECT_TRUE(text.erase(1, 2).succeeded());
    EXPECT_EQ(wide(text), u"adef");
    // The count is clipped at the end. A start equal to the length is a bad index.
    EXPECT_TRUE(text.erase(2, 100).succeeded());
    EXPECT_EQ(wide(text), u"ad");
    EXPECT_EQ(text.erase(2, 1).getCode(), QvError::eBadIndex);

    QvString path(u"a-b_c-d");
    EXPECT_TRUE(path.removeChars(u"-_").succeeded());
    EXPECT_EQ(wide(path), u"abcd");
    EXPECT_EQ(path.removeChars(nullptr).getCode(), QvError::eNullPointer);
    // Unlike findFirstOf, removeChars rejects an empty set as a bad parameter.
    EXPECT_EQ(path.removeChars(u"").getCode(), QvError::eBadParameter);
}

TEST(QvStringSearchTest, Trim)
{
    struct Case
    {
        const QvChar* text;
        const QvChar* set;
        const QvChar* both;
        const QvChar* left;
        const QvChar* right;
    };
    // With no set, the space, tab, CR and LF shown here are trimmed. A text made only of set
    // characters trims to empty on every side.
    for (const Case& c : {Case{u" \t a b \r\n", nullptr, u"a b", u"a b \r\n", u" \t a b"},
                          Case{u"xxabcxx", u"x", u"abc", u"abcxx", u"xxabc"},
                          Case{u"xyxyx", u"xy", u"", u"", u""},
                          Case{u"abc", u"x", u"abc", u"abc", u"abc"},
                          Case{u"", u"x", u"", u"", u""}}) {
        QvString both(c.text), left(c.text), right(c.text);
        EXPECT_TRUE((c.set ? both.trim(c.set) : both.trim()).succeeded());
        EXPECT_TRUE((c.set ? left.trimLeft(c.set) : left.trimLeft()).succeeded());
        EXPECT_TRUE((c.set ? right.trimRight(c.set) : right.trimRight()).succeeded());
        EXPECT_EQ(wide(both), c.both) << qvtest::utf8(c.text);
        EXPECT_EQ(wide(left), c.left) << qvtest::utf8(c.text);
        EXPECT_EQ(wide(right), c.right) << qvtest::utf8(c.text);
    }

    QvString text(u" a ");
    // An empty set or a null set fails, and the failed calls leave the text unchanged.
    EXPECT_EQ(text.trim(u"").getCode(), QvError::eBadParameter);
    EXPECT_EQ(text.trimLeft(nullptr).getCode(), QvError::eNullPointer);
    EXPECT_EQ(wide(text), u" a ");

    // The set may be the string's own text.
    QvString self(u"aXa");
    // The set "a" lies inside the buffer being trimmed, and both outer "a"s are still removed.
    EXPECT_TRUE(self.trim(self.getText() + 2).succeeded());
    EXPECT_EQ(wide(self), u"X");
}

TEST(QvStringSearchTest, Replace)
{
    QvString doubled(u"aaa");
    // Inserted text is not searched again: each of the three "a"s becomes "aa" once, giving six.
    EXPECT_TRUE(doubled.replaceAll(QvString(u"a"), QvString(u"aa")).succeeded());
    EXPECT_EQ(wide(doubled), u"aaaaaa");

    QvString path(u"a/b/c");
    EXPECT_TRUE(path.replaceFirst(QvString(u"/"), QvString(u"\\")).succeeded());
    EXPECT_EQ(wide(path), u"a\\b/c");
    EXPECT_TRUE(path.replaceLast(QvString(u"/"), QvString(u"::")).succeeded());
    EXPECT_EQ(wide(path), u"a\\b::c");
    EXPECT_TRUE(path.replaceAll(QvString(u"zz"), QvString(u"y")).succeeded());
    EXPECT_EQ(wide(path), u"a\\b::c");
    // An empty replacement deletes every match.
    EXPECT_TRUE(path.replaceAll(QvString(u":"), QvString()).succeeded());
    EXPECT_EQ(wide(path), u"a\\bc");

    // An empty search text is refused with a message that ends with the source file and a line
    // number.
    const QvResult empty = path.replaceAll(QvString(), QvString(u"x"));
    EXPECT_EQ(empty.getCode(), QvError::eBadParameter);
    EXPECT_THAT(message(empty), MatchesRegex("Empty string in .+, qvstring\\.cpp:[0-9]+"));

    // The string itself as search text or replacement.
    QvString self(u"ab");
    // The replacement is the text as it was before the call, so "b" becomes "ab" and the result is
    // "aab".
    EXPECT_TRUE(self.replaceAll(QvString(u"b"), self).succeeded());
    EXPECT_EQ(wide(self), u"aab");
    // The string as its own search text matches the whole text.
    EXPECT_TRUE(self.replaceFirst(self, QvString(u"z")).succeeded());
    EXPECT_EQ(wide(self), u"z");
}

TEST(QvStringSearchTest, CaseChangesTouchOnlyAsciiLetters)
{
    QvString text(u"MiXeD \u00C9\u00E9 123");
    // É and é stay unchanged in both directions; only ASCII letters change case.
    EXPECT_TRUE(text.toLower().succeeded());
    EXPECT_EQ(wide(text), u"mixed \u00C9\u00E9 123");
    EXPECT_TRUE(text.toUpper().succeeded());
    EXPECT_EQ(wide(text), u"MIXED \u00C9\u00E9 123");
}

TEST(QvStringSearchTest, NextTokenSkipsRunsOfDelimiters)
{
    // Indices: commas at 0, 1, 3, 4 and 6, "a" at 2, "b" at 5, length 7. Each call skips the
    // leading delimiters, takes the token and leaves position on the delimiter after it.
    const QvString text(u",,a,,b,");
    QvString token(u"stale");
    int32 position = 0;
    EXPECT_TRUE(text.getNextToken(token, position, u",").succeeded());
    EXPECT_EQ(wide(token), u"a");
    EXPECT_EQ(position, 3);
    EXPECT_TRUE(text.getNextToken(token, position, u",").succeeded());
    EXPECT_EQ(wide(token), u"b");
    EXPECT_EQ(position, 6);
    // From 6 only delimiters remain, so the result is eNotFound and the token is emptied.
    EXPECT_EQ(text.getNextToken(token, position, u",").getCode(), QvError::eNotFound);
    EXPECT_EQ(token.getLength(), 0u);

    // A position equal to the length gives eNotFound, while a position past it gives eBadIndex.
    position = 7;
    EXPECT_EQ(text.getNextToken(token, position, u",").getCode(), QvError::eNotFound);
    position = 8;
    EXPECT_EQ(text.getNextToken(token, position, u",").getCode(), QvError::eBadIndex);
    position = 0;
    EXPECT_EQ(text.getNextToken(token, position, nullptr).getCode(), QvError::eNullPointer);
    // Unlike trim, an empty delimiter set here gives ePreconditionFailed.
    EXPECT_EQ(text.getNextToken(token, position, u"").getCode(), QvError::ePreconditionFailed);
}

TEST(QvStringSearchTest, TokenizeAppendsEveryToken)
{
    std::vector<QvString> tokens;
    tokens.emplace_back(u"kept");
    // Tokens are appended after the existing "kept". Leading, trailing and repeated delimiters
    // yield no empty tokens.
    EXPECT_TRUE(QvString(u" GET  /index.html\tHTTP/1.1 ").tokenize(tokens, u" \t").succeeded());
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(wide(tokens[1]), u"GET");
    EXPECT_EQ(wide(tokens[2]), u"/index.html");
    EXPECT_EQ(wide(tokens[3]), u"HTTP/1.1");

    // A text of only delimiters succeeds and appends nothing.
    EXPECT_TRUE(QvString(u"   ").tokenize(tokens, u" ").succeeded());
    EXPECT_EQ(tokens.size(), 4u);
    EXPECT_EQ(QvString(u"a").tokenize(tokens, nullptr).getCode(), QvError::eNullPointer);
    EXPECT_EQ(QvString(u"a").tokenize(tokens, u"").getCode(), QvError::ePreconditionFailed);
}

} // namespace
