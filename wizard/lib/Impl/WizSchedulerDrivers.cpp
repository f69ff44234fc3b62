/*
 * Implements the scheduler drivers by forwarding each call to the socket library's static
 * JSchedulerInterface. acquire maps to init and release to release, and creating, destroying and
 * injecting tasks go to their namesakes. systemSchedulerDrivers makes a new forwarding object on
 * each call, and all of them use the same static interface.
 */
#include "wizard/lib/Impl/WizSchedulerDrivers.h"

#include "sockets/JScheduler/JSchedulerInterface.h"

namespace {

using sockets::jscheduler::JSchedulerInterface;

class SystemSchedulerDrivers final : public IWizSchedulerDrivers
{
public:
    void acquire() override { JSchedulerInterface::init(); }
    void release() override { JSchedulerInterface::release(); }
    QvResult createScheduler(const QvChar* name, uint32 loopTimeoutMs, int32& id) override
    {
        return JSchedulerInterface::createScheduler(name, loopTimeoutMs, id);
    }
    QvResult destroyScheduler(int32 id) override { return JSchedulerInterface::destroyScheduler(id); }
    QvResult injectTask(int32 id, std::shared_ptr<sockets::jscheduler::ISchedulerTask> task, bool runAtStop) override
    {
        return JSchedulerInterface::injectTask(id, std::move(task), runAtStop);
    }
};

} // namespace

std::shared_ptr<IWizSchedulerDrivers> systemSchedulerDrivers()
{
    return std::make_shared<SystemSchedulerDrivers>();
}
