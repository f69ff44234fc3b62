#pragma once
// Makes (unstarted) threads for work items.

#include <memory>

#include "comm/thread/IRunnable.h"
#include "comm/thread/IThread.h"
#include "comm/thread/IThreadContext.h"

namespace comm::thread {

class IThreadFactory
{
public:
    virtual ~IThreadFactory() = default;
    // 2002 without a context.
    virtual int32 createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                               std::shared_ptr<IThread>& out) = 0;
    // The thread is named after the factory.
    virtual int32 createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThread>& out) = 0;
};

} // namespace comm::thread
