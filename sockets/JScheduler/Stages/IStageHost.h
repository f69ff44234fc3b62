#pragma once
// What a running stage reports to: the director that runs it, or an interceptor
// that wraps it. Called on the scheduler thread.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

class IStageHost
{
public:
    virtual ~IStageHost() = default;

    virtual void stageProgress() = 0;
    virtual void stageComplete() = 0;
    virtual void stageFailed(const QvResult& result) = 0;
    virtual void stageTimedOut() = 0;
    // What is left of the plan's time budget: 0 when it has run out, -1 when it is
    // infinite, else milliseconds.
    virtual int32 getRemainingMs() = 0;
    // The 0-based position of the running stage (the count when none runs) and
    // the number of stages.
    virtual void getProgress(uint32& index, uint32& count) = 0;
};

} // namespace sockets::jscheduler
