#include "tests/support/sockets/SchedulerLoopThread.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace sockets::jscheduler::test {
namespace scheduler_loop_thread_test {
namespace {

// A job held up past the report time is reported, and the wait still ends only once
// the job ran, so the test never frees what the job uses while it runs.
TEST(SchedulerLoopThreadTest, ASlowJobIsReportedAndWaitedFor)
{
    SchedulerLoopThread loop(u"SlowJobLoop");
    auto finished = std::make_unique<std::atomic<bool>>(false);
    std::thread::id ranOn;
    EXPECT_NONFATAL_FAILURE(
        ranOn = loop.runOnLoop(
            [&](IScheduler&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                *finished = true;
            },
            std::chrono::milliseconds(20)),
        "the loop did not run the job within 20 ms");
    EXPECT_TRUE(*finished);
    EXPECT_EQ(loop.thread, ranOn);
    finished.reset();

    // A job done in time reports nothing.
    bool quick = false;
    loop.runOnLoop([&](IScheduler&) { quick = true; }, std::chrono::seconds(10));
    EXPECT_TRUE(quick);
}

} // namespace
} // namespace scheduler_loop_thread_test
} // namespace sockets::jscheduler::test
