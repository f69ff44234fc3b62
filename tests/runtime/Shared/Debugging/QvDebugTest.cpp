/*
 * Tests QvDebug's general logging: location strings, message formatting and limits, per-thread log
 * names and repeat folding, the process name, the shared formatter and function tracing. Child
 * processes cover the forwarder's replay of early records and the one-time creation of the logger.
 * Records pass from logMessage to the logger, which hands each one to the installed sink.
 * LogCapture and RecordCapture install such a sink for a scope and put the previous one back.
 */
#include "runtime/Shared/Debugging/QvDebug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DebuggingTestSupport.h"
#include "platform/diagnostics/DiagnosticLog.h"
#include "platform/thread/ThreadIdentity.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvFunctionTrace.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Debugging/QvLogger.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::utf8;
using qvtest::wide;

TEST(QvDebugTest, LocationTextIsPrefixAndLowerCasedBaseName)
{
    struct Case
    {
        const QvChar* prefix;
        const char* file;
        int32 line;
        const char* expected;
    };
    for (const Case& c : {Case{nullptr, "C:\\Src\\Foo.CPP", 12, ", foo.cpp:12"},
                          Case{u"QvThread::start", "/work/src/Shared/QvThread.cpp", 7,
                               "QvThread::start, qvthread.cpp:7"},
                          Case{u"Mixed", "dir\\sub/Last.H", 0, "Mixed, last.h:0"},
                          Case{u"", "NoFolder.CPP", -3, ", nofolder.cpp:-3"},
                          Case{u"f", "\xC3\x89T\xC3\x89.cpp", 1, "f, \xC3\x89t\xC3\x89.cpp:1"},
                          Case{u"f", nullptr, 5, "f, :5"}}) {
        QvString location;
        QvDebug::formatLocation(location, c.prefix, c.file, c.line);
        EXPECT_EQ(utf8(location), c.expected);
    }
}

TEST(QvDebugTest, LocationPartIsCutTo255Characters)
{
    const std::string longName(300, 'N');
    QvString location;
    QvDebug::formatLocation(location, u"Prefix", longName.c_str(), 1);
    // The prefix's 6 characters stay, and the ", name:line" part after it is cut to 255.
    EXPECT_EQ(location.getLength(), 6u + 255u);
    // The cut keeps the start of the location part, with the name lower-cased to "nn".
    EXPECT_EQ(wide(location).substr(0, 10), u"Prefix, nn");
}

TEST(QvDebugTest, LocationTextWidensTheFunctionName)
{
    // The function name comes in as char text and is widened; null gives an empty prefix.
    EXPECT_EQ(utf8(QvDebug::locationText("/a/B.cpp", 3, "run")), "run, b.cpp:3");
    EXPECT_EQ(utf8(QvDebug::locationText("/a/B.cpp", 3, nullptr)), ", b.cpp:3");
}

TEST(QvDebugTest, LogMessageFormatsAndHandsTheRecordToTheForwarder)
{
    qvtest::LogCapture log;
    QvDebug::logMessage(2, u"QvThread::join", u"Threads", u"Waited %d ms for %s", 120000, u"worker");
    // Null and empty messages log nothing, so only the first record arrives.
    QvDebug::logMessage(3, nullptr, nullptr, nullptr);
    QvDebug::logMessage(3, nullptr, nullptr, u"");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, 2);
    EXPECT_EQ(log.records()[0].function, u"QvThread::join");
    EXPECT_EQ(log.records()[0].component, u"Threads");
    EXPECT_EQ(log.records()[0].message, u"Waited 120000 ms for worker");
}

TEST(QvDebugTest, ThePlatformLayersLinesReachTheLogger)
{
    qvtest::LogCapture log;
    // A line from the platform layer's logDiagnostic reaches the logger unchanged, at the given
    // level 0.
    platform::diagnostics::logDiagnostic(0, "WPAD: URL from DNS name wpad.corp.test: http://wpad.corp.test/wpad.dat");
    EXPECT_EQ(log.count(0, u"WPAD: URL from DNS name wpad.corp.test: http://wpad.corp.test/wpad.dat"), 1u);
}

