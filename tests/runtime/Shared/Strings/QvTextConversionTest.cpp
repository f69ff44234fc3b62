/*
 * Tests for the UTF-8 and UTF-16 converters. They cover whole-text conversion, bounded conversion
 * with an explicit input count, measuring by passing a null output, decoding and encoding one
 * character at a time, and a fast upper bound on decoded length. The randomised tests compare the
 * bulk converters, which may take many units at once, with references built from
 * decodeUTF8Character and encodeUTF8Character. A fixed mt19937 seed makes every round repeatable.
 * Malformed input is checked to become U+FFFD, and output limits are checked never to split a
 * surrogate pair or a multi-byte form.
 */
#include "runtime/Shared/Strings/QvTextConversion.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace QvTextConversion;

namespace {

// The output is filled with '#' so that a missing terminator would show. The returned count
// includes the terminator, which is why one unit is dropped from the result.
std::u16string decodeAll(const std::string& bytes)
{
    std::vector<QvChar> out(bytes.size() * 2 + 2, u'#');
    const int32 written = utf8ToUTF16(out.data(), bytes.c_str(), static_cast<int32>(out.size()), true);
    EXPECT_GE(written, 1);
    EXPECT_EQ(out[written - 1], 0);
    return std::u16string(out.data(), written - 1);
}

std::string encodeAll(const std::u16string& text)
{
    // One UTF-16 unit gives at most three UTF-8 bytes, whether it is a BMP character or a lone
    // surrogate turned into U+FFFD. A pair gives four bytes from two units. So three bytes per
    // unit plus the terminator always fit.
    std::vector<char> out(text.size() * 3 + 1, '#');
    const int32 written = utf16ToUTF8(out.data(), text.c_str(), static_cast<int32>(out.size()), true);
    EXPECT_GE(written, 1);
    EXPECT_EQ(out[written - 1], 0);
    return std::string(out.data(), written - 1);
}

// Character by character, up to the limit or a zero byte: what the word-wide
// decoder must give whatever runs of forms the text holds.
std::u16string decodeOneByOne(const std::string& bytes)
{
    std::u16string out;
    std::size_t position = 0;
    while (position < bytes.size() && bytes[position] != 0) {
        int32 used = 0;
        const char32_t codePoint =
            decodeUTF8Character(bytes.data() + position, static_cast<int32>(bytes.size() - position), &used);
        // A code point above U+FFFF is split into a surrogate pair. For example, U+1F600 gives
        // 0xD800 | 0x3D = D83D and 0xDC00 | 0x200 = DE00.
        if (codePoint > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 | ((codePoint - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
        // The loop only ends if each decode consumes at least one byte, malformed ones included.
        position += static_cast<std::size_t>(used);
    }
    return out;
}

TEST(QvTextConversionTest, MixedRunsOfEveryFormDecodeAsCharacterByCharacter)
{
    // Short and long ASCII runs, two-, three- and four-byte forms, and the
    // malformed ones that must end a run: overlong, surrogate, stray and cut
    // forms, and a zero byte.
    const std::string pieces[] = {"a", "ab", "abc", "abcdefghij", "\xC3\xA9", "\xC3\xBC\xC3\xB6", "\xE6\x8E\xA5",
                                  "\xE8\xA8\xAD\xE5\xAE\x9A", "\xF0\x9F\x98\x80", "\xC0\x80", "\xE0\x80\x80",
                                  "\xED\xA0\x80", "\x80", "\xE6\x8E", "\xC3", std::string(1, '\0')};
    // A fixed seed, so a failing round can be reproduced by its number.
    std::mt19937 generator(43);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Each round joins between 1 and 24 pieces, cycling with the round number.
        const int count = 1 + round % 24;
        for (int index = 0; index < count; ++index) text += pieces[pick(generator)];
        std::vector<QvChar> out(text.size() * 2 + 1);
        // The byte count reaches past any zero piece. The reference stops at the first zero, so
        // the bounded decoder must stop there too.
        const int32 written = utf8ToUTF16Bounded(out.data(), static_cast<int32>(out.size()), text.data(),
                                                 static_cast<int32>(text.size()), false);
        ASSERT_EQ(decodeOneByOne(text), std::u16string(out.data(), static_cast<std::size_t>(written)))
            << "round " << round;
    }
}

// Character by character, up to a zero unit, each form only when it fits the
// room whole: what the encoder must give whatever runs of units the text holds.
std::string encodeOneByOne(const std::u16string& text, std::size_t room)
{
    std::string out;
    std::size_t index = 0;
    while (index < text.size() && text[index] != 0) {
        char32_t codePoint = text[index];
        std::size_t used = 1;
        // A high surrogate followed by a low one is joined. For example, D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. Any other surrogate goes on alone, and
        // encodeUTF8Character writes it as U+FFFD.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
            text[index + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[index + 1] - 0xDC00);
            used = 2;
        }
        char form[4];
        const auto length = static_cast<std::size_t>(encodeUTF8Character(codePoint, form));
        // The form is written only if all of it fits in the room left. Since out never grows past
        // room, the subtraction cannot wrap.
        if (room - out.size() < length) break;
        out.append(form, length);
        index += used;
    }
    return out;
}

TEST(QvTextConversionTest, MixedRunsOfEveryUnitEncodeAsCharacterByCharacter)
{
    // ASCII, runs of two- and three-byte units, pairs and runs of pairs, lone
    // surrogates that end a run, and a zero unit, into outputs that cut the
    // text anywhere.
    const std::u16string pieces[] = {u"a", u"abcdefghij", u"\u00E9", u"\u00FC\u00F6\u07FF", u"\u0800",
                                     u"\u63A5\u7D9A\u8A2D\uFFFF", u"\xD83D\xDE00", u"\xD83D", u"\xDE00",
                                     std::u16string(1, u'\0'), u"\xD83D\xDE00\xD83D\xDE80 "};
    std::mt19937 generator(43);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 2000; ++round) {
        std::u16string text;
        const int count = 1 + round % 24;
        for (int index = 0; index < count; ++index) text += pieces[pick(generator)];
        // Even rounds give three bytes per unit, which always suffices. Odd rounds give a random
        // room from 0 up to that, so the output can end in the middle of any form.
        const std::size_t room = round % 2 == 0 ? text.size() * 3 : generator() % (text.size() * 3 + 1);
        // One byte beyond the room is kept for the terminator. That byte is subtracted from
        // written before comparing.
        std::vector<char> out(room + 1);
        const int32 written = utf16ToUTF8Bounded(out.data(), static_cast<int32>(out.size()), text.data(),
                                                 static_cast<int32>(text.size()), true);
        ASSERT_EQ(encodeOneByOne(text, room), std::string(out.data(), static_cast<std::size_t>(written - 1)))
            << "round " << round;
        // The same text measured by its terminator only.
        const int32 writtenToZero =
            utf16ToUTF8Bounded(out.data(), static_cast<int32>(out.size()), text.c_str(), -1, true);
        ASSERT_EQ(encodeOneByOne(text, room), std::string(out.data(), static_cast<std::size_t>(writtenToZero - 1)))
            << "round " << round << ", to the terminator";
    }
}

TEST(QvTextConversionTest, DecodesUTF8WithTheReplacementRules)
{
    struct Case
    {
        const char* bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"\xC0\x80", u"\uFFFD"},                      // overlong 2-byte form
        {"\xE0\x80\x80", u"\uFFFD"},                  // overlong 3-byte form
        {"\xF0\x80\x80\x80", u"\uFFFD"},              // overlong 4-byte form
        {"\xED\xA0\x80", u"\uFFFD"},                  // surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},              // above U+10FFFF
        {"\xE2\x82" "A", u"\uFFFDA"},                 // the breaking byte starts the next character
        {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},
        {"\x80\x80\x80" "A", u"\uFFFDA"},             // stray continuation bytes give one U+FFFD
        {"\xFE" "A", u"\uFFFDA"},
        {"\xFF\x80" "A", u"\uFFFDA"},
        {"\xF8\x80\x80\x80\x80" "A", u"\uFFFDA"},     // takes up to 4 continuation bytes
        {"\xF8\x80\x80\x80\x80\x80" "A", u"\uFFFD\uFFFDA"},
        {"\xFC\x80\x80\x80\x80\x80" "A", u"\uFFFDA"}, // takes up to 5
        {"\xC3", u"\uFFFD"},                          // cut by the terminator
        {"\xE2\x82", u"\uFFFD"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},          // D83D DE00
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"a\xE2\x82\xAC" "b", u"a\u20ACb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(decodeAll(c.bytes), c.expected);
        // A count of -1 reads up to the terminator. Passing true adds one unit for it.
        EXPECT_EQ(utf16LengthOfUTF8(c.bytes, -1, false), static_cast<int32>(c.expected.size()));
        EXPECT_EQ(utf16LengthOfUTF8(c.bytes, -1, true), static_cast<int32>(c.expected.size()) + 1);
    }
}

