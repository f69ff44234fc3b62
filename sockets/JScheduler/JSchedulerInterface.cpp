/*
 * Keeps one process-wide JSchedulerContainer behind a lock, together with a count of init calls
 * not yet released. Each call copies the container's shared pointer under the lock and then works
 * on that copy outside the lock. A release that drops the count to zero while a call is in
 * progress therefore only destroys the container once that call lets go of its copy.
 */
#include "sockets/JScheduler/JSchedulerInterface.h"

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JScheduler/JSchedulerContainer.h"

namespace sockets::jscheduler {

namespace {

struct InterfaceState
{
    QvCriticalSection lock;
    std::shared_ptr<JSchedulerContainer> container;   // guarded by lock
    int32 users = 0;                                  // guarded by lock
};

InterfaceState& state()
{
    // Built on first use with no container, so calls made before any init find nothing and answer
    // eNotInitialized.
    static InterfaceState instance;
    return instance;
}

QvResult notInitialized(const char* file, int32 line, const char* function)
{
    return QvResult::makeError(QvError::eNotInitialized, u"Scheduler interface not initialized", file, line,
                               function);
}

} // namespace

void JSchedulerInterface::init()
{
    InterfaceState& global = state();
    QvCriticalSectionLock lock(global.lock);
    if (!global.container) global.container = std::make_shared<JSchedulerContainer>();
    // Every init is counted, including those after the first, so two inits need two releases
    // before the container goes.
    ++global.users;
}

void JSchedulerInterface::release()
{
    InterfaceState& global = state();
    std::shared_ptr<JSchedulerContainer> released;
    {
        QvCriticalSectionLock lock(global.lock);
        // Keeps the count from going below zero on an unbalanced release.
        if (global.users <= 0) return;
        if (--global.users == 0) released = std::move(global.container);
    }
    // Destroyed here, outside the lock, unless a call in progress still holds it.
    released.reset();
}

QvResult JSchedulerInterface::createScheduler(const QvChar* name, uint32 loopTimeoutMs, int32& id)
{
    const std::shared_ptr<JSchedulerContainer> container = _getContainer();
    if (!container) return notInitialized(QV_LOCATION);
    return container->createScheduler(name, loopTimeoutMs, id);
}

QvResult JSchedulerInterface::destroyScheduler(int32 id)
{
    const std::shared_ptr<JSchedulerContainer> container = _getContainer();
    if (!container) return notInitialized(QV_LOCATION);
    return container->destroyScheduler(id);
}

QvResult JSchedulerInterface::injectTask(int32 id, std::shared_ptr<ISchedulerTask> task, bool runAtStop)
{
    const std::shared_ptr<JSchedulerContainer> container = _getContainer();
    if (!container) return notInitialized(QV_LOCATION);
    std::shared_ptr<JSchedulerDriver> driver;
    // The driver is held through the inject that follows, so a concurrent destroy cannot free it
    // while that inject runs.
    if (!container->findScheduler(id, driver)) {
        return QvResult::makeError(QvError::eNotFound, u"Invalid scheduler ID", QV_LOCATION);
    }
    const QvResult injected = driver->injectTask(std::move(task), runAtStop);
    if (injected.failed()) return QvResult::errorReturned(injected, QV_LOCATION);
    return injected;
}

std::shared_ptr<JSchedulerContainer> JSchedulerInterface::_getContainer()
{
    InterfaceState& global = state();
    QvCriticalSectionLock lock(global.lock);
    // Copied under the lock; null between the last release and the next init.
    return global.container;
}

} // namespace sockets::jscheduler