TEST(QvDebugTest, LogMessagesAreCutTo65533Characters)
{
    qvtest::LogCapture log;
    const std::u16string huge(70000, u'x');
    // 70000 characters go in, and 65533 come out.
    QvDebug::logMessage(1, nullptr, nullptr, u"%s", huge.c_str());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message.size(), 65533u);
}

TEST(QvDebugTest, CapturesNestAndRestoreTheSinkBefore)
{
    qvtest::LogCapture outer;
    {
        qvtest::LogCapture inner;
        QvDebug::logMessage(1, nullptr, nullptr, u"inner");
        EXPECT_EQ(inner.records().size(), 1u);
    }
    QvDebug::logMessage(1, nullptr, nullptr, u"outer");
    ASSERT_EQ(outer.records().size(), 1u);
    EXPECT_EQ(outer.records()[0].message, u"outer");
}

TEST(QvDebugTest, AThreadWithoutANameAppearsUnderItsNumber)
{
    debugging_test::RecordCapture capture;
    std::thread([] {
        QvCompactString name;
        EXPECT_FALSE(QvDebug::getThreadLogName(name));
        // With no name set, getThreadLogName returns false but still fills in the thread's serial
        // number as text.
        EXPECT_EQ(utf8(name.getText()), std::to_string(platform::thread::currentThreadSerialNumber()));
        QvDebug::logMessage(1, nullptr, nullptr, u"unnamed");

        QvDebug::setThreadLogName(u"Worker");
        QvString named;
        EXPECT_TRUE(QvDebug::getThreadLogName(named));
        EXPECT_EQ(utf8(named), "Worker");
        QvDebug::logMessage(1, nullptr, nullptr, u"named");
        // Ending the name puts the thread back under its number, so the first and last records
        // share one thread field.
        QvDebug::endThreadLogName();
        QvDebug::logMessage(1, nullptr, nullptr, u"unnamed again");
    }).join();
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].thread, u"Worker");
    EXPECT_EQ(records[0].thread, records[2].thread);
    EXPECT_FALSE(records[0].thread.empty());
    EXPECT_NE(records[0].thread, u"Worker");
}

TEST(QvDebugTest, AZeroCharacterEndsTheMessage)
{
    // Both messages read "same" up to the zero: the second one is a repeat.
    debugging_test::RecordCapture capture;
    std::thread([] {
        QvDebug::logMessage(2, nullptr, nullptr, u"same%cA", 0);
        QvDebug::logMessage(2, nullptr, nullptr, u"same%cB", 0);
        QvDebug::logMessage(2, nullptr, nullptr, u"%s", u"other");
    }).join();
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, u"same");
    EXPECT_EQ(records[1].message, u"same");
    EXPECT_EQ(records[2].message, u"other");
}

TEST(QvDebugTest, EndingTheThreadNameReportsItsPendingRepeats)
{
    debugging_test::RecordCapture capture;
    std::thread([] {
        QvDebug::setThreadLogName(u"Repeater");
        // Three equal messages give one record. When the name ends, they also give a summary
        // counting the 2 repeats held back.
        for (int round = 0; round < 3; ++round) QvDebug::logMessage(2, nullptr, nullptr, u"same");
        QvDebug::endThreadLogName();
    }).join();
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].message, u"The last log message in this thread was repeated 2 time(s)\n\t\"same\"");
    EXPECT_EQ(records[1].thread, u"Repeater");
}

TEST(QvDebugTest, ProcessNameCanBeReplaced)
{
    debugging_test::RecordCapture capture;
    const QvCompactString original = QvDebug::getProcessName();
    EXPECT_EQ(utf8(original.getText()), "qv_test_runtime_Shared_Debugging");
    // The original name is restored before any check, so a failing check cannot leave it changed
    // for later tests.
    QvDebug::setProcessName(u"Tessarin");
    QvDebug::logMessage(1, nullptr, nullptr, u"renamed");
    QvDebug::setProcessName(original.getText());
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].process, u"Tessarin");
}

