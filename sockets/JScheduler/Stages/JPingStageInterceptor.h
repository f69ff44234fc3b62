#pragma once
// Measures how long the wrapped stage takes from its start to its success and
// tells the ping-time listener; every report passes on to its own host.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Connect/IPingTimeListener.h"
#include "sockets/JScheduler/ISchedulerClock.h"
#include "sockets/JScheduler/Stages/JStageInterceptorBase.h"

namespace sockets::jinet {

class JPingStageInterceptor final : public jscheduler::JStageInterceptorBase
{
public:
    // Plain listener pointer (may be null): its owner outlives the run. The clock
    // gives "now" (null: the system clock).
    explicit JPingStageInterceptor(IPingTimeListener* listener,
                                   std::shared_ptr<jscheduler::ISchedulerClock> clock = nullptr);

    // Takes the time at start too, so a stage that reports no progress is
    // measured from its start.
    void start(jscheduler::IScheduler& scheduler) override;
    // Passes the progress on, then takes the start time.
    void stageProgress() override;
    // Tells the listener the time since the start, then passes the success on.
    void stageComplete() override;

private:
    IPingTimeListener* _listener;
    std::shared_ptr<jscheduler::ISchedulerClock> _clock;
    uint64 _startTime = 0;
};

} // namespace sockets::jinet
