/*
 * Tests the printf-style formatting engine in QvCRTStrings and its helpers. Variadic wrappers turn
 * arguments into a va_list for each entry point: a bounded formatter into a caller's buffer, a
 * growing formatter that asks an IFormatBufferHolder for larger buffers and formats again, an
 * allocating form, and the message-text form that caps output at 65534 characters. Checks cover
 * conversions with I64/I32/I size prefixes, three-digit exponents, truncation codes, guard units
 * past each buffer, number-to-text with radix contracts, bounded length and byte hashing.
 */
#include "runtime/Shared/Strings/QvCRTStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvContract.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/RecordingLogSink.h"

namespace {

using namespace QvCRTStrings;

// The formatted text of a wide format, through the QvResult message path.
std::u16string wideFormat(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    QvChar* out = nullptr;
    // formatMessageText allocates the output; freeWideBuffer releases it only after the text has
    // been copied out.
    const int32 code = formatMessageText(&out, format, args);
    va_end(args);
    EXPECT_EQ(code, QvError::eNoError);
    std::u16string text = out != nullptr ? out : u"<none>";
    freeWideBuffer(out);
    return text;
}

// The formatted text of a narrow format, through the bounded narrow formatter.
std::string narrowFormat(const char* format, ...)
{
    char buffer[256];
    uint32 length = 0;
    va_list args;
    va_start(args, format);
    // -1 as the maximum makes the whole 256 units minus the terminator usable. The reported length
    // must equal strlen of what was written.
    const int32 code = formatBoundedNarrow(buffer, sizeof buffer, -1, format, args, &length);
    va_end(args);
    EXPECT_EQ(code, QvError::eNoError);
    EXPECT_EQ(length, std::strlen(buffer));
    return buffer;
}

int32 boundedFormat(QvChar* buffer, uint32 bufferSize, int32 maxChars, uint32* outLength, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32 code = formatBounded(buffer, bufferSize, maxChars, format, args, outLength);
    va_end(args);
    return code;
}

// Holds each already formatted result, so a whole table is built before any comparison; what names
// the row in failure output.
struct FormatCase
{
    const char* what;
    std::u16string expected;
    std::u16string actual;
};

void expectAll(const std::vector<FormatCase>& cases)
{
    for (const FormatCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(QvCRTStringsFormatTest, ConversionsTheSystemUses)
{
    // Target for %n. It stays 0 because %n writes nothing, yet its pointer argument is consumed:
    // "a%nb%d" prints "ab7", so %d still reads 7.
    int dummy = 0;
    expectAll({
        {"%s wide text", u"[caf\u00e9]", wideFormat(u"[%s]", u"caf\u00e9")},
        {"%ls and %ws", u"a b", wideFormat(u"%ls %ws", u"a", u"b")},
        {"%S 8-bit text", u"caf\u00e9", wideFormat(u"%S", "caf\xC3\xA9")},
        {"%hs 8-bit text", u"caf\u00e9", wideFormat(u"%hs", "caf\xC3\xA9")},
        {"%d", u"-42 0 2147483647", wideFormat(u"%d %i %d", -42, 0, INT_MAX)},
        {"%u of -1", u"4294967295", wideFormat(u"%u", -1)},
        {"%I64d", u"-9223372036854775808", wideFormat(u"%I64d", INT64_MIN)},
        {"%I64u", u"18446744073709551615", wideFormat(u"%I64u", UINT64_MAX)},
        {"%Iu pointer-sized", u"18446744073709551615", wideFormat(u"%Iu", SIZE_MAX)},
        {"%I32d", u"-1", wideFormat(u"%I32d", -1)},
        {"%#X", u"0X1F", wideFormat(u"%#X", 31)},
        {"%#x", u"0x1f", wideFormat(u"%#x", 31)},
        {"%X %x", u"ABCDEF abcdef", wideFormat(u"%X %x", 0xABCDEF, 0xABCDEF)},
        {"%08X", u"0000BEEF", wideFormat(u"%08X", 0xBEEF)},
        {"%02x", u"0a ff", wideFormat(u"%02x %02x", 10, 255)},
        {"%lx is 64-bit long", u"123456789ab", wideFormat(u"%lx", 0x123456789abL)},
        {"%llX", u"FFFFFFFFFFFFFFFF", wideFormat(u"%llX", ULLONG_MAX)},
        {"%.*g", u"0.10000000000000001", wideFormat(u"%.*g", 17, 0.1)},
        {"%c", u"\u00e9", wideFormat(u"%c", u'\u00e9')},
        {"%p", u"000000001234ABCD", wideFormat(u"%p", reinterpret_cast<void*>(0x1234abcd))},
        {"%p null", u"0000000000000000", wideFormat(u"%p", nullptr)},
        {"%Iu then a letter", u"got 31d", wideFormat(u"got %Iud", std::size_t{31})},
        {"%04u-%02u", u"2024-07", wideFormat(u"%04u-%02u", 2024u, 7u)},
        {"%%", u"100%", wideFormat(u"100%%")},
        {"%n is refused", u"ab7", wideFormat(u"a%nb%d", &dummy, 7)},
    });
    EXPECT_EQ(dummy, 0);
}

TEST(QvCRTStringsFormatTest, PlainDirectivesWriteWhatTheirFlaggedFormsWrite)
{
    // "%d", "%u", "%s", "%I64d" and "%I64u" take a shorter path than "%-d" and the
    // others; a "-" flag without a width changes nothing.
    for (const int value : {0, 7, -1, -10, INT_MIN, INT_MAX}) {
        EXPECT_EQ(wideFormat(u"%d|%u|%d", value, value, value), wideFormat(u"%-d|%-u|%-d", value, value, value))
            << value;
        EXPECT_EQ(narrowFormat("%d|%u", value, value), narrowFormat("%-d|%-u", value, value)) << value;
    }
    // Digits go out in pairs, and 64-bit numbers eight digits at a time: the borders.
    for (const int value : {9, 10, 99, 100, 101, 999, 1000, 12345, -99, -100, 99999999, 100000000, 1000000000}) {
        EXPECT_EQ(wideFormat(u"%d|%u", value, value), wideFormat(u"%-d|%-u", value, value)) << value;
    }
    for (const int64 value : {int64{0}, int64{-1}, INT64_MIN, INT64_MAX, int64{1} << 40}) {
        EXPECT_EQ(wideFormat(u"%I64d|%I64u", value, value), wideFormat(u"%-I64d|%-I64u", value, value)) << value;
    }
    // UINT32_MAX and one above it straddle the 32/64-bit split. For each power of ten, one below
    // it, itself and one below the next cover every digit count. The loop stops at UINT64_MAX /
    // 10, so power * 10 cannot overflow.
    std::vector<uint64> values{uint64{UINT32_MAX}, uint64{UINT32_MAX} + 1, uint64{1734230000123}, UINT64_MAX};
    for (uint64 power = 1; power <= UINT64_MAX / 10; power *= 10) {
        values.insert(values.end(), {power - 1, power, power * 10 - 1});
    }
    for (const uint64 value : values) {
        EXPECT_EQ(wideFormat(u"%I64u|%I64d", value, value), wideFormat(u"%-I64u|%-I64d", value, value)) << value;
    }
    // Empty text, a lone surrogate and a null pointer must also come out the same on both paths.
    for (const char16_t* text : {u"", u"a", u"caf\u00e9 \xD800 text", static_cast<const char16_t*>(nullptr)}) {
        EXPECT_EQ(wideFormat(u"[%s]", text), wideFormat(u"[%-s]", text));
    }
    EXPECT_EQ(narrowFormat("[%s|%s]", "caf\xC3\xA9", nullptr), "[caf\xC3\xA9|(null)]");
    // Only "I64" makes the plain 64-bit forms.
    EXPECT_EQ(wideFormat(u"%I64x|%I32u|%Iu|%I6d", uint64{255}, 5u, std::size_t{9}), u"ff|5|9|%I6d");
}

TEST(QvCRTStringsFormatTest, FlagsWidthAndPrecision)
{
    // Worked values: %hd of 70000 keeps the low 16 bits, 70000 - 65536 = 4464. %hhu of 257 gives
    // 1, and %hhd of 255 gives -1. A negative star width means left-justify in 4. A negative star
    // precision counts as none. A precision of 0 prints nothing for 0. %#o of 0 gives one 0, not
    // two. A precision overrides the 0 flag.
    expectAll({
        {"width, left, zero", u"[   42|42   |00042]", wideFormat(u"[%5d|%-5d|%05d]", 42, 42, 42)},
        {"sign flags", u"+5  5 -5", wideFormat(u"%+d % d % d", 5, 5, -5)},
        {"sign flags ignored unsigned", u"5", wideFormat(u"%+u", 5u)},
        {"zero pad after sign", u"-0042", wideFormat(u"%05d", -42)},
        {"precision", u"007 -007", wideFormat(u"%.3d %.3d", 7, -7)},
        {"precision beats zero flag", u"  007", wideFormat(u"%05.3d", 7)},
        {"zero with precision 0", u"[]", wideFormat(u"[%.0d]", 0)},
        {"# octal", u"010 0 0", wideFormat(u"%#o %#o %#.0o", 8, 0, 0)},
        {"# hex of zero", u"0", wideFormat(u"%#x", 0)},
        {"# hex zero pad", u"0x001f", wideFormat(u"%#06x", 31)},
        {"star width", u"   7|", wideFormat(u"%*d|", 4, 7)},
        {"negative star width", u"7   |", wideFormat(u"%*d|", -4, 7)},
        {"negative star precision", u"7", wideFormat(u"%.*d", -1, 7)},
        {"star width and precision", u"   005", wideFormat(u"%*.*d", 6, 3, 5)},
        {"h and hh", u"4464 1 -1", wideFormat(u"%hd %hhu %hhd", 70000, 257, 255)},
        {"z j t", u"1 -2 3", wideFormat(u"%zu %jd %td", std::size_t{1}, intmax_t{-2}, std::ptrdiff_t{3})},
        {"p width", u"  0000000000000001", wideFormat(u"%18p", reinterpret_cast<void*>(1))},
        {"text width", u"[    ab|ab    ]", wideFormat(u"[%6s|%-6s]", u"ab", u"ab")},
        {"text zero pad", u"0000ab", wideFormat(u"%06s", u"ab")},
        {"text precision", u"abc", wideFormat(u"%.3s", u"abcdef")},
        {"null texts", u"(null) (null) (nu", wideFormat(u"%s %S %.3s", nullptr, nullptr, nullptr)},
        {"char width", u"  x", wideFormat(u"%3c", u'x')},
    });
}

TEST(QvCRTStringsFormatTest, FloatingPointKeepsThreeExponentDigits)
{
    // Exponents always have at least three digits, as in e+005. %a prints 13 hex fraction digits
    // by default. Infinity ignores the 0 flag and is padded with spaces.
    expectAll({
        {"%e", u"1.000000e+005", wideFormat(u"%e", 100000.0)},
        {"%E small", u"1.500000E-010", wideFormat(u"%E", 1.5e-10)},
        {"%e large", u"1.000000e+100", wideFormat(u"%e", 1e100)},
        {"%g exponent", u"1e+006 1e-005 100000", wideFormat(u"%g %g %g", 1e6, 1e-5, 100000.0)},
        {"%.*g exponent", u"1e+020 1.5e-300", wideFormat(u"%.*g %.*g", 17, 1e20, 3, 1.5e-300)},
        {"%e width", u"  1.235e+003", wideFormat(u"%12.3e", 1234.56)},
        {"%e zero pad", u"05.00e+000", wideFormat(u"%010.2e", 5.0)},
        {"%e left", u"1.0e+000  |", wideFormat(u"%-10.1e|", 1.0)},
        {"%f", u"1.500000 -003.142", wideFormat(u"%f %08.3f", 1.5, -3.14159)},
        {"%F and sign", u"+2.50", wideFormat(u"%+.2F", 2.5)},
        {"%#.0f keeps point", u"3.", wideFormat(u"%#.0f", 3.0)},
        {"%a default precision", u"0x1.0000000000000p+0", wideFormat(u"%a", 1.0)},
        {"%A precision", u"0X1.8P+1", wideFormat(u"%.1A", 3.0)},
        {"%a zero pad", u"-0x0001.0p+0", wideFormat(u"%012.1a", -1.0)},
        {"%Lf long double", u"2.500000", wideFormat(u"%Lf", 2.5L)},
        {"infinity", u"inf  -INF", wideFormat(u"%f %5F", INFINITY, -INFINITY)},
        {"infinity never zero-padded", u"  inf", wideFormat(u"%05e", INFINITY)},
        {"nan", u"nan", wideFormat(u"%g", std::numeric_limits<double>::quiet_NaN())},
    });
}

TEST(QvCRTStringsFormatTest, HugePrecisionIsWrittenWithoutComputingIt)
{
    // "0." plus 30000 digits is 30002 units. Only the 5 is nonzero, and every later digit must be
    // 0.
    const std::u16string fixed = wideFormat(u"%.30000f", 0.5);
    ASSERT_EQ(fixed.size(), 30002u);
    EXPECT_EQ(fixed.substr(0, 4), u"0.50");
    EXPECT_EQ(fixed.find_first_not_of(u'0', 3), std::u16string::npos);

    // "1." plus 25000 digits plus "e+000" is 25000 + 7 units.
    const std::u16string scientific = wideFormat(u"%.25000e", 1.0);
    EXPECT_EQ(scientific.size(), 25000u + 7);
    EXPECT_EQ(scientific.substr(scientific.size() - 6), u"0e+000");

    EXPECT_EQ(wideFormat(u"%.30000g", 0.5), u"0.5");  // trailing zeros dropped as usual
}

TEST(QvCRTStringsFormatTest, TextsConvertBetweenWidths)
{
    // Each malformed UTF-8 sequence becomes one U+FFFD: the C0 80 pair, and the E2 82 cut off at
    // the end. A four-byte form becomes a surrogate pair. After "x", a precision of 2 leaves room
    // for only one more unit, so the pair is dropped rather than split.
    expectAll({
        {"%S surrogate pair", u"\U0001F600", wideFormat(u"%S", "\xF0\x9F\x98\x80")},
        {"%S malformed", u"a\uFFFDb\uFFFD", wideFormat(u"%S", "a\xC0\x80" "b\xE2\x82")},
        {"%S precision counts output units", u"\u00e9\u00e9", wideFormat(u"%.2S", "\xC3\xA9\xC3\xA9\xC3\xA9")},
        {"%S precision never splits a pair", u"[x]", wideFormat(u"[%.2S]", "x\xF0\x9F\x98\x80")},
        {"%S width", u"  \u00e9", wideFormat(u"%3S", "\xC3\xA9")},
        {"%C and %hc", u"AB", wideFormat(u"%C%hc", 'A', 'B')},
        {"%C of a lone high byte", u"\uFFFD", wideFormat(u"%C", '\xE9')},
        {"%lc", u"\u20ac", wideFormat(u"%lc", u'\u20ac')},
    });
}

TEST(QvCRTStringsFormatTest, NarrowEngineSwapsTheTextWidths)
{
    // The narrow engine reverses the widths: %s and %hs take 8-bit text, while %S and %ls take
    // 16-bit text written as UTF-8. A lone surrogate in %lc comes out as the UTF-8 of U+FFFD.
    EXPECT_EQ(narrowFormat("%s|%hs|%S|%ls", "a", "b", u"\u00e9", u"d"), "a|b|\xC3\xA9|d");
    EXPECT_EQ(narrowFormat("%c%C%lc", 'x', u'\u00e9', u'\xD800'), "x\xC3\xA9\xEF\xBF\xBD");
    EXPECT_EQ(narrowFormat("%S", u"\U0001F600"), "\xF0\x9F\x98\x80");
    // Precision counts bytes and never writes part of a form.
    EXPECT_EQ(narrowFormat("[%.3S]", u"a\u00e9\u00e9"), "[a\xC3\xA9]");
    EXPECT_EQ(narrowFormat("[%.1S]", u"\u00e9"), "[]");
    EXPECT_EQ(narrowFormat("%4s|%-4s|%.1s", "ab", "ab", "ab"), "  ab|ab  |a");
    EXPECT_EQ(narrowFormat("%e %#X %p", 1e5, 31, reinterpret_cast<void*>(0xff)),
              "1.000000e+005 0X1F 00000000000000FF");
    EXPECT_EQ(narrowFormat("%I64d %Iu %s", INT64_MIN, SIZE_MAX, nullptr),
              "-9223372036854775808 18446744073709551615 (null)");
}

TEST(QvCRTStringsFormatTest, UnknownConversionsReadNoArgument)
{
    // An unknown or cut-off directive is copied out as written and reads no argument, so the next
    // %d still gets 5. Even a * before an unknown letter reads no width.
    expectAll({
        {"unknown letter", u"%y 5", wideFormat(u"%y %d", 5)},
        {"unknown with star", u"%*y 5", wideFormat(u"%*y %d", 5)},
        {"%Z is not supported", u"%Z 5", wideFormat(u"%Z %d", 5)},
        {"stray size prefix", u"%I6 5", wideFormat(u"%I6 %d", 5)},
        {"non-ASCII conversion", u"%\u00e9 5", wideFormat(u"%\u00e9 %d", 5)},
        {"percent at the end", u"5 %", wideFormat(u"%d %", 5)},
        {"directive cut by the end", u"5 %-08.3l", wideFormat(u"%d %-08.3l", 5)},
    });
}

// Records the sizes asked for; can refuse from a given attempt on.
class RecordingHolder final : public IFormatBufferHolder
{
public:
    // SIZE_MAX as the default means requests are never refused.
    explicit RecordingHolder(std::size_t refuseFromAttempt = SIZE_MAX) : _refuseFromAttempt(refuseFromAttempt) {}

    QvChar* getBuffer(uint32 size) override
    {
        sizes.push_back(size);
        // sizes already includes this request, so refuseFromAttempt 1 serves the first request and
        // refuses every later one.
        if (sizes.size() > _refuseFromAttempt) return nullptr;
        // Guard units past the size catch any write beyond it.
        buffer.assign(size + 4, u'#');
        return buffer.data();
    }
    void setFinalLength(uint32 length) override { finalLength = static_cast<int64>(length); }

    // Reads up to the terminator the formatter wrote in the latest buffer.
    std::u16string text() const { return std::u16string(buffer.data()); }
    bool guardsIntact() const
    {
        // The last four units of the latest buffer must still be the guard fill.
        return buffer.size() >= 4 &&
               std::u16string(buffer.end() - 4, buffer.end()) == u"####";
    }

    std::vector<uint32> sizes;
    std::vector<QvChar> buffer;
    // -1 marks that setFinalLength was never called.
    int64 finalLength = -1;

private:
    std::size_t _refuseFromAttempt;
};

int32 growingFormat(IFormatBufferHolder* holder, uint32 firstSize, uint32 limit, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32 code = formatGrowing(holder, firstSize, limit, format, args);
    va_end(args);
    return code;
}

TEST(QvCRTStringsGrowingTest, GrowsToTheReportedLengthAndCutsAtTheLimit)
{
    struct Case
    {
        uint32 firstSize;
        uint32 limit;
        std::vector<uint32> sizes;
        int32 code;
        std::u16string text;
    };
    // The text is 10 units, so 11 units fit it. A first size of 10 is one short and the retry asks
    // for exactly 11. With limit 8 the retry is capped at 8, keeping 7 units with eTruncated. A
    // first size above the limit is clipped before the first request.
    const Case cases[] = {
        {11, 100, {11}, QvError::eNoError, u"0123456789"},
        {10, 100, {10, 11}, QvError::eNoError, u"0123456789"},     // length not below the size
        {4, 100, {4, 11}, QvError::eNoError, u"0123456789"},       // straight to length + 1
        {4, 8, {4, 8}, QvStatus::eTruncated, u"0123456"},          // never above the limit
        {4, 11, {4, 11}, QvError::eNoError, u"0123456789"},        // the limit itself still fits
        {4, 10, {4, 10}, QvStatus::eTruncated, u"012345678"},
        {50, 8, {8}, QvStatus::eTruncated, u"0123456"},            // first size clipped to the limit
        {1, 1, {1}, QvStatus::eTruncated, u""},
    };
    for (const Case& c : cases) {
        RecordingHolder holder;
        // Each row checks the requested sizes in order, the code, the text, the length reported to
        // the holder, and that no write passed the buffer.
        EXPECT_EQ(growingFormat(&holder, c.firstSize, c.limit, u"%s", u"0123456789"), c.code)
            << c.firstSize << "/" << c.limit;
        EXPECT_EQ(holder.sizes, c.sizes) << c.firstSize << "/" << c.limit;
        EXPECT_EQ(holder.text(), c.text);
        EXPECT_EQ(holder.finalLength, static_cast<int64>(c.text.size()));
        EXPECT_TRUE(holder.guardsIntact());
    }
}

TEST(QvCRTStringsGrowingTest, ArgumentsAreReadAfreshOnEveryAttempt)
{
    RecordingHolder holder;
    // The first buffer of 2 is too small and the second attempt formats from the start. The full
    // text shows all three arguments were read again, including the %d between the texts.
    EXPECT_EQ(growingFormat(&holder, 2, 100, u"%s-%d-%s", u"abc", 42, u"xyz"), QvError::eNoError);
    EXPECT_EQ(holder.sizes.size(), 2u);
    EXPECT_EQ(holder.text(), u"abc-42-xyz");
}

TEST(QvCRTStringsGrowingTest, MissingBufferAndBadParameters)
{
    // The first request (4) is too small, and the retry for 11 gets null. The result is eNoMemory
    // with a final length of 0.
    RecordingHolder refusing(1);
    EXPECT_EQ(growingFormat(&refusing, 4, 100, u"%s", u"0123456789"), QvError::eNoMemory);
    EXPECT_EQ(refusing.sizes, (std::vector<uint32>{4, 11}));
    EXPECT_EQ(refusing.finalLength, 0);

    RecordingHolder untouched;
    // A null holder, zero first size, zero limit or null format is refused before any buffer is
    // asked for or any length is set.
    EXPECT_EQ(growingFormat(nullptr, 4, 100, u"x"), QvError::eBadParameter);
    EXPECT_EQ(growingFormat(&untouched, 0, 100, u"x"), QvError::eBadParameter);
    EXPECT_EQ(growingFormat(&untouched, 4, 0, u"x"), QvError::eBadParameter);
    EXPECT_EQ(growingFormat(&untouched, 4, 100, nullptr), QvError::eBadParameter);
    EXPECT_TRUE(untouched.sizes.empty());
    EXPECT_EQ(untouched.finalLength, -1);
}

int32 allocatedFormat(QvChar** out, uint32 firstSize, uint32 limit, uint32* outLength, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32 code = formatAllocated(out, firstSize, limit, format, args, outLength);
    va_end(args);
    return code;
}

TEST(QvCRTStringsAllocatedTest, HandsOutTheFinalBuffer)
{
    QvChar* out = nullptr;
    uint32 length = 99;
    // Starts from 2 units and grows. On success out owns the final buffer, and length counts units
    // without the terminator.
    EXPECT_EQ(allocatedFormat(&out, 2, 100, &length, u"%d items", 12345), QvError::eNoError);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), u"12345 items");
    EXPECT_EQ(length, 11u);
    freeWideBuffer(out);
    EXPECT_EQ(out, nullptr);

    // Limit 6 keeps 5 units plus the terminator. This buffer is not freed here; it becomes the
    // held buffer below.
    EXPECT_EQ(allocatedFormat(&out, 2, 6, &length, u"%d items", 12345), QvStatus::eTruncated);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), u"12345");
    EXPECT_EQ(length, 5u);

    // The out pointer must be empty: a held buffer is never overwritten.
    QvChar* held = out;
    // length is reset to 0 even though the call is refused.
    EXPECT_EQ(allocatedFormat(&out, 2, 100, &length, u"x"), QvError::eBadParameter);
    EXPECT_EQ(out, held);
    EXPECT_EQ(length, 0u);
    freeWideBuffer(out);
    EXPECT_EQ(allocatedFormat(nullptr, 2, 100, &length, u"x"), QvError::eBadParameter);
    EXPECT_EQ(allocatedFormat(&out, 2, 100, &length, nullptr), QvError::eBadParameter);
    EXPECT_EQ(out, nullptr);
}