TEST(QvTextConversionTest, EncodesUTF16AndReplacesUnpairedSurrogates)
{
    struct Case
    {
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {u"\x7F", "\x7F"},
        {u"\u0080", "\xC2\x80"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF", "\xDF\xBF"},
        {u"\u0800", "\xE0\xA0\x80"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD83D" "A", "\xEF\xBF\xBD" "A"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"a\xD83D", "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        EXPECT_EQ(encodeAll(c.text), c.expected);
        EXPECT_EQ(utf8LengthOfUTF16(c.text.c_str(), false), static_cast<int32>(c.expected.size()));
        // The ANSI measure must equal the UTF-8 one, because the ANSI code page is UTF-8 here.
        EXPECT_EQ(ansiLengthOfUTF16(c.text.c_str(), true), static_cast<int32>(c.expected.size()) + 1);
    }
    EXPECT_EQ(decodeAll(encodeAll(u"\xD83D\xDE00")), u"\xD83D\xDE00");
}

TEST(QvTextConversionTest, UTF8ToUTF16NeverSplitsAPairAndStopsWhenFull)
{
    const char* input = "a\xF0\x9F\x98\x80";
    // The sentinels show which units were left unwritten.
    QvChar out[4] = {u'#', u'#', u'#', u'#'};
    // With room for 3 units, "a" and the terminator leave only one unit, and the pair needs two.
    // The pair is dropped whole, 2 is returned, and out[2] keeps its sentinel.
    EXPECT_EQ(utf8ToUTF16(out, input, 3, true), 2);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], u'#');

    EXPECT_EQ(utf8ToUTF16(out, input, 4, true), 4);
    EXPECT_EQ(std::u16string(out, 3), u"a\xD83D\xDE00");

    QvChar unterminated[2] = {u'#', u'#'};
    // Without a terminator the whole room is text, so only "ab" of "abc" is written.
    EXPECT_EQ(utf8ToUTF16(unterminated, "abc", 2, false), 2);
    EXPECT_EQ(std::u16string(unterminated, 2), u"ab");

    QvChar onlyTerminator[1] = {u'#'};
    // A room of one unit holds only the terminator.
    EXPECT_EQ(utf8ToUTF16(onlyTerminator, "abc", 1, true), 1);
    EXPECT_EQ(onlyTerminator[0], 0);
}

