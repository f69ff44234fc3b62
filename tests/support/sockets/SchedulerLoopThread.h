#pragma once
// A scheduler loop on its own driver thread for tests of work that answers on a
// scheduler: jobs run on the loop while the test thread waits for them.

#include <chrono>
#include <functional>
#include <thread>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/JSchedulerDriver.h"

namespace sockets::jscheduler::test {

class SchedulerLoopThread
{
public:
    // Starts the driver (2 ms per loop turn) and notes its thread.
    explicit SchedulerLoopThread(const QvChar* name);
    SchedulerLoopThread(const SchedulerLoopThread&) = delete;
    SchedulerLoopThread& operator=(const SchedulerLoopThread&) = delete;

    // Runs the job on the loop and waits for it; answers the loop's thread. A job
    // not done after reportAfter is reported as a test failure, but the wait goes on
    // until it ran (the test's time-out ends a real hang): what the job uses stays
    // alive until then. Answers at once (and reports) when the job cannot be queued.
    std::thread::id runOnLoop(std::function<void(IScheduler&)> job,
                              std::chrono::milliseconds reportAfter = std::chrono::seconds(10));

    std::thread::id thread;

private:
    JSchedulerDriver _driver;
};

} // namespace sockets::jscheduler::test
