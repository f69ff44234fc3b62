#pragma once
// Where the test library gets its scheduler thread: the socket library's
// process-wide scheduler container (systemSchedulerDrivers), or, in tests, a
// container of their own whose drivers run on the test's clock.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {
class ISchedulerTask;
}

class IWizSchedulerDrivers
{
public:
    virtual ~IWizSchedulerDrivers() = default;

    // Counts a user of the container (made on the first).
    virtual void acquire() = 0;
    virtual void release() = 0;
    virtual QvResult createScheduler(const QvChar* name, uint32 loopTimeoutMs, int32& id) = 0;
    virtual QvResult destroyScheduler(int32 id) = 0;
    virtual QvResult injectTask(int32 id, std::shared_ptr<sockets::jscheduler::ISchedulerTask> task,
                                bool runAtStop) = 0;
};

// The drivers of JSchedulerInterface.
std::shared_ptr<IWizSchedulerDrivers> systemSchedulerDrivers();