TEST(QvTextConversionTest, UTF16ToUTF8NeverWritesAPartialForm)
{
    const std::u16string text = u"a\u00E9\u20AC\xD83D\xDE00";
    struct Case
    {
        int32 size;
        std::string expected;
    };
    // The terminator takes one byte of each size. With size 3, "a" leaves 2 bytes, which is enough
    // for é (size 4) but not more. The euro sign needs 1+2+3+1 = 7 bytes in total, and the
    // four-byte pair needs 11.
    const Case cases[] = {
        {1, ""}, {2, "a"}, {3, "a"}, {4, "a\xC3\xA9"}, {6, "a\xC3\xA9"}, {7, "a\xC3\xA9\xE2\x82\xAC"},
        {10, "a\xC3\xA9\xE2\x82\xAC"}, {11, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // One more byte than the size is allocated. Its sentinel proves nothing is written past
        // the stated size.
        std::vector<char> out(c.size + 1, '#');
        const int32 written = utf16ToUTF8(out.data(), text.c_str(), c.size, true);
        EXPECT_EQ(written, static_cast<int32>(c.expected.size()) + 1);
        EXPECT_EQ(std::string(out.data()), c.expected);
        EXPECT_EQ(out[c.size], '#');
    }
}

TEST(QvTextConversionTest, AUnitThatEndsAnAsciiRunIsFoundAtEveryPlaceOfABlock)
{
    // Units that must stop a run of ASCII taken many units at once: a zero unit,
    // the first units of two bytes, and units whose low byte alone would pass
    // for ASCII (or for the terminator).
    const QvChar stoppers[] = {0, 0x80, 0xFF, 0x100, 0x141, 0xFF00, 0xD83D};
    for (const QvChar stopper : stoppers) {
        for (std::size_t place = 0; place < 20; ++place) {
            // The stopper is placed at each of the first 20 of 23 units. Every position within a
            // group of units read at once gets covered, with ASCII on both sides.
            std::u16string text(23, u'a');
            text[place] = stopper;
            SCOPED_TRACE(testing::Message() << "unit " << std::hex << static_cast<int>(stopper) << std::dec << " at " << place);
            const std::string expected = encodeOneByOne(text, text.size() * 3);
            std::vector<char> out(text.size() * 3 + 1, '#');
            const int32 written = utf16ToUTF8Bounded(out.data(), static_cast<int32>(out.size()), text.data(),
                                                     static_cast<int32>(text.size()), false);
            EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(written)), expected);
            // A zero stopper ends the text, so only the units before it are measured. Every other
            // stopper is measured over the whole text.
            const std::size_t measured = stopper == 0 ? place : text.size();
            EXPECT_EQ(utf8LengthOfUTF16Bounded(text.data(), static_cast<int32>(measured), false),
                      static_cast<int32>(encodeOneByOne(text.substr(0, measured), text.size() * 3).size()));
        }
    }
}

