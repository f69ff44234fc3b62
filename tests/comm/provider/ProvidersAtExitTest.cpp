// The providers a program without GoogleTest's environment opens once
// (qvtest::openCommProvidersOnce) shut down from an exit handler, after the
// main thread's thread-local state is gone (its log name, its repeat filter's
// state). What they log then (the time provider's lock rate) still reaches the
// log, and the process ends cleanly.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "comm/time/provider/TimeProviderFactory.h"
#include "platform/time/Clocks.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/StderrLogForwarder.h"
#include "tests/support/comm/CommTestEnvironment.h"

namespace {

// The monotonic clock in milliseconds, as the tick count reads it.
std::uint32_t monotonicMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TEST(ProvidersAtExitDeathTest, TheTimeProvidersLockRateIsLoggedFromTheExitHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Kept to the end: the exit handler logs through it, at the debug level.
            QvDebug::exchangeLogForwarder(std::make_shared<qvtest::StderrLogForwarder>());
            QvDebug::enableDebugLevel(true);
            qvtest::openCommProvidersOnce();
            std::shared_ptr<comm::time::TimeProvider> provider;
            if (comm::time::TimeProviderFactory::currentProvider(provider) != 2000) std::_Exit(2);
            // Readings of the monotonic clock take no lock; a resync does.
            for (int read = 0; read < 100000; ++read) provider->resync();
            provider.reset();
            // A minute later by the tick count: the lock's rate is logged when it goes.
            platform::time::setTickSourceForTesting([] { return monotonicMilliseconds() + 60000; });
            // The main thread has a log name, as the wizard's has, and its repeat state
            // holds a record when its thread-local state goes.
            QvDebug::setThreadLogName(u"Exiting");
            for (int repeat = 0; repeat < 3; ++repeat) {
                QvDebug::logMessage(0, nullptr, nullptr, u"Leaving through exit");
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "Mutex \"TimeProvider::Lock\" had [0-9]+ locks in [0-9]+ seconds");
}

} // namespace
