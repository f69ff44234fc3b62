/*
 * Tests the time layer. It covers TimeScale unit conversion, TimeProvider over an
 * AnchoredTimeProvider that anchors on a system clock and then advances by a counter, its stall
 * and jump statistics, TimeQuery, and the thread and process provider slots behind
 * nowMicroseconds. Scripted clock and counter sources let each test set readings by hand and trace
 * exact microsecond values. Two tests use the real monotonic counter to check lock-free readings
 * against resyncs and against one another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/time/PlatformTime.h"
#include "comm/time/TimeQuery.h"
#include "comm/time/TimeScale.h"
#include "comm/time/provider/TimeProvider.h"
#include "runtime/Shared/Time/QvTime.h"
#include "tests/support/WideText.h"

namespace {

using comm::time::TimeScale;

constexpr int64 kSecond = 1000000;
// 2026-12-14 in microseconds since 1970.
constexpr int64 kWallClock = int64{1796000000} * kSecond;

class ScriptedSystemClock final : public comm::time::MicrosecondTimeSource
{
public:
    int64 reading = kWallClock;
    int64 now() const override { return reading; }
};

// Counter readings are set by hand; onTickCount switches on the tick-count wrap handling of
// elapsed.
class ScriptedCounter : public comm::time::QvCounterSource
{
public:
    int64 reading = 1000;
    bool onTickCount = false;
    int64 now() const override { return reading; }

protected:
    bool runsOnTickCount() const override { return onTickCount; }
};

// Members are declared in this order so both sources exist before the provider is built from them.
struct ScriptedTimeProvider
{
    std::shared_ptr<ScriptedSystemClock> system = std::make_shared<ScriptedSystemClock>();
    std::shared_ptr<ScriptedCounter> counter = std::make_shared<ScriptedCounter>();
    comm::time::TimeProvider provider{std::make_shared<comm::time::AnchoredTimeProvider>(system, counter)};

    comm::time::TimeSourceStats stats()
    {
        comm::time::TimeSourceStats out;
        provider.getStats(out);
        return out;
    }
};

TEST(TimeScale, ConversionsRoundToNearest)
{
    // Conversions round half up: 1499 µs is 1 ms, 1500 µs is 2 ms and 2.5 s is 3 s. A scale of 9
    // leaves the count as it is, and INT64_MAX / 10 seconds saturates at INT64_MAX instead of
    // overflowing.
    const struct
    {
        int64 actual;
        int64 expected;
    } cases[] = {
        {TimeScale::fromMicroseconds(1499, TimeScale::kMilliseconds), 1},
        {TimeScale::fromMicroseconds(1500, TimeScale::kMilliseconds), 2},
        {TimeScale::fromMicroseconds(1499999, TimeScale::kSeconds), 1},
        {TimeScale::fromMicroseconds(2500000, TimeScale::kSeconds), 3},
        {TimeScale::fromMicroseconds(77, TimeScale::kMicroseconds), 77},
        {TimeScale::toMicroseconds(60, TimeScale::kSeconds), 60000000},
        {TimeScale::toMicroseconds(30, TimeScale::kMilliseconds), 30000},
        {TimeScale::toMicroseconds(4294967295, TimeScale::kMilliseconds), 4294967295000},
        {TimeScale::toMicroseconds(5, 9), 5},
        {TimeScale::toMicroseconds(INT64_MAX / 10, TimeScale::kSeconds), INT64_MAX},
        {comm::time::kTimeJumpThreshold, 60000000},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(cases[index].expected, cases[index].actual) << index;
    }
}

TEST(TimeProvider, SystemClockSetBackDoesNotMovePlatformTimeBack)
{
    ScriptedTimeProvider time;
    // The first now() anchors on the system reading. Later readings add counter progress since the
    // anchor, so a counter 5 s on gives kWallClock + 5 s.
    EXPECT_EQ(kWallClock, time.provider.now()) << "anchored on the first reading";
    time.counter->reading += 5 * kSecond;
    EXPECT_EQ(kWallClock + 5 * kSecond, time.provider.now());

    // Setting the system clock back an hour does not affect now(), which still follows the
    // counter.
    time.system->reading -= 3600 * kSecond;
    time.counter->reading += kSecond;
    EXPECT_EQ(kWallClock + 6 * kSecond, time.provider.now()) << "the counter goes on";
    EXPECT_EQ(kWallClock + 6 * kSecond, time.provider.resync()) << "a clock behind its base is a stall";
    EXPECT_EQ(1u, time.stats().stalls);
    time.counter->reading += kSecond;
    EXPECT_EQ(kWallClock + 7 * kSecond, time.provider.now());
}

TEST(TimeProvider, ResyncFollowsTheClockForwardButNeverBehindHandedOutTime)
{
    ScriptedTimeProvider time;
    time.provider.now();
    time.counter->reading += 10 * kSecond;
    time.system->reading += 2 * kSecond;
    // Counter progress gave 10 s but the system clock only 2 s, so resync keeps the 10 s already
    // handed out.
    EXPECT_EQ(kWallClock + 10 * kSecond, time.provider.resync()) << "a slow clock does not take time back";
    time.counter->reading += kSecond;
    EXPECT_EQ(kWallClock + 11 * kSecond, time.provider.now());

    time.system->reading = kWallClock + 100 * kSecond;
    // A system clock ahead of platform time is taken at resync, and the counter then advances from
    // the new anchor.
    EXPECT_EQ(kWallClock + 100 * kSecond, time.provider.resync()) << "a clock ahead is taken";
    time.counter->reading += kSecond;
    EXPECT_EQ(kWallClock + 101 * kSecond, time.provider.now());
    EXPECT_EQ(1, time.stats().jumpDeltas.overall().count()) << "the 98 s step of the system clock";
}

TEST(TimeProvider, CounterJumpsAreRecordedFromSixtySeconds)
{
    ScriptedTimeProvider time;
    time.provider.now();
    // A 59 s step is below the 60 s kTimeJumpThreshold and is not recorded; the following 61 s
    // step is recorded, with its sum in microseconds.
    time.counter->reading += 59 * kSecond;
    EXPECT_EQ(kWallClock + 59 * kSecond, time.provider.now());
    EXPECT_EQ(0, time.stats().jumpDeltas.overall().count());
    time.counter->reading += 61 * kSecond;
    EXPECT_EQ(kWallClock + 120 * kSecond, time.provider.now());
    const auto stats = time.stats();
    EXPECT_EQ(1, stats.jumpDeltas.overall().count());
    EXPECT_EQ(61 * kSecond, stats.jumpDeltas.overall().sum());

    comm::collect::CollectItems items;
    // collect lists the stall fields first and shows the jump sum in milliseconds: 61000000 µs
    // becomes 61000.
    stats.collect(items, comm::collect::CollectOptions());
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(u"stalled", qvtest::wide(items[0].first));
    EXPECT_EQ(u"stalls", qvtest::wide(items[1].first));
    EXPECT_EQ(u"stallDeltas::count", qvtest::wide(items[2].first));
    bool listedJump = false;
    for (const auto& [key, value] : items) {
        if (qvtest::wide(key) == u"jumpDeltas::sum") listedJump = qvtest::wide(value) == u"61000";
    }
    EXPECT_TRUE(listedJump) << "jumps are listed in milliseconds";
}

TEST(TimeProvider, StandingAndBackwardCountersStallOnlyWhenTimeGoesBack)
{
    ScriptedTimeProvider time;
    const int64 anchored = time.provider.now();
    EXPECT_EQ(anchored, time.provider.now()) << "the same counter value gives the same time";
    EXPECT_EQ(0u, time.stats().stalls) << "a zero span is no stall";
    EXPECT_EQ(0, time.stats().stalled);

    // The counter falls back 500 twice, to 0. Time holds at the anchor, the two readings count as
    // one stall episode with two deltas, and stalled stays set.
    time.counter->reading -= 500;
    EXPECT_EQ(anchored, time.provider.now());
    time.counter->reading -= 500;
    EXPECT_EQ(anchored, time.provider.now());
    EXPECT_EQ(1u, time.stats().stalls) << "two stalls in a row count once";
    EXPECT_EQ(1, time.stats().stalled);
    EXPECT_EQ(2, time.stats().stallDeltas.overall().count());

    time.counter->reading += 2000;
    // The base stayed at the anchor's counter value of 1000, so a counter at 2000 gives anchored +
    // 1000, and this forward reading clears stalled.
    EXPECT_EQ(anchored + 1000, time.provider.now()) << "the counter base followed nothing backwards";
    EXPECT_EQ(0, time.stats().stalled);
    time.counter->reading -= 1;
    time.provider.now();
    EXPECT_EQ(2u, time.stats().stalls);
}

TEST(TimeProvider, TickCountWrapIsBridged)
{
    ScriptedCounter counter;
    counter.reading = 100;
    // With the counter at 100 and a start of 1000, plain elapsed is -900; on the tick count the
    // wrap length is added to bridge the wrap.
    EXPECT_EQ(-900, counter.elapsed(1000));
    counter.onTickCount = true;
    EXPECT_EQ(comm::time::QvCounterSource::kTickWrapMicroseconds - 900, counter.elapsed(1000));
}

TEST(TimeProvider, WithoutProviderOrCounter)
{
    comm::time::TimeProvider empty(nullptr);
    // With no anchored provider every reading and resync gives 0, and the stats stay empty.
    EXPECT_EQ(0, empty.now());
    EXPECT_EQ(0, empty.resync());
    comm::time::TimeSourceStats stats;
    empty.getStats(stats);
    EXPECT_EQ(0u, stats.stalls);

    auto system = std::make_shared<ScriptedSystemClock>();
    comm::time::TimeProvider systemOnly(std::make_shared<comm::time::AnchoredTimeProvider>(system, nullptr));
    // Without a counter each reading takes the system clock, so a one-second step shows at once.
    EXPECT_EQ(kWallClock, systemOnly.now());
    system->reading += kSecond;
    EXPECT_EQ(kWallClock + kSecond, systemOnly.now()) << "without a counter every reading resyncs";
}

// On the monotonic clock itself readings run without the lock: they follow
// the counter from the anchor, follow a resync forward at once, never run back
// for a thread that reads after another, and a stall still shows until the next
// reading clears it.
TEST(TimeProvider, ReadingsOnTheMonotonicClockFollowTheAnchorAndEveryResync)
{
    auto system = std::make_shared<ScriptedSystemClock>();
    auto counter = std::make_shared<comm::time::QvCounterSource>();
    // The real counter must read the monotonic clock so that the lock-free path is the one tested.
    ASSERT_TRUE(counter->readsMonotonicClock());
    comm::time::TimeProvider provider(std::make_shared<comm::time::AnchoredTimeProvider>(system, counter));
    const int64 anchored = provider.now();
    EXPECT_GE(anchored, kWallClock);
    EXPECT_LT(anchored, kWallClock + 10 * kSecond);

    system->reading = kWallClock + 100 * kSecond;
    const int64 resynced = provider.resync();
    EXPECT_GE(resynced, kWallClock + 100 * kSecond);
    const int64 next = provider.now();
    EXPECT_GE(next, resynced) << "the resync's anchor is the one read next";
    EXPECT_LT(next, kWallClock + 110 * kSecond);

    system->reading = kWallClock;
    provider.resync();
    comm::time::TimeSourceStats stats;
    provider.getStats(stats);
    EXPECT_EQ(1, stats.stalled) << "the clock behind platform time";
    EXPECT_GE(provider.now(), next);
    provider.getStats(stats);
    EXPECT_EQ(0, stats.stalled) << "cleared by the reading after it";

    // Each thread reads after the latest reading any thread published.
    std::atomic<int64> latest{provider.now()};
    std::atomic<int> backwards{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&] {
            for (int reading = 0; reading < 20000; ++reading) {
                const int64 seen = latest.load();
                const int64 value = provider.now();
                // A value below what another thread already published means time went back across
                // threads.
                if (value < seen) ++backwards;
                int64 expected = seen;
                // Publishes only a larger reading; compare_exchange_weak reloads expected on
                // failure and may fail spuriously, hence the loop.
                while (value > expected && !latest.compare_exchange_weak(expected, value)) {
                }
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(0, backwards.load());
}

// A system clock read during a resync whose reading is the platform time of the
// moment it was asked, while readers without the lock are given later times
// until the resync has finished (a query that lasts 200 us).
class SystemClockBehindTheReaders final : public comm::time::MicrosecondTimeSource
{
public:
    comm::time::TimeProvider* provider = nullptr;
    mutable int64 handedOut = 0;

    int64 now() const override
    {
        // Returns a fixed reading until a provider is attached, so the anchoring read does not
        // recurse.
        if (provider == nullptr) return kWallClock;
        const int64 asked = provider->now();
        // Spins on the provider's own readings until they are 200 µs past the moment asked, then
        // reports that earlier moment. The resync therefore sees a clock behind what readers were
        // given.
        do {
            handedOut = provider->now();
        } while (handedOut < asked + 200);
        return asked;
    }
};

TEST(TimeProvider, AResyncNeverTakesTimeBehindWhatReadersWithoutTheLockWereGiven)
{
    auto system = std::make_shared<SystemClockBehindTheReaders>();
    auto counter = std::make_shared<comm::time::QvCounterSource>();
    ASSERT_TRUE(counter->readsMonotonicClock());
    comm::time::TimeProvider provider(std::make_shared<comm::time::AnchoredTimeProvider>(system, counter));
    provider.now();
    system->provider = &provider;

    provider.resync();
    // The next reading must not fall below the last time handed out during the resync.
    EXPECT_GE(provider.now(), system->handedOut);
}

TEST(TimeProvider, QueryAttemptsAndOutcomes)
{
    ScriptedCounter counter;
    counter.reading = 0;
    // With the counter at 0 the query fails with 2013 after using all 3 attempts.
    comm::time::TimeQuery absolute{&counter, 3, 0, 0, 0};
    EXPECT_EQ(2013, absolute.execute());
    EXPECT_EQ(3, absolute.attempts);

    counter.reading = 50;
    comm::time::TimeQuery standing{&counter, 3, 0, 50, 0};
    EXPECT_EQ(2000, standing.execute()) << "a zero span since a base is no failure";
    comm::time::TimeQuery backwards{&counter, 3, 0, 60, 0};
    // The value is the counter reading minus the fourth argument: 50 - 60 = -10, a backward span,
    // fails, while 50 - 40 succeeds on the first attempt.
    EXPECT_EQ(2013, backwards.execute());
    EXPECT_EQ(-10, backwards.value);
    comm::time::TimeQuery forwards{&counter, 3, 0, 40, 0};
    EXPECT_EQ(2000, forwards.execute());
    EXPECT_EQ(1, forwards.attempts);
}

TEST(PlatformTime, ThreadProviderBeforeProcessProviderBeforeSystemClock)
{
    auto threadTime = std::make_shared<ScriptedTimeProvider>();
    auto processTime = std::make_shared<ScriptedTimeProvider>();
    processTime->system->reading = kWallClock + 7 * kSecond;
    // The aliasing constructor shares ownership of the whole scripted bundle while pointing at its
    // provider.
    const std::shared_ptr<comm::time::ITimeProvider> threadProvider(threadTime, &threadTime->provider);
    const std::shared_ptr<comm::time::ITimeProvider> processProvider(processTime, &processTime->provider);

    const int64 before = static_cast<int64>(QvTime::getEpochMicroseconds());
    EXPECT_GE(comm::time::nowMicroseconds(), before) << "the system clock without providers";

    // A process provider overrides the system clock, and a thread provider installed next
    // overrides the process one.
    const auto previousProcess = comm::time::exchangeProcessTimeProvider(processProvider);
    EXPECT_EQ(kWallClock + 7 * kSecond, comm::time::nowMicroseconds());
    const auto previousThread = comm::time::exchangeThreadTimeProvider(threadProvider);
    threadTime->system->reading = kWallClock + 1500;
    EXPECT_EQ(kWallClock + 1500, comm::time::nowMicroseconds());
    // 1500 µs past kWallClock is 1.5 ms past a whole millisecond and rounds up to +2 ms, but it is
    // far from a half second, so nowSeconds gives the whole second.
    EXPECT_EQ(kWallClock / 1000 + 2, comm::time::nowMilliseconds());
    EXPECT_EQ(kWallClock / kSecond, comm::time::nowSeconds());

    // Each exchange returns the provider it replaces, so the previous ones are restored in reverse
    // order.
    EXPECT_EQ(threadProvider, comm::time::exchangeThreadTimeProvider(previousThread));
    EXPECT_EQ(processProvider, comm::time::exchangeProcessTimeProvider(previousProcess));
}

TEST(PlatformTime, StopwatchOverTheCounter)
{
    // The timer derives from the scripted counter, so its reading field drives it.
    comm::time::PerformanceTimer<ScriptedCounter> stopwatch(false);
    EXPECT_EQ(0, stopwatch.elapsedSinceStart());
    stopwatch.reading = 5000;
    // At a reading of 5000, restart returns 5000 and times from there, so 7500 gives 2500.
    EXPECT_EQ(5000, stopwatch.restart());
    stopwatch.reading = 7500;
    EXPECT_EQ(2500, stopwatch.elapsedSinceStart());
    stopwatch.reading = 4000;
    // A reading behind the start gives 0, not a negative span, and after stop elapsed stays 0.
    EXPECT_EQ(0, stopwatch.elapsedSinceStart());
    stopwatch.stop();
    stopwatch.reading = 9000;
    EXPECT_EQ(0, stopwatch.elapsedSinceStart());

    std::shared_ptr<comm::time::TimeProvider> real;
    // newTimeProvider builds a provider over real sources; its readings must not go backwards.
    ASSERT_EQ(2000, comm::time::newTimeProvider(real).getCode());
    const int64 first = real->now();
    EXPECT_GE(real->now(), first);
}

} // namespace
