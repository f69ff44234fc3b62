/*
 * Tests QvLogger's record cache, how forwarders are installed and the fields each forwarded record
 * carries. Records logged before a forwarder exists go into the cache. The mode passed to
 * installForwarder then decides whether cached records are replayed and whether caching continues.
 * Only one forwarder can be installed at a time, and uninstallForwarder frees the place.
 * MessageSink and RecordingLogSink capture what the forwarder receives, so each test can compare
 * messages and fields.
 */
#include "runtime/Shared/Debugging/QvLogger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "tests/support/RecordingLogSink.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::CapturedLogRecord;
using qvtest::RecordingLogSink;

// A sink that keeps the messages it gets.
struct MessageSink
{
    std::vector<std::u16string> messages;
    std::vector<CapturedLogRecord> records;
    // The lambda captures this, so a MessageSink must stay where it was built; a copy would still
    // fill the original's vectors.
    std::shared_ptr<RecordingLogSink> sink = std::make_shared<RecordingLogSink>([this](const CapturedLogRecord& record) {
        messages.push_back(record.message);
        records.push_back(record);
    });
};

std::u16string numbered(int number)
{
    const std::string text = "record " + std::to_string(number);
    // Widening each char works because the text holds only ASCII letters, digits and a space.
    return std::u16string(text.begin(), text.end());
}

void logNumbered(QvLogger& logger, int first, int last)
{
    for (int number = first; number <= last; ++number) logger.logRecord(1, nullptr, nullptr, numbered(number).c_str());
}

TEST(QvLoggerTest, ReplayModeTwoHandsOverTheFirst100RecordsOnceAndStopsCaching)
{
    QvLogger logger;
    // 101 records, one more than the cache keeps, so the replay shows where the cache stops.
    logNumbered(logger, 1, 101);
    MessageSink forwarder;
    // Mode 2 replays the cached records once, then stops caching and empties the cache.
    ASSERT_EQ(logger.installForwarder(forwarder.sink, 2), QvError::eNoError);
    ASSERT_EQ(forwarder.messages.size(), 100u);
    for (int number = 1; number <= 100; ++number) EXPECT_EQ(forwarder.messages[number - 1], numbered(number));
    EXPECT_FALSE(logger.cache().isCaching());
    EXPECT_EQ(logger.cache().size(), 0u);

    logNumbered(logger, 102, 102);
    EXPECT_EQ(forwarder.messages.back(), numbered(102));
    // With caching off, new records go only to the forwarder.
    EXPECT_EQ(logger.cache().size(), 0u);
}

TEST(QvLoggerTest, ReplayModesOneAndOthers)
{
    struct Case
    {
        int32 mode;
        std::size_t replayed;
        bool cachingAfter;
    };
    // Mode 1 replays every cached record and keeps caching, so the cache grows from 3 to 4; modes
    // 0, 3 and -1 replay nothing but still cache.
    for (const Case& c : {Case{1, 3, true}, Case{0, 0, true}, Case{3, 0, true}, Case{-1, 0, true}}) {
        QvLogger logger;
        logNumbered(logger, 1, 3);
        MessageSink forwarder;
        ASSERT_EQ(logger.installForwarder(forwarder.sink, c.mode), QvError::eNoError);
        EXPECT_EQ(forwarder.messages.size(), c.replayed) << c.mode;
        EXPECT_EQ(logger.cache().isCaching(), c.cachingAfter) << c.mode;
        logNumbered(logger, 4, 4);
        EXPECT_EQ(logger.cache().size(), 4u) << c.mode;
    }
}

TEST(QvLoggerTest, ASecondForwarderIsRefusedAndTheFirstStays)
{
    QvLogger logger;
    MessageSink first;
    MessageSink second;
    // A null sink is refused before anything is installed.
    EXPECT_EQ(logger.installForwarder(nullptr, 2), QvError::eBadParameter);
    ASSERT_EQ(logger.installForwarder(first.sink, 2), QvError::eNoError);
    // The second install fails with eExists, and the first forwarder keeps receiving records.
    EXPECT_EQ(logger.installForwarder(second.sink, 2), QvError::eExists);
    logger.logRecord(3, nullptr, nullptr, u"after");
    EXPECT_EQ(first.messages, std::vector<std::u16string>{u"after"});
    EXPECT_TRUE(second.messages.empty());

    EXPECT_EQ(logger.uninstallForwarder(), QvError::eNoError);
    // With no forwarder installed, this record goes to no one, yet a later install still works.
    logger.logRecord(3, nullptr, nullptr, u"unheard");
    EXPECT_EQ(first.messages.size(), 1u);
    EXPECT_EQ(logger.installForwarder(second.sink, 2), QvError::eNoError);
    logger.logRecord(3, nullptr, nullptr, u"heard");
    EXPECT_EQ(second.messages, std::vector<std::u16string>{u"heard"});
}