int32 messageText(QvChar** out, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32 code = formatMessageText(out, format, args);
    va_end(args);
    return code;
}

TEST(QvCRTStringsAllocatedTest, MessageTextStopsAt65534Characters)
{
    const std::u16string longName(300, u'n');
    QvChar* out = nullptr;
    // A 300-character argument is far under the cap and comes out whole.
    EXPECT_EQ(messageText(&out, u"Method \"%s\" returned Win32 error [%d]. ", longName.c_str(), 5),
              QvError::eNoError);
    EXPECT_EQ(std::u16string(out), u"Method \"" + longName + u"\" returned Win32 error [5]. ");
    freeWideBuffer(out);

    // Width 70000 pads past the cap, so output stops at 65534 units and the code is eTruncated.
    EXPECT_EQ(messageText(&out, u"%*s", 70000, u"x"), QvStatus::eTruncated);
    EXPECT_EQ(boundedWcsLen(out, 70000), 65534u);
    freeWideBuffer(out);
}

TEST(QvCRTStringsBoundedTest, WritesAtMostTheMaximum)
{
    struct Case
    {
        uint32 bufferSize;
        int32 maxChars;
        const char16_t* format;
        int32 code;
        uint32 length;
        std::u16string text;
    };
    // bufferSize counts the terminator, and a maxChars of -1 means bufferSize - 1. Any other
    // maxChars must be from 0 to bufferSize - 1, or the call gives eBadIndex with empty output.
    // Size 9 fits 8 units plus the terminator exactly; size 1 fits only the terminator.
    const Case cases[] = {
        {10, 4, u"abcdefgh", QvStatus::eTruncated, 4, u"abcd"},
        {10, -1, u"abcdefgh", QvError::eNoError, 8, u"abcdefgh"},
        {9, -1, u"abcdefgh", QvError::eNoError, 8, u"abcdefgh"},   // exact fit
        {8, -1, u"abcdefgh", QvStatus::eTruncated, 7, u"abcdefg"},
        {10, 8, u"abcdefgh", QvError::eNoError, 8, u"abcdefgh"},
        {10, 9, u"abcdefgh", QvError::eNoError, 8, u"abcdefgh"},
        {10, 0, u"abcdefgh", QvStatus::eTruncated, 0, u""},
        {10, 10, u"abcdefgh", QvError::eBadIndex, 0, u""},           // maximum not below the size
        {10, -5, u"abcdefgh", QvError::eBadIndex, 0, u""},
        {1, -1, u"abcdefgh", QvStatus::eTruncated, 0, u""},
        {10, -1, u"", QvError::eNoError, 0, u""},
    };
    for (const Case& c : cases) {
        // Four guard units past the size detect any write beyond it.
        std::vector<QvChar> buffer(c.bufferSize + 4, u'#');
        uint32 length = 99;
        EXPECT_EQ(boundedFormat(buffer.data(), c.bufferSize, c.maxChars, &length, c.format), c.code)
            << c.bufferSize << "/" << c.maxChars;
        EXPECT_EQ(length, c.length) << c.bufferSize << "/" << c.maxChars;
        EXPECT_EQ(std::u16string(buffer.data()), c.text) << c.bufferSize << "/" << c.maxChars;
        EXPECT_EQ(std::u16string(buffer.end() - 4, buffer.end()), u"####");
        // Nothing is written past the usable part.
        const uint32 usable = c.maxChars >= 0 && static_cast<uint32>(c.maxChars) < c.bufferSize
                                  ? static_cast<uint32>(c.maxChars) + 1
                                  : c.bufferSize;
        for (uint32 index = usable; index < c.bufferSize; ++index) EXPECT_EQ(buffer[index], u'#');
    }
}

