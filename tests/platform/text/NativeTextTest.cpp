/*
 * Checks the conversion between native byte strings and UTF-16. Valid UTF-8 decodes normally, and
 * each byte of an invalid sequence becomes a lone surrogate carrying that byte. toNativeText turns
 * those surrogates back into the same bytes. Other lone surrogates have no byte form and make
 * toNativeText fail.
 */
#include "platform/text/NativeText.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(NativeTextTest, BytesBecomeUtf16AndComeBackUnchanged)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
    };
    using namespace std::string_literals;
    // A rejected byte 0xNN becomes U+DCNN; in the stray byte case, 0xFF becomes U+DCFF. This lets
    // the round trip below restore the exact input.
    const Case cases[] = {
        {"empty", "", u""},
        {"ASCII with a zero", "a\0b"s, u"a\0b"s},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", u"\u00e9\u20ac\U0001F600"},
        {"stray byte", "a\xff" "b", u"a\xDCFF" "b"},
        {"cut sequence", "\xe2\x82", u"\xDCE2\xDC82"},
        {"overlong slash", "\xc0\xaf", u"\xDCC0\xDCAF"},
        {"encoded surrogate", "\xed\xa0\x80", u"\xDCED\xDCA0\xDC80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"Latin-1 file name", "caf\xe9.txt", u"caf\xDCE9.txt"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(fromNativeText(test.bytes), test.text);
        std::string back;
        // Converting back must succeed for every case and give the original bytes, including the
        // invalid ones.
        ASSERT_TRUE(toNativeText(test.text, back));
        EXPECT_EQ(back, test.bytes);
    }
}

TEST(NativeTextTest, UnpairedSurrogatesOtherThanEscapedBytesHaveNoBytes)
{
    // Each text must be refused: high surrogates alone, a low surrogate without its high one,
    // U+DC00 and U+DC7F, which would stand for ASCII bytes, and U+DD00, which lies past U+DCFF.
    const std::u16string texts[] = {u"\xD800", u"a\xD83D", u"\xDE00x", u"\xDC00", u"\xDC7F", u"\xDD00"};
    std::string bytes;
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(static_cast<unsigned>(text.back()));
        EXPECT_FALSE(toNativeText(text, bytes));
    }
}

}  // namespace
}  // namespace platform::text
