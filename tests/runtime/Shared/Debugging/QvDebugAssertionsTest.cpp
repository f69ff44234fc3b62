/*
 * Tests QvDebug's assertion logging. logAssertionFormat writes an "Assertion failure at
 * <location>. <text>" line, then a call-stack report: a QvDumpThread::run() line, an MDUMP
 * BEGIN/END block that restores to a dump of exception 0xE0000002 with the asserting thread's
 * stack, and an EBP walk line. After the report the program carries on. logAssertionBuffer formats
 * into a caller buffer and logs only the assertion line. The fixture points TMPDIR at a temporary
 * folder and clears the dump folder around each test.
 */
#include "runtime/Shared/Debugging/QvDebug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DebuggingTestSupport.h"
#include "platform/crash/CrashDumpReader.h"
#include "runtime/Shared/Debugging/QvMiniDump.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

class QvDebugAssertionsTest : public ::testing::Test
{
protected:
    // A null folder is set both before and after each test, so no folder chosen by one test
    // carries into another.
    void SetUp() override { QvMiniDump::setFolder(nullptr); }
    void TearDown() override { QvMiniDump::setFolder(nullptr); }

    qvtest::TemporaryFolder temporary;
    // While the fixture lives, TMPDIR names the temporary folder, so anything QvDebug writes there
    // can be checked and is removed with it.
    qvtest::ScopedEnvironmentVariable tmpdir{"TMPDIR", temporary.path().string()};
};

TEST_F(QvDebugAssertionsTest, AFormattedAssertionReportsTheCallStackAndTheProgramGoesOn)
{
    debugging_test::RecordCapture capture;
    QvDebug::setThreadLogName(u"Asserter");
    QvDebug::logAssertionFormat(u"%d connections left open", u"close, qvsocket.cpp:12", 3);
    QvDebug::logMessage(1, nullptr, nullptr, u"still running");
    QvDebug::endThreadLogName();

    const std::vector<std::string> lines = capture.messages();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Assertion failure at close, qvsocket.cpp:12. 3 connections left open");
    EXPECT_EQ(lines[1], "QvDumpThread::run()");
    const auto begin = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("MDUMP BEGIN ", 0) == 0;
    });
    const auto end = std::find(lines.begin(), lines.end(), "MDUMP END");
    ASSERT_NE(begin, lines.end());
    ASSERT_NE(end, lines.end());
    // The EBP walk must directly follow MDUMP END, and the test's own message comes next and last,
    // showing logging went on after the report.
    EXPECT_THAT(*(end + 1), MatchesRegex("EBP walk -> ([0-9A-F]{8,}; )+"));
    EXPECT_EQ(*(end + 2), "still running");
    EXPECT_EQ(end + 3, lines.end());
    for (const qvtest::CapturedLogRecord& record : capture.records()) {
        EXPECT_EQ(record.thread, u"Asserter");
        // The test's message and lines beginning with ": " are exempt; every other line of the
        // report must be at level 6.
        if (record.message != u"still running" && record.message.rfind(u": ", 0) != 0) {
            EXPECT_EQ(record.level, 6);
        }
    }

    // The dump is of the call-stack request, with the asserting thread's stack.
    const std::vector<uint8_t> dump = debugging_test::restoreDump(lines);
    const auto parsed = platform::crash::readCrashDump(dump.data(), dump.size());
    ASSERT_TRUE(parsed.has_value());
    ASSERT_TRUE(parsed->exception.has_value());
    EXPECT_EQ(parsed->exception->code, 0xE0000002u);
    EXPECT_FALSE(parsed->stack.empty());
}

TEST_F(QvDebugAssertionsTest, TheAssertionTextIsCutTo511Characters)
{
    debugging_test::RecordCapture capture;
    const std::u16string longText(600, u'z');
    // 600 characters go in, but only 511 of them follow the location prefix in the logged line.
    QvDebug::logAssertionFormat(u"%s", u"f, g.cpp:1", longText.c_str());
    const std::vector<std::string> lines = capture.messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Assertion failure at f, g.cpp:1. " + std::string(511, 'z'));
}

TEST_F(QvDebugAssertionsTest, ABufferedAssertionHasNoCallStackReport)
{
    debugging_test::RecordCapture capture;
    QvChar buffer[8];
    // An 8-unit buffer holds 7 characters plus the terminator, so the text becomes "value 4", and
    // the logged line is cut the same way.
    QvDebug::logAssertionBuffer(buffer, 8, u"value %d is out of range", u"check, a.cpp:5", 42);
    EXPECT_EQ(std::u16string(buffer), u"value 4");
    // With a null buffer of size 0, the full formatted text is logged instead.
    QvDebug::logAssertionBuffer(nullptr, 0, u"value %d is out of range", u"check, a.cpp:6", 42);
    EXPECT_THAT(capture.messages(), ElementsAre("Assertion failure at check, a.cpp:5. value 4",
                                                "Assertion failure at check, a.cpp:6. value 42 is out of range"));
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST_F(QvDebugAssertionsTest, ACallStackReportFromAnotherThreadNamesThatThread)
{
    debugging_test::RecordCapture capture;
    std::thread([] {
        QvDebug::setThreadLogName(u"Deadlocked");
        // Runs on a new thread, so the report's own lines, those without a function name, must
        // carry that thread's name.
        QvDebug::reportCallStack();
        QvDebug::endThreadLogName();
    }).join();
    const auto records = capture.records();
    ASSERT_FALSE(records.empty());
    EXPECT_THAT(capture.messages(), ::testing::Contains(StartsWith("EBP walk -> ")));
    for (const qvtest::CapturedLogRecord& record : records) {
        if (record.function.empty()) {
            EXPECT_EQ(record.thread, u"Deadlocked");
        }
    }
}

} // namespace
