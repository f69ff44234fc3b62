#pragma once
// A startable executor that also runs single iterations and reports their result.

#include <memory>

#include "comm/thread/IExecutor.h"
#include "comm/thread/IJoinable.h"

namespace comm::thread {

class IIterationExecutor : public IExecutor, public IJoinable
{
public:
    // An unstarted executable iteration: its join answers the iteration's result.
    virtual int32 createIteration(std::shared_ptr<IRunnable> iteration, std::shared_ptr<IJoinable>& out) = 0;
};

} // namespace comm::thread
