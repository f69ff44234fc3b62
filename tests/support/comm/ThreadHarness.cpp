/*
 * Builds the thread services, installs them on the calling thread, injects the test clock and
 * takes the scheduling service, in that order. Each step returns early on failure, leaving
 * _scheduler empty and ready() false. The destructor stops the scheduler and undoes the setup in
 * reverse.
 */
#include "tests/support/comm/ThreadHarness.h"

#include "tests/support/comm/AssembledServices.h"

namespace qvtest {

ThreadHarness::ThreadHarness(int64 startSeconds)
{
    AssembledServices assembled;
    const int32 made = assembleServices(assembled);
    _config = std::move(assembled.config);
    _stats = std::move(assembled.stats);
    _services = std::move(assembled.services);
    // The records are kept even when assembling failed, so the accessors still show what was
    // built.
    if (made != 2000) return;
    _scope = std::make_unique<comm::schedule::thread::ServicesScope>(_services);
    if (!_scope->bound()) return;
    // Seconds to microseconds: the default 1000000 s starts the clock at 10^12 µs.
    _clock = std::make_unique<ScheduleTestClock>(startSeconds * 1000000);
    std::shared_ptr<comm::schedule::service::SchedulingService> scheduler;
    if (comm::schedule::service::getScheduler(_services, scheduler) != 2000) return;
    _scheduler = std::move(scheduler);
}

ThreadHarness::~ThreadHarness()
{
    if (_scheduler) _scheduler->stop();
    _clock.reset();
    _scope.reset();
}

void ThreadHarness::runOnce()
{
    // A scheduler is only set after the clock, so _clock is non-null here.
    if (_scheduler) _scheduler->run(_clock->now());
}

void ThreadHarness::advanceMilliseconds(int64 milliseconds)
{
    if (!_clock) return;
    // Milliseconds to microseconds: advancing 250 ms adds 250000 to the clock.
    _clock->set(_clock->now() + milliseconds * 1000);
    runOnce();
}

} // namespace qvtest