TEST(QvCRTStringsBoundedTest, InsertedTextIsCutLikeLiterals)
{
    // Literals and texts are copied several units a turn while the room lasts.
    const std::u16string whole = u"abcdefghij-klmnopq-rs";
    // Sizes run from 1 to two past the full length. Each must give the first size - 1 units, with
    // eTruncated until everything fits.
    for (uint32 size = 1; size <= whole.size() + 2; ++size) {
        std::vector<QvChar> buffer(size + 4, u'#');
        uint32 length = 99;
        const int32 code = boundedFormat(buffer.data(), size, -1, &length, u"abcdefghij-%s-%c%c", u"klmnopq", u'r', u's');
        const std::u16string expected = whole.substr(0, std::min<std::size_t>(size - 1, whole.size()));
        EXPECT_EQ(code, expected.size() == whole.size() ? QvError::eNoError : QvStatus::eTruncated) << size;
        EXPECT_EQ(std::u16string(buffer.data()), expected) << size;
        EXPECT_EQ(length, expected.size()) << size;
        EXPECT_EQ(std::u16string(buffer.end() - 4, buffer.end()), u"####") << size;
    }
    // Numbers that no longer fit whole are cut as the general path cuts them.
    for (uint32 size = 1; size <= 8; ++size) {
        for (const int value : {12345, -12345}) {
            // These buffers have no guards. The whole vectors are compared, so units beyond the
            // terminator must match between the two paths too.
            std::vector<QvChar> plain(size, u'#');
            std::vector<QvChar> flagged(size, u'#');
            uint32 plainLength = 99;
            uint32 flaggedLength = 99;
            EXPECT_EQ(boundedFormat(plain.data(), size, -1, &plainLength, u"ab%d", value),
                      boundedFormat(flagged.data(), size, -1, &flaggedLength, u"ab%-d", value));
            EXPECT_EQ(plainLength, flaggedLength) << size;
            EXPECT_EQ(plain, flagged) << size << " " << value;
        }
    }

    std::vector<QvChar> buffer(6 + 4, u'#');
    uint32 length = 99;
    // "a" + "bcdefg" + "z" cut to the 5 units that fit before the terminator gives "abcde"; the
    // guards from index 6 stay untouched.
    EXPECT_EQ(boundedFormat(buffer.data(), 6, -1, &length, u"a%sz", u"bcdefg"), QvStatus::eTruncated);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::u16string(buffer.data()), u"abcde");
    EXPECT_EQ(std::u16string(buffer.begin() + 6, buffer.end()), u"####");
}

