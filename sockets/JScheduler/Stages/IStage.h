#pragma once
// One step of a connection plan, run on the scheduler thread. A started stage
// ends with exactly one of reportComplete, reportFailure or reportTimeout to its
// host (reportProgress may come before); a cancelled stage reports nothing more.

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jscheduler {

class IScheduler;
class IStageHost;

class IStage
{
public:
    virtual ~IStage() = default;

    // Begins the stage's work on the scheduler.
    virtual void start(IScheduler& scheduler) = 0;
    // Stops the work; the host hears nothing more from this run.
    virtual void cancel() = 0;
    virtual void reportProgress() = 0;
    virtual void reportComplete() = 0;
    virtual void reportFailure(const QvResult& result) = 0;
    virtual void reportTimeout() = 0;

    // Set by the director or interceptor that the stage is given to; the host
    // outlives the stage's run (plain pointer).
    virtual void setHost(IStageHost* host) = 0;
};

} // namespace sockets::jscheduler
