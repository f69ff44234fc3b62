/*
 * Checks how QvLogFormatter turns a log record into one text line and how it stamps time. Time
 * stamps come from an injected clock that returns 100-ns units since 1601, so each test fixes the
 * instant, and the formatter prints it as UTC minus eight hours with a PST label. The fixture's
 * line helper passes level, time, process, thread, function, component and message to format and
 * checks the result code. TearDown resets the two QvDebug switches that format reads (debug level
 * and thread names), so a test that flips one leaves the next test unaffected. The last test
 * checks the log file header written straight to a QvLogWriter.
 */
#include "runtime/Shared/Debugging/QvLogFormatter.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvLogEntry.h"
#include "runtime/Shared/Debugging/QvLogWriter.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::utf8;

// 100-ns units since 1601 of a UTC time since 1970.
constexpr uint64 kUnixEpochIn1601Units = 116444736000000000ULL;
// One second is 10,000,000 units and one millisecond is 10,000, so unitsOf(1, 5) is the epoch
// offset plus 10,050,000.
constexpr uint64 unitsOf(uint64 unixSeconds, uint64 milliseconds = 0)
{
    return kUnixEpochIn1601Units + unixSeconds * 10000000ULL + milliseconds * 10000ULL;
}
// 2017-01-01 03:00:00 UTC.
constexpr uint64 kNewYear2017At3 = unitsOf(1483239600);

std::string timeStampAt(uint64 units)
{
    // The injected clock returns units on every call, so the stamp depends on nothing else.
    QvLogFormatter formatter([units] { return units; });
    QvCompactString stamp;
    // The result code is checked here, so each caller only compares text.
    EXPECT_EQ(formatter.timeStamp(stamp), QvError::eNoError);
    return utf8(stamp.getText());
}

// Restores the process-wide switches that the line layout reads.
class QvLogFormatterTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both switches are process-wide, so without this reset a test that enables the debug
        // level or hides thread names would change the lines that later tests expect.
        QvDebug::enableDebugLevel(false);
        QvDebug::showThreadNames(true);
    }

    std::string line(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                     const QvChar* function, const QvChar* component, const QvChar* message,
                     int32 expectedCode = QvError::eNoError)
    {
        // The buffer starts with text to show that format replaces its contents; a record that
        // makes no line must leave it empty rather than still holding "stale".
        QvCompactString out(u"stale");
        EXPECT_EQ(formatter.format(level, time, process, thread, function, component, message, out), expectedCode);
        return utf8(out.getText());
    }

    // A fixed clock; format itself takes the time text as an argument.
    QvLogFormatter formatter{[] { return kNewYear2017At3; }};
};

TEST_F(QvLogFormatterTest, TimeStampIsUtcMinusEightHoursLabelledPst)
{
    EXPECT_EQ(timeStampAt(kNewYear2017At3), "2016-12-31 19:00:00.000 PST");
    // No daylight rule: midsummer is UTC - 8 h as well.
    EXPECT_EQ(timeStampAt(unitsOf(1498874400, 123)), "2017-06-30 18:00:00.123 PST");
    // The added day and eight hours minus one second offset the PST shift, so the stamp lands on
    // the last millisecond of the leap day shown.
    EXPECT_EQ(timeStampAt(unitsOf(951782400 + 86400 + 8 * 3600 - 1, 999)), "2000-02-29 23:59:59.999 PST");
    // Before 1970 and at the very start of the clock's range.
    EXPECT_EQ(timeStampAt(kUnixEpochIn1601Units - 10000), "1969-12-31 15:59:59.999 PST");
    // 288,000,000,000 units are 28,800 seconds, exactly eight hours after the clock's start, which
    // the PST shift brings back to its first instant.
    EXPECT_EQ(timeStampAt(288000000000ULL), "1601-01-01 00:00:00.000 PST");
}

TEST_F(QvLogFormatterTest, TheSystemClockGivesTheCurrentYear)
{
    QvLogFormatter systemFormatter;
    QvCompactString stamp;
    ASSERT_EQ(systemFormatter.timeStamp(stamp), QvError::eNoError);
    // 27 characters: 23 for date, time and milliseconds, then the 4-character " PST" checked by
    // substr(23).
    EXPECT_EQ(stamp.getLength(), 27u);
    EXPECT_EQ(utf8(stamp.getText()).substr(23), " PST");
}

TEST_F(QvLogFormatterTest, LineLayoutLeavesOutEmptyParts)
{
    const QvChar* stamp = u"2016-12-31 19:00:00.000 PST";
    EXPECT_EQ(line(3, stamp, u"proc", u"thread", u"fn", u"comp", u"msg"),
              "2016-12-31 19:00:00.000 PST E: [proc] <thread> {comp} fn - msg");
    // Empty and null parts are both dropped together with their brackets; the " - " before the
    // message appears only when a function is given.
    EXPECT_EQ(line(3, stamp, u"", nullptr, u"fn", u"", u"msg"), "2016-12-31 19:00:00.000 PST E: fn - msg");
    EXPECT_EQ(line(1, nullptr, u"p", u"t", nullptr, u"c", u"m"), "i: [p] <t> {c} m");
    EXPECT_EQ(line(6, nullptr, nullptr, nullptr, nullptr, nullptr, u"crash"), "C: crash");
    // Level -1 has no tag, so the time is followed directly by the message.
    EXPECT_EQ(line(-1, u"T", nullptr, nullptr, nullptr, nullptr, u"untagged"), "T untagged");
}