TEST(QvCRTStringsBoundedTest, BadBuffersAndFormats)
{
    QvChar buffer[4] = {u'#', u'#', u'#', u'#'};
    uint32 length = 99;
    EXPECT_EQ(boundedFormat(nullptr, 4, -1, &length, u"x"), QvError::eBadParameter);
    // With size 0, nothing is written, not even a terminator.
    EXPECT_EQ(boundedFormat(buffer, 0, -1, &length, u"x"), QvError::eBadParameter);
    EXPECT_EQ(buffer[0], u'#');
    // A null format with a usable buffer still writes a terminator and sets length to 0.
    EXPECT_EQ(boundedFormat(buffer, 4, -1, &length, nullptr), QvError::eBadParameter);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(length, 0u);
    // The length out pointer is optional.
    EXPECT_EQ(boundedFormat(buffer, 4, -1, nullptr, u"%d", 12), QvError::eNoError);
    EXPECT_EQ(std::u16string(buffer), u"12");
}

int32 narrowBoundedFormat(char* buffer, uint32 bufferSize, int32 maxChars, uint32* outLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32 code = formatBoundedNarrow(buffer, bufferSize, maxChars, format, args, outLength);
    va_end(args);
    return code;
}

TEST(QvCRTStringsBoundedTest, NarrowFormatterTruncatesTheSameWay)
{
    // Eleven '#' plus a terminator. With size 10 and maximum 4, "abcd" is written with its
    // terminator at index 4, leaving index 5 as '#'.
    char buffer[12] = "###########";
    uint32 length = 0;
    EXPECT_EQ(narrowBoundedFormat(buffer, 10, 4, &length, "%s", "abcdefgh"), QvStatus::eTruncated);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(buffer[5], '#');
    // A maximum of 10 is not below the size of 10, so the call fails with eBadIndex and the buffer
    // is left empty.
    EXPECT_EQ(narrowBoundedFormat(buffer, 10, 10, &length, "%s", "abc"), QvError::eBadIndex);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(narrowBoundedFormat(buffer, 9, -1, &length, "%d%s", 1234, "5678"), QvError::eNoError);
    EXPECT_STREQ(buffer, "12345678");
    EXPECT_EQ(length, 8u);
}

