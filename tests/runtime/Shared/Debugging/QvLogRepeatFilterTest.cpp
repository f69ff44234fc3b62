/*
 * Drives QvLogRepeatFilter through a QvLogger whose forwarder records everything it receives.
 * Consecutive equal records from one thread are held back: the first passes, and later equal ones
 * are counted. When a different record arrives or the thread is flushed, the count is released, as
 * a summary line when two or more were held and as the record itself when one was. Equality covers
 * level, function, component and message, with null text equal to empty text, and it is tracked
 * per thread. The filter is reached through logger.repeatFilter(), where it can be flushed or
 * disabled.
 */
#include "runtime/Shared/Debugging/QvLogRepeatFilter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Debugging/QvLogger.h"
#include "tests/support/RecordingLogSink.h"

namespace {

using qvtest::CapturedLogRecord;

class QvLogRepeatFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink runs inside logRecord, so records grows synchronously and each test can check
        // it right after a call.
        auto sink = std::make_shared<qvtest::RecordingLogSink>([this](const CapturedLogRecord& record) {
            records.push_back(record);
        });
        // Mode 0 replays nothing from the cache, so records starts empty.
        ASSERT_EQ(logger.installForwarder(sink, 0), 2000);
    }

    std::vector<std::u16string> messages() const
    {
        std::vector<std::u16string> result;
        for (const CapturedLogRecord& record : records) result.push_back(record.message);
        return result;
    }

    QvLogger logger;
    std::vector<CapturedLogRecord> records;
};

TEST_F(QvLogRepeatFilterTest, ThreeEqualRecordsAreSummedUpWhenADifferentOneComes)
{
    // The first record passes and the next two are held, so only one arrives before a different
    // record releases them.
    for (int round = 0; round < 3; ++round) logger.logRecord(2, u"fn", u"comp", u"disk full");
    EXPECT_EQ(records.size(), 1u);
    logger.logRecord(2, u"fn", u"comp", u"next");
    ASSERT_EQ(messages(), (std::vector<std::u16string>{
                              u"disk full", u"The last log message in this thread was repeated 2 time(s)\n\t\"disk full\"",
                              u"next"}));
    // The summary keeps what the repeated record had.
    EXPECT_EQ(records[1].level, 2);
    EXPECT_EQ(records[1].function, u"fn");
    EXPECT_EQ(records[1].component, u"comp");
    // The summary is sent as if from the thread that logged the repeats.
    EXPECT_EQ(records[1].thread, records[0].thread);
}

TEST_F(QvLogRepeatFilterTest, ARecordThatCameTwiceIsShownTwice)
{
    logger.logRecord(1, nullptr, nullptr, u"twice");
    // The second copy is held until "other" arrives; with only one held, it comes out as the
    // record itself, not as a summary.
    logger.logRecord(1, nullptr, nullptr, u"twice");
    logger.logRecord(1, nullptr, nullptr, u"other");
    EXPECT_EQ(messages(), (std::vector<std::u16string>{u"twice", u"twice", u"other"}));
}

TEST_F(QvLogRepeatFilterTest, LevelFunctionAndComponentTakePartInTheComparison)
{
    logger.logRecord(1, nullptr, nullptr, u"m");
    // Each of these differs from the record before it in level, function, component or message, so
    // all pass; the repeated "M" below is held and then released as itself.
    logger.logRecord(2, nullptr, nullptr, u"m");
    logger.logRecord(2, u"f", nullptr, u"m");
    logger.logRecord(2, u"f", u"c", u"m");
    logger.logRecord(2, u"f", u"c", u"M");
    // A null text equals an empty one.
    logger.logRecord(2, u"f", u"c", u"M");
    logger.logRecord(2, u"f", u"", u"x");
    // An empty component and a null one compare equal, so this "x" is held and released as itself
    // when "end" differs.
    logger.logRecord(2, u"f", nullptr, u"x");
    logger.logRecord(2, u"f", nullptr, u"end");
    EXPECT_EQ(messages(), (std::vector<std::u16string>{u"m", u"m", u"m", u"m", u"M", u"M", u"x", u"x", u"end"}));
}

