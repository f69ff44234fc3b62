/*
 * Tests the qvxml text helpers in QvXMLText. Doubles are formatted and parsed the same under a
 * comma-decimal global locale. Type texts map to type numbers by tag prefix and back through
 * typeTagOf. hasEscape must agree with escapeOf on every UTF-16 unit. unescape decodes only eight
 * entity forms and stops at a zero unit. formatted and parses wrap formatDouble and parseDouble so
 * results compare as std::string and u16string.
 */
#include "runtime/Shared/Container/QvXMLText.h"

#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/WideText.h"

namespace {

// A C++ locale that writes and reads "1,5": streams made while it is the global
// locale take it unless told otherwise.
class CommaDecimalPoint : public std::numpunct<char>
{
protected:
    // Makes ',' the decimal point, so any locale-dependent formatting would write "0,5".
    char do_decimal_point() const override { return ','; }
};

class ScopedGlobalLocale
{
public:
    // std::locale::global returns the previous global locale, which the destructor restores even
    // when an assertion leaves the test early.
    explicit ScopedGlobalLocale(const std::locale& locale) : _previous(std::locale::global(locale)) {}
    ~ScopedGlobalLocale() { std::locale::global(_previous); }
    ScopedGlobalLocale(const ScopedGlobalLocale&) = delete;
    ScopedGlobalLocale& operator=(const ScopedGlobalLocale&) = delete;

private:
    std::locale _previous;
};

std::string formatted(double value)
{
    // formatDouble writes into a fixed buffer of kDoubleTextSize units.
    QvChar text[QvXMLText::kDoubleTextSize];
    QvXMLText::formatDouble(value, text);
    return qvtest::utf8(text);
}

bool parses(const std::u16string& text, double& value)
{
    return QvXMLText::parseDouble(text.data(), static_cast<uint32>(text.size()), true, value);
}

} // namespace

TEST(QvXMLTextTest, DoublesIgnoreTheProcessLocale)
{
    // The new locale owns the facet, so it is not deleted here.
    const ScopedGlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimalPoint));
    EXPECT_EQ(formatted(0.5), "0.5");
    EXPECT_EQ(formatted(-0.0009765625), "-0.0009765625");
    EXPECT_EQ(formatted(-1.5e-5), "-1.5e-005");
    double value = 0.0;
    EXPECT_TRUE(parses(u"0.5", value));
    EXPECT_EQ(value, 0.5);
    // Under the comma locale "0,5" is refused, and value keeps the 0.5 from the last successful
    // parse.
    EXPECT_FALSE(parses(u"0,5", value));
    EXPECT_EQ(value, 0.5);
}

TEST(QvXMLTextTest, TypeTextsMatchTheTagTheyBegin)
{
    // A text matches when it begins a tag: "b" and "ba" give 6, "bo" gives 3, "s" and "str" give
    // 5, and "stru" gives 0. Longer texts, a different case and the empty text give -1.
    const struct
    {
        std::u16string text;
        int32 typeNumber;
    } cases[] = {
        {u"b", 6},        {u"ba", 6},     {u"bo", 3},    {u"boolean", 3}, {u"booleans", -1},
        {u"s", 5},        {u"str", 5},    {u"stru", 0},  {u"struct", 0},  {u"d", 4},
        {u"i", 1},        {u"int", 1},    {u"ints", -1}, {u"l", 2},       {u"q", 7},
        {u"qvresult", 7}, {u"float", -1}, {u"", -1},     {u"Int", -1},    {u"base64x", -1},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(QvXMLText::typeNumberOf(test.text.data(), static_cast<uint32>(test.text.size())), test.typeNumber)
            << qvtest::utf8(test.text.c_str());
    }
    // Each number from 0 to 7 maps to a tag that maps back to the same number.
    for (int32 number = 0; number < 8; ++number) {
        const std::u16string tag = QvXMLText::typeTagOf(number);
        EXPECT_EQ(QvXMLText::typeNumberOf(tag.data(), static_cast<uint32>(tag.size())), number);
    }
}

TEST(QvXMLTextTest, HasEscapeNamesExactlyTheCharactersThatHaveOne)
{
    // All 65536 units, surrogates included, so the two functions must agree everywhere.
    for (uint32 unit = 0; unit <= 0xFFFF; ++unit) {
        const auto character = static_cast<QvChar>(unit);
        EXPECT_EQ(QvXMLText::hasEscape(character), QvXMLText::escapeOf(character) != nullptr) << unit;
    }
}

TEST(QvXMLTextTest, UnescapeDecodesOnlyTheEightEscapes)
{
    // Decoding is one pass, so "&amp;lt;" gives "&lt;". Other references and an unfinished '&'
    // stay as text, and a zero unit ends the text.
    const struct
    {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"&lt;&gt;&amp;&quot;&apos;&#9;&#10;&#13;", u"<>&\"'\t\n\r"},
        {u"&amp;lt;", u"&lt;"},
        {u"&#x41;&#65;&nbsp;", u"&#x41;&#65;&nbsp;"},
        {u"tail &", u"tail &"},
        {u"tail &lt", u"tail &lt"},
        {u"&&amp;", u"&&"},
        {std::u16string(u"ab\0cd", 5), u"ab"},
    };
    for (const auto& test : cases) {
        // out starts non-empty to check that unescape replaces its content rather than appending.
        QvString out(u"previous");
        const QvResult result = QvXMLText::unescape(test.text.data(), static_cast<uint32>(test.text.size()), out);
        EXPECT_TRUE(result.succeeded());
        EXPECT_EQ(qvtest::wide(out), test.expected) << qvtest::utf8(test.text.c_str());
    }

    // A text longer than the string's buffer, escapes around its end.
    std::u16string longText(5000, u'a');
    longText += u"&lt;&amp;";
    QvString grown(u"previous");
    ASSERT_TRUE(QvXMLText::unescape(longText.data(), static_cast<uint32>(longText.size()), grown).succeeded());
    EXPECT_EQ(qvtest::wide(grown), std::u16string(5000, u'a') + u"<&");

    QvString out;
    // A null text with a nonzero length returns eBadParameter.
    EXPECT_EQ(QvXMLText::unescape(nullptr, 3, out).getCode(), QvError::eBadParameter);
}
