#pragma once
// A pool that runs work items.

#include <memory>

#include "comm/thread/IRunnable.h"

namespace comm::thread {

class IExecutor
{
public:
    virtual ~IExecutor() = default;
    virtual int32 execute(std::shared_ptr<IRunnable> work) = 0;
    virtual bool isRunning() = 0;
    virtual bool isStopped() = 0;
};

} // namespace comm::thread