TEST(QvTextConversionTest, MeasuringWithoutAnOutput)
{
    const char* bytes = "ab\xC3\xA9";
    // With a null output the call only measures. For a size of -1 with the terminator, a, b, é and
    // the terminator give 4. A size of 0 gives 3 without the terminator, and a positive size caps
    // how many input bytes are read.
    EXPECT_EQ(utf8ToUTF16(nullptr, bytes, -1, true), 4);
    EXPECT_EQ(utf8ToUTF16(nullptr, bytes, 0, false), 3);
    EXPECT_EQ(utf8ToUTF16(nullptr, bytes, 2, false), 2); // a positive size limits the input bytes
    EXPECT_EQ(utf8ToUTF16(nullptr, nullptr, -1, true), 0);
    EXPECT_EQ(utf16LengthOfUTF8(nullptr, -1, true), 0);
    EXPECT_EQ(utf16LengthOfUTF8(bytes, 3, false), 3); // C3 cut by the limit: U+FFFD

    // a takes 1 byte and é takes 2, plus the terminator: 4. Without the terminator the result is
    // 3.
    EXPECT_EQ(utf16ToUTF8(nullptr, u"a\u00E9", -1, true), 4);
    EXPECT_EQ(utf16ToUTF8(nullptr, u"a\u00E9", 0, false), 3);
    EXPECT_EQ(utf16ToUTF8(nullptr, nullptr, -1, true), 0);
    // Two units cover "a" and a lone D83D. U+FFFD takes 3 bytes, so 1 + 3 = 4.
    EXPECT_EQ(utf8LengthOfUTF16Bounded(u"a\xD83D\xDE00", 2, false), 4); // the pair is cut: one U+FFFD
}

TEST(QvTextConversionTest, AnsiCodePageIsUTF8)
{
    EXPECT_EQ(utf16LengthOfAnsi("a\xC3\xA9", false), 2);
    EXPECT_EQ(utf16LengthOfAnsi(nullptr, true), 1);
    EXPECT_EQ(ansiToUTF16(nullptr, "a\xC3\xA9", 0, true), 3);
    QvChar wide[3];
    EXPECT_EQ(ansiToUTF16(wide, "a\xC3\xA9", 3, true), 3);
    EXPECT_EQ(std::u16string(wide), u"a\u00E9");

    EXPECT_EQ(ansiLengthOfUTF16(u"\u00E9", false), 2);
    EXPECT_EQ(utf16ToAnsi(nullptr, u"\u00E9", -1, true), 3);
    char narrow[3];
    // é takes 2 bytes and the terminator 1, which fills all three bytes, so the second é is left
    // out.
    EXPECT_EQ(utf16ToAnsi(narrow, u"\u00E9\u00E9", 3, true), 3); // the second character does not fit
    EXPECT_EQ(std::string(narrow), "\xC3\xA9");
}

TEST(QvTextConversionTest, DecodeOneCharacterWithinALimit)
{
    int32 consumed = 0;
    EXPECT_EQ(decodeUTF8Character("\xE2\x82\xAC", -1, &consumed), U'\u20AC');
    EXPECT_EQ(consumed, 3);
    // With a limit of 2 the euro form is cut, giving U+FFFD and two consumed bytes. Two stray
    // continuation bytes within the limit are likewise consumed together as one U+FFFD.
    EXPECT_EQ(decodeUTF8Character("\xE2\x82\xAC", 2, &consumed), kReplacementCharacter);
    EXPECT_EQ(consumed, 2);
    EXPECT_EQ(decodeUTF8Character("\x80\x80\x80", 2, &consumed), kReplacementCharacter);
    EXPECT_EQ(consumed, 2);

    char form[4];
    EXPECT_EQ(encodeUTF8Character(0xD800, form), 3); // a surrogate code point is U+FFFD
    EXPECT_EQ(std::string(form, 3), "\xEF\xBF\xBD");
    // A null output only reports the length of the form.
    EXPECT_EQ(encodeUTF8Character(0x1F600, nullptr), 4);
}

