#pragma once
// The owner of a JParallelDirector, told on the scheduler thread how the run goes.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

class IParallelDirectorListener
{
public:
    // onFinished flags.
    static constexpr int32 kAllFinished = 0;
    static constexpr int32 kRunEnded = 1;

    virtual ~IParallelDirectorListener() = default;
    // kAllFinished: every task finished; kRunEnded: a task ended the run (endRun).
    virtual void onFinished(int32 flag) = 0;
    // The budget ran out: running tasks were cancelled, pending ones stay pending.
    virtual void onTimeout() = 0;
    // A task finished and the limit leaves room: the owner may submit more.
    virtual void onRoom() = 0;
};

} // namespace sockets::jscheduler