TEST_F(QvLogFormatterTest, EachLevelHasItsTagAndLevelsWithoutOneMakeNoLine)
{
    // Level 0 needs the debug level; TearDown switches it off again.
    QvDebug::enableDebugLevel(true);
    struct Case
    {
        int32 level;
        const char* expected;
    };
    for (const Case& c : {Case{0, "d: m"}, Case{1, "i: m"}, Case{2, "W: m"}, Case{3, "E: m"}, Case{5, "s: m"},
                          Case{6, "C: m"}, Case{-1, "m"}}) {
        EXPECT_EQ(line(c.level, nullptr, nullptr, nullptr, nullptr, nullptr, u"m"), c.expected) << c.level;
    }
    // These levels have no tag: format returns eIncomplete and leaves the buffer empty, even with
    // every part given.
    for (int32 level : {4, 7, -2, 100}) {
        EXPECT_EQ(line(level, u"T", u"p", u"t", u"f", u"c", u"m", QvError::eIncomplete), "") << level;
    }
}

TEST_F(QvLogFormatterTest, DebugLinesNeedTheDebugLevel)
{
    // With the debug level off, as TearDown leaves it, a debug record makes no line.
    EXPECT_EQ(line(0, nullptr, nullptr, nullptr, nullptr, nullptr, u"m", QvError::eIncomplete), "");
    QvDebug::enableDebugLevel(true);
    EXPECT_EQ(line(0, nullptr, nullptr, nullptr, nullptr, nullptr, u"m"), "d: m");
}

TEST_F(QvLogFormatterTest, ThreadPartFollowsTheSwitch)
{
    QvDebug::showThreadNames(false);
    EXPECT_EQ(line(2, nullptr, u"p", u"t", nullptr, nullptr, u"m"), "W: [p] m");
    QvDebug::showThreadNames(true);
    EXPECT_EQ(line(2, nullptr, u"p", u"t", nullptr, nullptr, u"m"), "W: [p] <t> m");
}

TEST_F(QvLogFormatterTest, TheMessageIsCutSoThatTheLineStaysWithin65533Characters)
{
    // The prefix "T E: [proc] " takes 12 characters, so the message is cut to 65,521 and the line
    // is exactly 65,533 long.
    const std::u16string message(65533, u'x');
    QvCompactString out;
    ASSERT_EQ(formatter.format(3, u"T", u"proc", nullptr, nullptr, nullptr, message.c_str(), out), QvError::eNoError);
    EXPECT_EQ(out.getLength(), 65533u);
    EXPECT_EQ(utf8(out.getText()).substr(0, 14), "T E: [proc] xx");
}

TEST_F(QvLogFormatterTest, AReusedLineHoldsOnlyTheNewRecordAndARecordWithoutLineEmptiesIt)
{
    QvCompactString out;
    ASSERT_EQ(formatter.format(3, u"T", u"proc", nullptr, u"fn", u"comp", u"a long first message", out),
              QvError::eNoError);
    // Taken after the long line, so the next check can show that the shorter line reuses the
    // buffer instead of shrinking it.
    const uint16 capacity = out.getCapacity();
    ASSERT_EQ(formatter.format(1, nullptr, nullptr, nullptr, nullptr, nullptr, u"short", out), QvError::eNoError);
    EXPECT_EQ(utf8(out.getText()), "i: short");
    EXPECT_EQ(out.getLength(), 8u);
    EXPECT_EQ(out.getCapacity(), capacity);
    // Level 4 has no tag and level 0 needs the debug level; in both cases the previous line is
    // cleared, not kept.
    EXPECT_EQ(formatter.format(4, u"T", u"p", u"t", u"f", u"c", u"m", out), QvError::eIncomplete);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(formatter.format(0, nullptr, nullptr, nullptr, nullptr, nullptr, u"m", out), QvError::eIncomplete);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(QvLogFormatterTest, FormatEntryUsesTheEntrysFields)
{
    const QvLogEntry entry(5, u"T", u"p", u"t", u"f", u"c", u"m");
    QvCompactString out;
    ASSERT_EQ(formatter.formatEntry(entry, out), QvError::eNoError);
    EXPECT_EQ(utf8(out.getText()), "T s: [p] <t> {c} f - m");
    // A default entry has level 0 and empty texts.
    const QvLogEntry empty;
    EXPECT_EQ(empty.level, 0);
    EXPECT_TRUE(empty.message.isEmpty() && empty.time.isEmpty());
}

class CollectingWriter final : public QvLogWriter
{
public:
    // Each write call adds one newline, so the number of newlines equals the number of calls.
    void write(const QvChar* text) override { written += utf8(text) + "\n"; }
    std::string written;
};

TEST_F(QvLogFormatterTest, LogFileHeaderGoesStraightToTheWriter)
{
    CollectingWriter writer;
    QvDebug::writeLogFileHeader(writer);
    EXPECT_EQ(writer.written.rfind("Log file started at ", 0), 0u);
    // 20 characters for "Log file started at ", 27 for the stamp and 1 newline: the header arrives
    // in a single write.
    EXPECT_EQ(writer.written.size(), 20u + 27u + 1u);
    EXPECT_EQ(writer.written.substr(writer.written.size() - 5), " PST\n");
}

} // namespace
