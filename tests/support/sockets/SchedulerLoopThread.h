#pragma once
// A scheduler loop on its own driver thread for tests of work that answers on a
// scheduler: jobs run on the loop while the test thread waits for them.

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

    // Runs the job on the loop and waits for it (10 s at most, so a fault fails
    // instead of hanging); answers the loop's thread.
    std::thread::id runOnLoop(std::function<void(IScheduler&)> job);

    std::thread::id thread;

private:
    JSchedulerDriver _driver;
};

} // namespace sockets::jscheduler::test