TEST(QvDebugTest, TheLoggersFormatterIsShared)
{
    std::shared_ptr<QvLogFormatter> first;
    std::shared_ptr<QvLogFormatter> second;
    ASSERT_EQ(QvDebug::getLogFormatter(first), QvError::eNoError);
    ASSERT_EQ(QvDebug::getLogFormatter(second), QvError::eNoError);
    EXPECT_EQ(first.get(), second.get());
}

TEST(QvDebugTest, FunctionTraceLogsEntryAndNormalExitAtLevelZero)
{
    debugging_test::RecordCapture capture;
    {
        // The trace logs ">>> " with its formatted text on entry and "<<< " on normal exit, both
        // at level 0.
        QvFunctionTrace trace(u"connect(%d)", 3);
        QvDebug::logMessage(1, nullptr, nullptr, u"inside");
    }
    try {
        QvFunctionTrace trace(u"failing");
        // Leaving by an exception logs no exit line, so only four records exist.
        throw std::runtime_error("left by an exception");
    } catch (const std::runtime_error&) {
    }
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].message, u">>> connect(3)");
    EXPECT_EQ(records[0].level, 0);
    EXPECT_EQ(records[1].message, u"inside");
    EXPECT_EQ(records[2].message, u"<<< connect(3)");
    EXPECT_EQ(records[3].message, u">>> failing");
}

class QvDebugProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each child starts with a fresh logger; a failed check makes it exit with 1.
#define CHILD_CHECK(condition)                                                                        \
    do {                                                                                              \
        if (!(condition)) {                                                                           \
            std::fprintf(stderr, "check failed: %s\n", #condition);                                  \
            std::_Exit(1);                                                                            \
        }                                                                                             \
    } while (0)

// In a fresh child, the 101 messages are logged before any forwarder exists. Installing one at
// level 2 replays the first 100 in order, at levels 0 and 3 alike, and leaves the logger's cache
// empty. A second install fails with eExists, and later messages go straight to the first sink.
TEST_F(QvDebugProcessTest, TheForwarderGetsTheFirst100RecordsOnceAndNeverThe101st)
{
    EXPECT_EXIT(
        {
            for (int number = 1; number <= 101; ++number) {
                QvDebug::logMessage(number % 2 == 0 ? 0 : 3, nullptr, nullptr, u"record %d", number);
            }
            std::vector<std::u16string> messages;
            auto sink = std::make_shared<qvtest::RecordingLogSink>(
                [&](const qvtest::CapturedLogRecord& record) { messages.push_back(record.message); });
            CHILD_CHECK(QvDebug::installLogForwarder(sink, 2) == QvError::eNoError);
            CHILD_CHECK(messages.size() == 100);
            for (int number = 1; number <= 100; ++number) {
                CHILD_CHECK(utf8(messages[number - 1].c_str()) == "record " + std::to_string(number));
            }
            auto second = std::make_shared<qvtest::RecordingLogSink>([](const qvtest::CapturedLogRecord&) {});
            CHILD_CHECK(QvDebug::installLogForwarder(second, 2) == QvError::eExists);
            QvDebug::logMessage(1, nullptr, nullptr, u"after");
            CHILD_CHECK(messages.size() == 101 && messages.back() == u"after");
            CHILD_CHECK(QvDebug::getLogger()->cache().size() == 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(QvDebugProcessTest, TheLoggerIsMadeOnceWhenTheFirstCallsRace)
{
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::atomic<int> ready{0};
            QvLogger* seen[kThreads] = {};
            std::vector<std::thread> threads;
            for (int index = 0; index < kThreads; ++index) {
                // Each thread spins until all eight are ready, so the first getLogger calls happen
                // at nearly the same moment. All of them must get the same non-null logger.
                threads.emplace_back([&, index] {
                    ++ready;
                    while (ready.load() < kThreads) {
                    }
                    seen[index] = QvDebug::getLogger();
                });
            }
            for (std::thread& thread : threads) thread.join();
            for (int index = 0; index < kThreads; ++index) CHILD_CHECK(seen[index] != nullptr && seen[index] == seen[0]);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
