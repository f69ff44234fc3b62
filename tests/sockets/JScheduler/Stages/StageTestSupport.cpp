/*
 * Implements the hand-driven test stage. start and cancel record what happened. Each report goes
 * to the host only while the stage is not cancelled; otherwise it is dropped and counted.
 */
#include "tests/sockets/JScheduler/Stages/StageTestSupport.h"

namespace sockets::jscheduler::test {

void ManualStage::start(IScheduler& runOn)
{
    ++starts;
    scheduler = &runOn;
    // Clearing the flag lets a stage cancelled in an earlier run report again once it is
    // restarted.
    _cancelled = false;
    if (onStart) onStart(*this);
}

void ManualStage::cancel()
{
    ++cancels;
    _cancelled = true;
}

void ManualStage::complete()
{
    if (_mayReport()) reportComplete();
}

void ManualStage::fail(const QvResult& result)
{
    if (_mayReport()) reportFailure(result);
}

void ManualStage::timeOut()
{
    if (_mayReport()) reportTimeout();
}

void ManualStage::progress()
{
    if (_mayReport()) reportProgress();
}

bool ManualStage::_mayReport()
{
    if (_cancelled) ++suppressedReports;
    return !_cancelled;
}

} // namespace sockets::jscheduler::test
