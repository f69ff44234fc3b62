// QvString: substrings, numbers to and from text, and formatting.

#include "runtime/Shared/Strings/QvString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/ContractTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAllocator.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::message;
using qvtest::wide;
using ::testing::MatchesRegex;

TEST(QvStringConversionTest, SubstringsClipToTheText)
{
    const QvString abc(u"abc");
    struct Case
    {
        int32 start;
        int32 count;
        const QvChar* expected;
    };
    // Traced on "abc": a start at or past the length, or a negative start, gives an empty result.
    // A count of -1 means "to the end", so (1,-1) gives "bc". An overlong count is clipped, so
    // (1,100) also gives "bc". A zero count gives an empty result.
    for (const Case& c : {Case{3, -1, u""}, Case{4, 1, u""}, Case{1, 100, u"bc"}, Case{1, -1, u"bc"},
                          Case{0, 2, u"ab"}, Case{-1, 2, u""}, Case{1, 0, u""}}) {
        EXPECT_EQ(wide(abc.substr(c.start, c.count)), c.expected) << c.start << "," << c.count;
    }
    // left() and right() clip in the same way: a count above the length gives the whole text, and
    // a negative count gives an empty one.
    EXPECT_EQ(wide(abc.left(2)), u"ab");
    EXPECT_EQ(wide(abc.left(10)), u"abc");
    EXPECT_EQ(wide(abc.left(-1)), u"");
    EXPECT_EQ(wide(abc.right(2)), u"bc");
    EXPECT_EQ(wide(abc.right(10)), u"abc");
    EXPECT_EQ(wide(abc.right(-1)), u"");
}

TEST(QvStringConversionTest, NumberConstructors)
{
    // For integers the second argument is a radix. For doubles it is a count of significant
    // digits: 17 shows the binary error in 0.1, 3 drops the trailing zeros of 1.5, and 1e300 with
    // 2 digits comes out in exponent form.
    EXPECT_EQ(wide(QvString(int32{-42})), u"-42");
    EXPECT_EQ(wide(QvString(INT32_MIN)), u"-2147483648");
    // A negative value in another radix is written as its unsigned bit pattern: -1 in 32 bits is
    // ffffffff, and in 64 bits base 36 it is 3w5e11264sgsf.
    EXPECT_EQ(wide(QvString(int32{-1}, 16)), u"ffffffff");
    EXPECT_EQ(wide(QvString(uint32{255}, 2)), u"11111111");
    EXPECT_EQ(wide(QvString(UINT32_MAX)), u"4294967295");
    EXPECT_EQ(wide(QvString(INT64_MIN)), u"-9223372036854775808");
    EXPECT_EQ(wide(QvString(int64{-1}, 36)), u"3w5e11264sgsf");
    EXPECT_EQ(wide(QvString(UINT64_MAX, 2)), std::u16string(64, u'1'));
    EXPECT_EQ(wide(QvString(uint64{0}, 7)), u"0");
    EXPECT_EQ(wide(QvString(1.5, 3)), u"1.5");
    EXPECT_EQ(wide(QvString(0.1, 17)), u"0.10000000000000001");
    EXPECT_EQ(wide(QvString(1e300, 2)), u"1e+300");
}

TEST(QvStringConversionTest, BadRadixAndPrecisionAreContractViolations)
{
    qvtest::LogCapture log;
    // With the trap active, a failed contract throws ContractViolation, so each bad call can be
    // checked with EXPECT_THROW. LogCapture still receives the level-6 assertion record that each
    // call logs.
    qvtest::ContractTrap trap;
    // The radix must lie in 2..36 and the precision must be at most 17: radixes 2 and 36 and
    // precision 17 are accepted above, while 1, 37 and 18 are rejected here.
    EXPECT_THROW(QvString(int32{5}, 1), qvtest::ContractViolation);
    EXPECT_THROW(QvString(uint64{5}, 37), qvtest::ContractViolation);
    EXPECT_THROW(QvString(1.0, 18), qvtest::ContractViolation);
    ASSERT_EQ(log.records().size(), 3u);
    for (const qvtest::LoggedRecord& record : log.records()) {
        EXPECT_EQ(record.level, 6);
        EXPECT_THAT(qvtest::utf8(record.message.c_str()), ::testing::StartsWith("Assertion failure at "));
    }
}