TEST(QvTextConversionTest, LengthBoundIsNeverBelowTheLengthAndExactForWellFormedText)
{
    struct Case
    {
        std::string bytes;
        bool wellFormed;
    };
    // ASCII, two-byte, three-byte and four-byte forms, with the two four-byte forms side by side.
    // Repeating it 40 times gives long runs.
    const std::string mixed = "Proxy f\xC3\xBCr B\xC3\xBCro; \xE6\x8E\xA5\xE7\xB6\x9A \xF0\x9F\x98\x80\xF0\x9F\x9A\x80 ";
    std::string longMixed;
    for (int round = 0; round < 40; ++round) longMixed += mixed;
    const Case cases[] = {
        {"", true},
        {"plain ASCII text longer than sixteen bytes", true},
        {mixed, true},
        {longMixed, true},
        // Forms that a break, a stray byte or a wrong lead cut short.
        {"\xE0\x41\x80", false},
        {"\xC2\x80\x80\x80", false},
        {"\xE3\x81", false},
        {"\xF0\x9F\x98", false},
        {"\xC0\x80\xE0\x80\x80\xED\xA0\x80\xF4\x90\x80\x80", false},
        {"\xF8\x88\x80\x80\x80\xFC\x84\x80\x80\x80\x80\xFE\xFF\x80", false},
        {longMixed + "\x80\x80\xBF" + longMixed.substr(1), false},
        {std::string("zero\0inside and more than sixteen bytes", 40), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
        const auto count = static_cast<int32>(c.bytes.size());
        // The bound comes from the bytes alone, and for malformed text it may count more than the
        // decoder produces. Only well-formed text requires the bound to be exact.
        const uint32 bound = utf16LengthBoundOfUTF8(c.bytes.data(), static_cast<uint32>(count));
        const int32 length = utf16LengthOfUTF8(c.bytes.data(), count, false);
        EXPECT_GE(bound, static_cast<uint32>(length));
        if (c.wellFormed) {
            EXPECT_EQ(bound, static_cast<uint32>(length));
        }
    }
    // A null input has a bound of 0 whatever the count.
    EXPECT_EQ(utf16LengthBoundOfUTF8(nullptr, 5), 0u);
}

TEST(QvTextConversionTest, LengthBoundHoldsAcrossTheEdgesOfItsBlocks)
{
    // The bound reads 16 or 32 bytes at once: whole and cut forms at every offset
    // around those edges, then random mixes of leads, continuations and ASCII.
    const auto boundAndLength = [](const std::string& bytes) {
        const auto count = static_cast<int32>(bytes.size());
        return std::pair{utf16LengthBoundOfUTF8(bytes.data(), static_cast<uint32>(count)),
                         static_cast<uint32>(utf16LengthOfUTF8(bytes.data(), count, false))};
    };
    for (const std::string form : {"\xC3\xBC", "\xE6\x8E\xA5", "\xF0\x9F\x98\x80"}) {
        for (std::size_t offset = 0; offset < 70; ++offset) {
            SCOPED_TRACE(testing::Message() << form.size() << "-byte form at " << offset);
            // ASCII runs up to 70 bytes put the form at every offset around 16-byte and 32-byte
            // edges. The trailing bytes keep the text long enough to reach the next block.
            const std::string whole = std::string(offset, 'a') + form + std::string(70, 'b');
            const auto [wholeBound, wholeLength] = boundAndLength(whole);
            EXPECT_EQ(wholeBound, wholeLength);
            // The cut text holds the form's continuation bytes without their lead, then the whole
            // form, then a lone lead byte before the final 'b'.
            const std::string cut = std::string(offset, 'a') + form.substr(1) + form + form.substr(0, 1) + "b";
            const auto [cutBound, cutLength] = boundAndLength(cut);
            EXPECT_GE(cutBound, cutLength);
        }
    }
    std::mt19937 random(43);
    // The pool holds ASCII, continuation bytes, valid leads of each length, and bytes that never
    // occur in well-formed UTF-8 (C0, F7, F8, FF).
    const unsigned char pool[] = {0x41, 0x80, 0xA9, 0xBF, 0xC0, 0xC3, 0xDF, 0xE0,
                                  0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xFF};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 200, 'a');
        for (char& byte : bytes) byte = static_cast<char>(pool[random() % std::size(pool)]);
        const auto [bound, length] = boundAndLength(bytes);
        EXPECT_GE(bound, length) << round;
    }
}

TEST(QvTextConversionTest, BoundedByteLength)
{
    // The count is the number of bytes before a zero, capped at the limit. A null pointer gives 0.
    EXPECT_EQ(boundedByteLength("abc", 2), 2u);
    EXPECT_EQ(boundedByteLength("abc", 10), 3u);
    EXPECT_EQ(boundedByteLength(nullptr, 10), 0u);
}

} // namespace
