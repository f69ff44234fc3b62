#pragma once
// The flat functions through which the wizard's test library makes named
// scheduler threads, hands them tasks and destroys them. init and release count
// users of one process-wide JSchedulerContainer: the first init makes it, the
// release that balances the last init lets it go (it is destroyed, stopping every
// driver, when its last reference goes). The other functions work between an init
// and its release; outside that they answer eNotInitialized (2007).

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/ISchedulerTask.h"

namespace sockets::jscheduler {

class JSchedulerContainer;

class JSchedulerInterface
{
public:
    JSchedulerInterface() = delete;

    static void init();
    // A release without a matching init does nothing.
    static void release();

    // JSchedulerContainer::createScheduler.
    static QvResult createScheduler(const QvChar* name, uint32 loopTimeoutMs, int32& id);
    // JSchedulerContainer::destroyScheduler: returns once the driver thread ended.
    static QvResult destroyScheduler(int32 id);
    // The id's JSchedulerDriver::injectTask: eNoError; its eBadState when the
    // driver is stopping; eNotFound (2008) "Invalid scheduler ID" for an unknown id.
    static QvResult injectTask(int32 id, std::shared_ptr<ISchedulerTask> task, bool runAtStop);

private:
    static std::shared_ptr<JSchedulerContainer> _getContainer();
};

} // namespace sockets::jscheduler