TEST(QvCRTStringsBufferTest, AllocWideBuffer)
{
    QvChar* buffer = nullptr;
    // Size 0 is refused and the pointer stays null. A successful allocation starts with a
    // terminator.
    EXPECT_EQ(allocWideBuffer(&buffer, 0), QvError::eBadParameter);
    EXPECT_EQ(buffer, nullptr);
    ASSERT_EQ(allocWideBuffer(&buffer, 8), QvError::eNoError);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], 0);
    QvChar* held = buffer;
    // A pointer that already holds a buffer is refused and keeps that buffer.
    EXPECT_EQ(allocWideBuffer(&buffer, 8), QvError::eBadParameter);
    EXPECT_EQ(buffer, held);
    EXPECT_EQ(allocWideBuffer(nullptr, 8), QvError::eBadParameter);
    // freeWideBuffer nulls the pointer it is given, so the second call below receives null.
    freeWideBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);
    freeWideBuffer(buffer);  // freeing an empty pointer is harmless
}

TEST(QvCRTStringsNumberTest, DecimalAndRadixTexts)
{
    struct Case
    {
        const char* what;
        int32 code;
        std::u16string text;
        int32 expectedCode;
        std::u16string expectedText;
    };
    // One guard unit past the size. On eBadIndex the text read back is empty, so the buffer starts
    // with a terminator.
    auto run = [](auto convert, uint32 size) {
        std::vector<QvChar> buffer(size + 1, u'#');
        const int32 code = convert(buffer.data(), size);
        return std::pair<int32, std::u16string>(code, std::u16string(buffer.data()));
    };
    auto row = [&](const char* what, auto convert, uint32 size, int32 code, std::u16string text) {
        auto [actualCode, actualText] = run(convert, size);
        return Case{what, actualCode, actualText, code, std::move(text)};
    };
    // Each size is the digits plus any sign plus the terminator, and one unit less gives
    // eBadIndex. INT32_MIN has 11 characters, so it needs 12 units. UINT64_MAX in binary has 64
    // digits, so it needs 65.
    const Case cases[] = {
        row("int32 min in 12", [](QvChar* b, uint32 s) { return int32ToDecimal(INT32_MIN, b, s); }, 12,
            QvError::eNoError, u"-2147483648"),
        row("int32 min in 11", [](QvChar* b, uint32 s) { return int32ToDecimal(INT32_MIN, b, s); }, 11,
            QvError::eBadIndex, u""),
        row("int32 max", [](QvChar* b, uint32 s) { return int32ToDecimal(INT32_MAX, b, s); }, 11,
            QvError::eNoError, u"2147483647"),
        row("zero in 2", [](QvChar* b, uint32 s) { return int32ToDecimal(0, b, s); }, 2, QvError::eNoError, u"0"),
        row("zero in 1", [](QvChar* b, uint32 s) { return int32ToDecimal(0, b, s); }, 1, QvError::eBadIndex, u""),
        row("uint32 max in 11", [](QvChar* b, uint32 s) { return uint32ToDecimal(UINT32_MAX, b, s); }, 11,
            QvError::eNoError, u"4294967295"),
        row("uint32 max in 10", [](QvChar* b, uint32 s) { return uint32ToDecimal(UINT32_MAX, b, s); }, 10,
            QvError::eBadIndex, u""),
        row("int64 min", [](QvChar* b, uint32 s) { return int64ToDecimal(INT64_MIN, b, s); }, 21,
            QvError::eNoError, u"-9223372036854775808"),
        row("int64 negative", [](QvChar* b, uint32 s) { return int64ToDecimal(-5, b, s); }, 3, QvError::eNoError,
            u"-5"),
        row("uint64 max", [](QvChar* b, uint32 s) { return uint64ToDecimal(UINT64_MAX, b, s); }, 21,
            QvError::eNoError, u"18446744073709551615"),
        row("hex", [](QvChar* b, uint32 s) { return uint32ToRadix(0xffffffff, b, s, 16); }, 9, QvError::eNoError,
            u"ffffffff"),
        row("radix 36", [](QvChar* b, uint32 s) { return uint32ToRadix(35, b, s, 36); }, 2, QvError::eNoError,
            u"z"),
        row("binary zero", [](QvChar* b, uint32 s) { return uint32ToRadix(0, b, s, 2); }, 2, QvError::eNoError,
            u"0"),
        row("64 binary digits", [](QvChar* b, uint32 s) { return uint64ToRadix(UINT64_MAX, b, s, 2); }, 65,
            QvError::eNoError, std::u16string(64, u'1')),
        row("64 binary digits in 64", [](QvChar* b, uint32 s) { return uint64ToRadix(UINT64_MAX, b, s, 2); }, 64,
            QvError::eBadIndex, u""),
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, c.expectedCode) << c.what;
        EXPECT_EQ(c.text, c.expectedText) << c.what;
    }
    EXPECT_EQ(int32ToDecimal(1, nullptr, 4), QvError::eBadParameter);
    EXPECT_EQ(uint64ToRadix(1, nullptr, 4, 16), QvError::eBadParameter);
}