TEST(QvStringConversionTest, ToInt32ParsesLikeTheCRunTime)
{
    struct Case
    {
        const QvChar* text;
        int32 radix;
        int32 code;
        int32 value;
    };
    // Parsing skips leading white space, accepts a sign and, in radix 16, a 0x prefix, and stops
    // at the first non-digit, so " 42abc" gives 42. Overflow reports eBadFormat but stores the
    // clamped limit. Text with no digits reports eBadFormat and stores 0.
    for (const Case& c : {Case{u" 42abc", 10, QvError::eNoError, 42},
                          Case{u"\t-17", 10, QvError::eNoError, -17},
                          Case{u"+0x1F", 16, QvError::eNoError, 31},
                          Case{u"777", 8, QvError::eNoError, 511},
                          Case{u"zz", 36, QvError::eNoError, 1295},
                          Case{u"-2147483648", 10, QvError::eNoError, INT32_MIN},
                          Case{u"2147483648", 10, QvError::eBadFormat, INT32_MAX},
                          Case{u"-99999999999", 10, QvError::eBadFormat, INT32_MIN},
                          Case{u"abc", 10, QvError::eBadFormat, 0},
                          Case{u"", 10, QvError::eBadFormat, 0},
                          Case{u"12", 1, QvError::eBadParameter, -5},
                          Case{u"12", 37, QvError::eBadParameter, -5}}) {
        // -5 is a sentinel. The bad-radix cases show that toInt32 leaves the output untouched when
        // it rejects the radix, while format errors still overwrite it.
        int32 value = -5;
        const QvResult result = QvString(c.text).toInt32(value, c.radix);
        EXPECT_EQ(result.getCode(), c.code) << qvtest::utf8(c.text);
        EXPECT_EQ(value, c.value) << qvtest::utf8(c.text);
    }
}

TEST(QvStringConversionTest, ParseFailureMessages)
{
    int32 value = 0;
    const QvResult letters = QvString(u"letters").toInt32(value);
    // The message quotes the rejected text and ends with the source file name and a line number.
    EXPECT_THAT(message(letters),
                MatchesRegex("String \"letters\" not a number in .+, qvstring\\.cpp:[0-9]+"));
    const QvResult radix = QvString(u"1").toInt32(value, 1);
    EXPECT_THAT(message(radix), MatchesRegex("Radix 1 in .+, qvstring\\.cpp:[0-9]+"));

    // A secret never reaches a message.
    QvString secret(u"hunter2");
    secret.setSecure(true);
    // A secure string gets the same failure code; only its text is kept out of the message.
    const QvResult hidden = secret.toInt32(value);
    EXPECT_EQ(hidden.getCode(), QvError::eBadFormat);
    EXPECT_EQ(message(hidden).find("hunter2"), std::string::npos);
}

TEST(QvStringConversionTest, UnsignedAndSixtyFourBitParsing)
{
    uint32 unsignedValue = 0;
    EXPECT_TRUE(QvString(u"4294967295").toUInt32(unsignedValue).succeeded());
    EXPECT_EQ(unsignedValue, UINT32_MAX);
    // Overflow reports eBadFormat yet stores the clamped maximum over the previous value.
    EXPECT_EQ(QvString(u"4294967296").toUInt32(unsignedValue).getCode(), QvError::eBadFormat);
    EXPECT_EQ(unsignedValue, UINT32_MAX);
    // strtoul rules: a minus sign negates in unsigned arithmetic.
    EXPECT_TRUE(QvString(u"-1").toUInt32(unsignedValue).succeeded());
    EXPECT_EQ(unsignedValue, UINT32_MAX);

    int64 value = 0;
    EXPECT_TRUE(QvString(u"-9223372036854775808").toInt64(value).succeeded());
    EXPECT_EQ(value, INT64_MIN);
    // As in the 32-bit case, overflow clamps to INT64_MAX while reporting eBadFormat.
    EXPECT_EQ(QvString(u"9223372036854775808").toInt64(value).getCode(), QvError::eBadFormat);
    EXPECT_EQ(value, INT64_MAX);
    // Radix 16 without a prefix reaches exactly the largest int64.
    EXPECT_TRUE(QvString(u"7fffffffffffffff").toInt64(value, 16).succeeded());
    EXPECT_EQ(value, INT64_MAX);
}