TEST_F(QvLogRepeatFilterTest, FunctionAndComponentRepeatOnlyWhenWhollyEqual)
{
    struct Case
    {
        const QvChar* first;
        const QvChar* second;
        bool repeat;
    };
    const Case cases[] = {
        {u"open", u"open", true},      {u"open", u"ope", false},  {u"ope", u"open", false},
        {u"open", u"Open", false},     {nullptr, u"", true},      {u"", nullptr, true},
        {u"", u"x", false},            {u"x", nullptr, false},    {u"a longer name", u"a longer name", true},
        {u"a longer name", u"a longer nam", false},               {u"a longer nam", u"a longer name", false},
    };
    for (const bool asComponent : {false, true}) {
        for (const Case& c : cases) {
            // Flushing releases any repeat still held from the previous case, and clearing records
            // then makes each case count from zero.
            logger.repeatFilter().flushThread(logger);
            records.clear();
            for (const QvChar* text : {c.first, c.second}) {
                if (asComponent) logger.logRecord(1, u"fn", text, u"m");
                else logger.logRecord(1, text, u"comp", u"m");
            }
            // One record means the second was held as a repeat; the failure note prints flags
            // because the texts are QvChar pointers.
            EXPECT_EQ(records.size(), c.repeat ? 1u : 2u)
                << asComponent << " " << (c.first != nullptr) << (c.second != nullptr) << c.repeat;
        }
    }
}

TEST_F(QvLogRepeatFilterTest, PendingRepeatsAreReportedWhenTheThreadFlushes)
{
    for (int round = 0; round < 5; ++round) logger.logRecord(3, nullptr, nullptr, u"again");
    // One record passed and four were held; the flush releases them as a single summary with count
    // 4.
    logger.repeatFilter().flushThread(logger);
    EXPECT_EQ(messages(), (std::vector<std::u16string>{
                              u"again", u"The last log message in this thread was repeated 4 time(s)\n\t\"again\""}));
    // After the flush the same record counts as new.
    logger.logRecord(3, nullptr, nullptr, u"again");
    EXPECT_EQ(records.size(), 3u);
}

TEST_F(QvLogRepeatFilterTest, ADisabledFilterLetsEveryRecordThrough)
{
    // When disabled, the filter holds nothing back.
    logger.repeatFilter().setEnabled(false);
    for (int round = 0; round < 3; ++round) logger.logRecord(3, nullptr, nullptr, u"same");
    EXPECT_EQ(records.size(), 3u);
}

TEST_F(QvLogRepeatFilterTest, TheSameTextFromTwoThreadsInTurnIsNeverSuppressed)
{
    std::mutex mutex;
    std::condition_variable turnChanged;
    int turn = 0;
    constexpr int kTurns = 8;
    // Each thread alternates its own texts; between two records of one thread the
    // other thread logs the very same text.
    auto run = [&](int parity) {
        // Step numbers are shared: the first thread takes even steps and the second odd ones, and
        // turn lets only the thread whose step it is log.
        for (int step = parity; step < kTurns; step += 2) {
            std::unique_lock lock(mutex);
            turnChanged.wait(lock, [&] { return turn == step; });
            // Steps 0 and 1 log "ping" and steps 2 and 3 log "pong", and so on; each thread
            // alternates its texts, so equal texts come back to back only across threads. The
            // mutex held here also serializes the sink's push_back into records.
            logger.logRecord(1, nullptr, nullptr, (step / 2) % 2 == 0 ? u"ping" : u"pong");
            ++turn;
            turnChanged.notify_all();
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(messages(),
              (std::vector<std::u16string>{u"ping", u"ping", u"pong", u"pong", u"ping", u"ping", u"pong", u"pong"}));
    // The first two "ping" records come from different threads, so the filter tracks repeats per
    // thread.
    EXPECT_NE(records[0].thread, records[1].thread);
}

} // namespace