// Thrown by the raise handler to carry the contract code out of the failing call.
struct ContractRaised
{
    uint32 code;
};

struct LoggedRecord
{
    int32 level;
    std::u16string message;
};

// Raises by throwing, so that the test unwinds, and captures the log records.
class QvCRTStringsContractTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _previousRaiser = QvContract::setRaiseHandler(&throwRaised);
        // The callback captures this. TearDown stops forwarding and detaches the sink, so the sink
        // no longer calls into the fixture after the test ends.
        _sink = std::make_shared<qvtest::RecordingLogSink>([this](const qvtest::CapturedLogRecord& record) {
            records.push_back({record.level, record.message});
        });
        _forwarder = std::make_unique<qvtest::ScopedLogForwarder>(_sink);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order; the previous raise handler goes back last.
        _forwarder.reset();
        _sink->detach();
        QvContract::setRaiseHandler(_previousRaiser);
    }

    static void throwRaised(uint32 code) { throw ContractRaised{code}; }

    std::vector<LoggedRecord> records;

private:
    QvContract::RaiseHandler _previousRaiser = nullptr;
    std::shared_ptr<qvtest::RecordingLogSink> _sink;
    std::unique_ptr<qvtest::ScopedLogForwarder> _forwarder;
};

TEST_F(QvCRTStringsContractTest, RadixOutsideTwoToThirtySixIsAContractViolation)
{
    QvChar buffer[70];
    // Radixes below 2 and above 36 must each raise a contract failure through the throwing
    // handler, rather than return.
    for (uint32 radix : {0u, 1u, 37u, 100u}) {
        try {
            uint32ToRadix(5, buffer, 70, radix);
            ADD_FAILURE() << "radix " << radix << " accepted";
        } catch (const ContractRaised& raised) {
            EXPECT_EQ(raised.code, kQvExceptionContractFailed);
        }
        // The radix is checked before anything else.
        EXPECT_THROW(uint64ToRadix(5, nullptr, 0, radix), ContractRaised);
    }
    // Four radixes times two calls give eight records, alternating between uint32ToRadix and
    // uint64ToRadix, all at level 6.
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0].level, 6);
    EXPECT_EQ(records[0].message.rfind(u"Assertion failure at uint32ToRadix, qvcrtnumbertext.cpp:", 0), 0u);
    EXPECT_EQ(records[1].message.rfind(u"Assertion failure at uint64ToRadix, qvcrtnumbertext.cpp:", 0), 0u);
}