TEST(QvStringConversionTest, FormatReplacesTheContentAndGrows)
{
    QvString text(u"old content");
    // format() replaces "old content" rather than appending to it.
    EXPECT_TRUE(text.format(u"Version %u.%u Build %u", 8, 0, 49).succeeded());
    EXPECT_EQ(wide(text), u"Version 8.0 Build 49");

    const std::u16string long200(200, u'w');
    // Here %s takes a 16-bit text and %S an 8-bit UTF-8 one. The 200-character argument forces the
    // buffer to grow.
    EXPECT_TRUE(text.format(u"[%s] %d %S", long200.c_str(), -7, "utf8 \xC3\xA9").succeeded());
    EXPECT_EQ(wide(text), u"[" + long200 + u"] -7 utf8 \u00E9");
    // The grown capacity is a multiple of 16 characters.
    EXPECT_EQ(text.getCapacity() % 16, 0u);

    EXPECT_TRUE(text.format(u"").succeeded());
    EXPECT_EQ(text.getLength(), 0u);

    // A null format is rejected.
    EXPECT_EQ(text.format(nullptr).getCode(), QvError::eNullPointer);
    text = u"%d";
    // A format that is the string's own buffer is refused with eBadParameter, and the text stays
    // unchanged.
    EXPECT_EQ(text.format(text.getText(), 5).getCode(), QvError::eBadParameter);
    EXPECT_EQ(wide(text), u"%d");
}

TEST(QvStringConversionTest, FormatWithoutMemoryLeavesTheStringEmpty)
{
    qvtest::RecordingAllocator allocator;
    QvString text(&allocator);
    ASSERT_TRUE(text.assign(u"abc").succeeded());
    allocator.setFailing(true);
    const std::u16string long100(100, u'x');
    // Allocation fails, so the buffer cannot grow to 100 characters. format() reports eNoMemory
    // and leaves an empty, terminated string instead of the old "abc".
    EXPECT_EQ(text.format(u"%s", long100.c_str()).getCode(), QvError::eNoMemory);
    EXPECT_EQ(text.getLength(), 0u);
    EXPECT_EQ(text.getText()[0], 0);
}

TEST(QvStringConversionTest, FormatLimitedCutsAtTheMaximum)
{
    QvString text;
    // The maximum counts characters. A maximum of 4 keeps "abcd" and returns eTruncated, which is
    // a status rather than an error. A maximum of 0 empties the string, and a negative maximum is
    // a bad parameter.
    EXPECT_EQ(text.formatLimited(4, u"%s", u"abcdefgh").getCode(), QvStatus::eTruncated);
    EXPECT_EQ(wide(text), u"abcd");
    EXPECT_EQ(text.formatLimited(20, u"%d-%d", 1, 2).getCode(), QvError::eNoError);
    EXPECT_EQ(wide(text), u"1-2");
    EXPECT_EQ(text.formatLimited(0, u"abc").getCode(), QvStatus::eTruncated);
    EXPECT_EQ(text.getLength(), 0u);
    EXPECT_EQ(text.formatLimited(5, nullptr).getCode(), QvError::eNullPointer);
    EXPECT_EQ(text.formatLimited(-1, u"abc").getCode(), QvError::eBadParameter);
}

// Arguments that point into the string being formatted: its own text must be read
// whole before the output replaces it, also when the buffer has to grow.
TEST(QvStringConversionTest, FormatReadsArgumentsFromItsOwnText)
{
    const std::u16string tail60(60, u't');
    struct Case
    {
        const char* name;
        bool limited;
        int32 maximum;
        const QvChar* format;
        int32 offset;
        const QvChar* extra;
        std::u16string expected;
    };
    const Case cases[] = {
        {"same size", false, 0, u"<%s>", 0, u"", u"<abc>"},
        {"inner pointer", false, 0, u"<%s>", 1, u"", u"<bc>"},
        {"growing", false, 0, u"<%s>%s", 0, tail60.c_str(), u"<abc>" + tail60},
        {"limited, same size", true, 10, u"<%s>%s", 0, u"", u"<abc>"},
        {"limited, cut", true, 3, u"<%s>%s", 0, u"", u"<ab"},
        {"limited, growing", true, 200, u"<%s>%s", 0, tail60.c_str(), u"<abc>" + tail60},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case runs on a plain and on a secure string. A secure string wipes the buffer it
        // outgrows, so an argument read from that buffer too late would come out zeroed.
        for (const bool secure : {false, true}) {
            QvString text(u"abc");
            text.setSecure(secure);
            // own points into the buffer that the call replaces; an offset of 1 makes it start
            // inside the text.
            const QvChar* own = text.getText() + testCase.offset;
            const QvResult result = testCase.limited
                                        ? text.formatLimited(testCase.maximum, testCase.format, own, testCase.extra)
                                        : text.format(testCase.format, own, testCase.extra);
            // Only the "limited, cut" case is expected to truncate: a maximum of 3 keeps "<ab".
            EXPECT_TRUE(result.succeeded() || result.getCode() == QvStatus::eTruncated);
            EXPECT_EQ(wide(text), testCase.expected);
        }
    }
}

} // namespace
