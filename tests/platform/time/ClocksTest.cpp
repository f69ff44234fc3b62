/*
 * Checks the clock functions against the Linux clocks and their test hooks: tickCount is
 * CLOCK_MONOTONIC in milliseconds, systemTimeAsFileTime counts 100 ns units from the file-time
 * epoch, and the performance counter runs at 1 GHz. Each clock can be replaced by a source and
 * returns to the real one when the source is removed.
 */
#include "platform/time/Clocks.h"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>

namespace platform::time {
namespace {

class ClocksTest : public ::testing::Test
{
protected:
    // Sources are global, so all three are cleared after every test, whatever it set, to keep them
    // out of later tests.
    void TearDown() override
    {
        setTickSourceForTesting(nullptr);
        setSystemTimeSourceForTesting(nullptr);
        setPerformanceCounterSourceForTesting(nullptr, 0);
    }
};

TEST_F(ClocksTest, RealClocksFollowTheLinuxClocks)
{
    timespec monotonic{};
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    // Cut to 32 bits like the tick count, so the unsigned difference below stays small across a
    // wrap.
    const auto before = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(monotonic.tv_sec) * 1000 + static_cast<std::uint64_t>(monotonic.tv_nsec) / 1000000);
    const std::uint32_t tick = tickCount();
    // Unsigned subtraction: a tick up to 60 s after before passes, while a tick behind before
    // wraps to a huge value and fails.
    EXPECT_LE(tick - before, 60000u) << "the tick count is CLOCK_MONOTONIC in milliseconds";

    const std::uint64_t fileTime = systemTimeAsFileTime();
    const time_t now = ::time(nullptr);
    // Dividing by 10,000,000 turns 100 ns units since the Unix epoch into seconds, comparable with
    // time().
    const auto seconds = static_cast<std::int64_t>((fileTime - kFileTimeOfUnixEpoch) / 10000000);
    EXPECT_LE(std::llabs(seconds - static_cast<std::int64_t>(now)), 60);

    std::int64_t frequency = 0;
    std::int64_t first = 0;
    std::int64_t second = 0;
    ASSERT_TRUE(queryPerformanceFrequency(frequency));
    EXPECT_EQ(frequency, 1000000000);
    ASSERT_TRUE(queryPerformanceCounter(first));
    ASSERT_TRUE(queryRealPerformanceCounter(second));
    EXPECT_LE(first, second) << "the real counter is the performance counter";
    ASSERT_TRUE(queryPerformanceCounter(first));
    // The reads first, second, first bracket one another, showing the real counter and the plain
    // counter follow one clock.
    EXPECT_LE(second, first);
}

TEST_F(ClocksTest, SourcesReplaceTheClocksUntilRemoved)
{
    setTickSourceForTesting([] { return 0xFFFFFFF0u; });
    setSystemTimeSourceForTesting([] { return kFileTimeOfUnixEpoch; });
    setPerformanceCounterSourceForTesting([](std::int64_t& counter) {
        counter = 12345;
        return true;
    }, 1000);
    EXPECT_EQ(tickCount(), 0xFFFFFFF0u);
    EXPECT_EQ(systemTimeAsFileTime(), kFileTimeOfUnixEpoch);
    std::int64_t value = 0;
    EXPECT_TRUE(queryPerformanceCounter(value));
    EXPECT_EQ(value, 12345);
    EXPECT_TRUE(queryPerformanceFrequency(value));
    EXPECT_EQ(value, 1000);
    value = 0;
    // Once replaced, the real counter reports failure and leaves its output untouched.
    EXPECT_FALSE(queryRealPerformanceCounter(value)) << "a replaced counter is not the real one";
    EXPECT_EQ(value, 0);

    setPerformanceCounterSourceForTesting([](std::int64_t&) { return false; }, 0);
    // A source that fails, given frequency 0, makes both the counter and the frequency queries
    // fail.
    EXPECT_FALSE(queryPerformanceCounter(value));
    EXPECT_FALSE(queryPerformanceFrequency(value));

    setSystemTimeSourceForTesting(nullptr);
    EXPECT_GT(systemTimeAsFileTime(), kFileTimeOfUnixEpoch);
    setPerformanceCounterSourceForTesting(nullptr, 0);
    EXPECT_TRUE(queryRealPerformanceCounter(value));
    EXPECT_TRUE(queryPerformanceFrequency(value));
    EXPECT_EQ(value, 1000000000);
}

} // namespace
} // namespace platform::time
