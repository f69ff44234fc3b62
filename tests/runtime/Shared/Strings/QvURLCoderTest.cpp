/*
 * Checks QvURLCoder in both directions through two helpers that start from a non-empty output and
 * return its text. Encoding turns every byte outside a small unreserved set into a lower-case hex
 * escape of its UTF-8 form. Decoding turns '+' into a space and undoes escapes, keeps malformed
 * escapes literally and stops at a zero byte. A round trip and the secure flag are checked last.
 */
#include "runtime/Shared/Strings/QvURLCoder.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/Shared/Strings/QvString.h"

namespace {

std::u16string encode(const std::u16string& text)
{
    // Starting from "stale" makes the empty-input case prove that the coder replaces the output
    // rather than appending to it.
    QvString out(u"stale");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(QvURLCoder::encode(out, QvString(text.c_str())).succeeded());
    return std::u16string(out.getText());
}

std::u16string decode(const std::u16string& text)
{
    QvString out(u"stale");
    EXPECT_TRUE(QvURLCoder::decode(out, QvString(text.c_str())).succeeded());
    return std::u16string(out.getText());
}

TEST(QvURLCoderTest, EncodesEveryReservedByteInLowerCaseHex)
{
    struct Case
    {
        std::u16string text;
        std::u16string encoded;
    };
    // Example: U+00E9 is the UTF-8 pair C3 A9, giving "%c3%a9". The surrogate pair D83D DE00 is
    // joined into one code point first and then written as four escaped bytes.
    const Case cases[] = {
        {u" ", u"%20"},
        {u"&", u"%26"},
        {u"~", u"%7e"},
        {u"\u00E9", u"%c3%a9"},
        {u"%", u"%25"},
        {u"AZaz09-_.!'()*", u"AZaz09-_.!'()*"},
        {u"a=b/c?d+e:f", u"a%3db%2fc%3fd%2be%3af"},
        {u"\"#$,;<>@[\\]^`{|}", u"%22%23%24%2c%3b%3c%3e%40%5b%5c%5d%5e%60%7b%7c%7d"},
        {u"\t\x7F", u"%09%7f"},
        {u"\xD83D\xDE00", u"%f0%9f%98%80"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        // Puts the input text into any failure message, since every case shares the single EXPECT
        // below.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(encode(c.text), c.encoded);
    }
}

TEST(QvURLCoderTest, DecodesEscapesAndPlus)
{
    struct Case
    {
        std::u16string text;
        std::u16string decoded;
    };
    // In "%%41" the first '%' has no hex digits after it, so it stays literal, and "%41" then
    // decodes to 'A'.
    const Case cases[] = {
        {u"a+b", u"a b"},
        {u"%2F", u"/"},
        {u"%2f%3D", u"/="},
        {u"%c3%a9", u"\u00E9"},
        {u"%C3%A9t%C3%A9", u"\u00E9t\u00E9"},
        {u"%c3", u"\uFFFD"},       // malformed UTF-8
        {u"%zz", u"%zz"},          // no hex digits: kept literally
        {u"%4", u"%4"},            // one digit before the end
        {u"50%", u"50%"},          // a trailing "%"
        {u"%%41", u"%A"},
        {u"%4g", u"%4g"},
        {u"caf\u00E9", u"caf\u00E9"},          // characters outside ASCII stand for themselves
        {u"\xD83D\xDE00!", u"\xD83D\xDE00!"},
        {u"a%00b", u"a"},          // a zero byte ends the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(decode(c.text), c.decoded);
    }
}

TEST(QvURLCoderTest, RoundTripAndSecureFlag)
{
    // The text mixes a space, '=', '&', '%', '+' and a non-ASCII letter. The round trip holds only
    // if '+' is escaped as "%2b" and not left to decode as a space.
    const std::u16string text = u"user name=J\u00F6rg&pw=50%+x";
    EXPECT_EQ(decode(encode(text)), text);

    // The secure flag must carry from the input to the encoded text and on to the decoded text.
    QvString secret(u"p@ss word");
    secret.setSecure(true);
    QvString encoded;
    QvString decoded;
    ASSERT_TRUE(QvURLCoder::encode(encoded, secret).succeeded());
    ASSERT_TRUE(QvURLCoder::decode(decoded, encoded).succeeded());
    EXPECT_TRUE(encoded.isSecure());
    EXPECT_TRUE(decoded.isSecure());
    EXPECT_EQ(std::u16string(decoded.getText()), u"p@ss word");
}

} // namespace
