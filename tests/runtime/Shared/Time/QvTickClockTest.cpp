#include "runtime/Shared/Time/QvTickClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace qv_tick_clock_test {
namespace {

std::weak_ptr<QvTickClock> systemClockSeen;

// Registered before the clock is first asked for, so it runs after the statics
// made from then on are destroyed.
void exitWithTheClocksState()
{
    std::_Exit(systemClockSeen.expired() ? 1 : 0);
}

} // namespace

// Threads that end unjoined (a pool's stopper, a worker whose task let its
// owner go last) may still read the clock while the process's statics go.
TEST(QvTickClockTest, TheSystemClockOutlivesTheStaticsOfAnExitingProcess)
{
    // A fresh process, in which nothing has asked for the clock yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(exitWithTheClocksState);
            systemClockSeen = QvTickClock::system();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(QvTickClock::system(), nullptr);
}

} // namespace qv_tick_clock_test