TEST(QvCRTStringsLengthTest, BoundedWcsLen)
{
    // A null pointer measures 0. The bound caps the count, so an unterminated array can be
    // measured up to its size.
    EXPECT_EQ(boundedWcsLen(nullptr, 10), 0u);
    EXPECT_EQ(boundedWcsLen(u"abc", 10), 3u);
    EXPECT_EQ(boundedWcsLen(u"abc", 2), 2u);
    EXPECT_EQ(boundedWcsLen(u"abc", 0), 0u);
    const QvChar unterminated[2] = {u'a', u'b'};
    EXPECT_EQ(boundedWcsLen(unterminated, 2), 2u);
}

TEST(QvCRTStringsHashTest, Lookup3HashLittle)
{
    const char* text = "Four score and seven years ago";
    // With zero length no bytes are mixed, so the result depends only on the seed; the two empty
    // cases differ only in their seeds.
    EXPECT_EQ(hashBytes(nullptr, 0, 0), 0xdeadbeefu);
    EXPECT_EQ(hashBytes("", 0, 0xdeadbeef), 0xbd5b7ddeu);
    EXPECT_EQ(hashBytes(text, 30, 0), 0x17770551u);
    EXPECT_EQ(hashBytes(text, 30, 1), 0xcd628161u);
}

TEST(QvCRTStringsHashTest, AlignmentDoesNotChangeTheHash)
{
    // Aligned to 8, so offset 0 is aligned and offsets 1 to 3 are not. Whatever way the hash reads
    // an address, the result must not change. The extra 8 bytes leave room for 40 bytes at offset
    // 3.
    alignas(8) unsigned char storage[64 + 8];
    const char* text = "The quick brown fox jumps over the lazy dog, twice over!";
    for (std::size_t length = 0; length <= 40; ++length) {
        std::memcpy(storage, text, length);
        const uint32 aligned = hashBytes(storage, length, 7);
        for (std::size_t offset = 1; offset < 4; ++offset) {
            std::memcpy(storage + offset, text, length);
            EXPECT_EQ(hashBytes(storage + offset, length, 7), aligned) << length << "+" << offset;
        }
    }
}

} // namespace