TEST(QvLoggerTest, AForwarderThatLogsDuringTheReplayGetsItsRecordOnce)
{
    QvLogger logger;
    logNumbered(logger, 1, 2);
    std::vector<std::u16string> messages;
    auto sink = std::make_shared<RecordingLogSink>([&](const CapturedLogRecord& record) {
        messages.push_back(record.message);
        // A record logged from inside the replay is delivered right away, between the two replayed
        // records, and is not replayed again at the end.
        if (record.message == u"record 1") logger.logRecord(2, nullptr, nullptr, u"logged by the forwarder");
    });
    ASSERT_EQ(logger.installForwarder(sink, 1), QvError::eNoError);
    EXPECT_EQ(messages, (std::vector<std::u16string>{u"record 1", u"logged by the forwarder", u"record 2"}));
    // Mode 1 keeps caching, so the forwarder's record joins the two cached ones.
    EXPECT_EQ(logger.cache().size(), 3u);
}

TEST(QvLoggerTest, RecordsNobodyReceivesStillCountAsRepeats)
{
    // The cache is full and no forwarder is installed: these records reach no one,
    // but the repeat filter still counts them, and the summary reaches the forwarder
    // installed later, with its time stamp.
    QvLogger logger;
    logNumbered(logger, 1, 100);
    // The first "unseen" counts as a new record, and the next three are held as repeats.
    for (int round = 0; round < 4; ++round) logger.logRecord(0, u"fn", nullptr, u"unseen");
    MessageSink forwarder;
    ASSERT_EQ(logger.installForwarder(forwarder.sink, 0), QvError::eNoError);
    // A fifth equal record raises the held count to 4; "seen" then releases the summary.
    logger.logRecord(0, u"fn", nullptr, u"unseen");
    logger.logRecord(1, nullptr, nullptr, u"seen");
    ASSERT_EQ(forwarder.messages,
              (std::vector<std::u16string>{
                  u"The last log message in this thread was repeated 4 time(s)\n\t\"unseen\"", u"seen"}));
    EXPECT_FALSE(forwarder.records[0].time.empty());
    EXPECT_EQ(forwarder.records[0].level, 0);
    // Still 100: the full cache took none of the later records.
    EXPECT_EQ(logger.cache().size(), 100u);
}

TEST(QvLoggerTest, RecordsCarryTimeProcessThreadAndEveryLevel)
{
    constexpr uint64 kNewYear2017At3 = 116444736000000000ULL + 1483239600ULL * 10000000ULL;
    QvLogger logger(std::make_shared<QvLogFormatter>([] { return kNewYear2017At3; }));
    logger.setProcessName(u"wizard");
    MessageSink forwarder;
    ASSERT_EQ(logger.installForwarder(forwarder.sink, 2), QvError::eNoError);
    // Levels 4, 7 and -1, which the formatter gives no tag, are still forwarded with their level
    // unchanged.
    for (int32 level : {0, 4, 7, -1, 6}) logger.logRecord(level, u"fn", u"comp", u"message");
    ASSERT_EQ(forwarder.records.size(), 5u);
    const std::vector<int32> levels{0, 4, 7, -1, 6};
    for (std::size_t index = 0; index < levels.size(); ++index) {
        const CapturedLogRecord& record = forwarder.records[index];
        EXPECT_EQ(record.level, levels[index]);
        // The fixed clock gives the same stamp that the formatter test expects for this instant.
        EXPECT_EQ(record.time, u"2016-12-31 19:00:00.000 PST");
        EXPECT_EQ(record.process, u"wizard");
        EXPECT_FALSE(record.thread.empty());
        EXPECT_EQ(record.function, u"fn");
        EXPECT_EQ(record.component, u"comp");
    }
    EXPECT_EQ(qvtest::utf8(logger.getProcessName().getText()), "wizard");
}

TEST(QvLoggerTest, TheDefaultProcessNameIsTheExecutablesNameWithoutExtension)
{
    QvLogger logger;
    // This is the name of the test executable that this file is built into.
    EXPECT_EQ(qvtest::utf8(logger.getProcessName().getText()), "qv_test_runtime_Shared_Debugging");
}

} // namespace
