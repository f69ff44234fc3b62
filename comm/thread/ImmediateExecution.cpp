/*
 * Runs each work item synchronously on the caller's thread through one lazily built shared
 * instance.
 */
#include "comm/thread/ImmediateExecution.h"

namespace comm::thread {

const std::shared_ptr<ImmediateExecution>& ImmediateExecution::instance()
{
    static const std::shared_ptr<ImmediateExecution> executor = std::make_shared<ImmediateExecution>();
    return executor;
}

int32 ImmediateExecution::execute(std::shared_ptr<IRunnable> work)
{
    if (!work)
        return 2002;
    // The item's own result code is discarded.
    work->run();
    return 2000;
}

} // namespace comm::thread
