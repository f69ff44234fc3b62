/*
 * Owns the process-wide pool behind a mutex. init, registered as a runtime initializer, creates it
 * once, and get hands out shared references. shutdown detaches the pool and stops it, so holders
 * of a reference keep the object alive past shutdown.
 */
#include "runtime/Shared/Threads/QvGlobalThreadPool.h"

#include <mutex>
#include <new>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Init/QvRuntimeInit.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"

namespace {

constexpr uint32 kInitialWorkers = 1;
constexpr uint32 kMaximumWorkers = 10;
constexpr int32 kIdleSeconds = 1000;

// Function-local statics are built on first use, so the lock and the pool are ready whenever init,
// get or shutdown first runs, whatever the order of static initialization.
std::mutex& poolLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<QvDynamicThreadPool>& thePool()
{
    static std::shared_ptr<QvDynamicThreadPool> pool;
    return pool;
}

// Made by the runtime initialisers at start-up.
[[maybe_unused]] const int32 gRegistered = QvRuntimeInit::registerInitializer(QvGlobalThreadPool::kInitializerOrder,
                                                               &QvGlobalThreadPool::init);

} // namespace

QvResult QvGlobalThreadPool::init()
{
    {
        std::lock_guard guard(poolLock());
        if (thePool()) {
            QvDebug::logMessage(0, nullptr, nullptr, u"%s: already initialized", u"QvGlobalThreadPool::init()");
            return QvResult(QvError::eNoError);
        }
        try {
            thePool() = std::make_shared<QvDynamicThreadPool>(u"QvGlobalThreadPool", kInitialWorkers, kMaximumWorkers,
                                                              kIdleSeconds);
        } catch (const std::bad_alloc&) {
            return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        }
    }
    // Reached only by the call that created the pool, so shutdown is registered once.
    QvRuntimeInit::registerShutdown(&QvGlobalThreadPool::shutdown);
    return QvResult(QvError::eNoError);
}

QvResult QvGlobalThreadPool::shutdown()
{
    std::shared_ptr<QvDynamicThreadPool> pool;
    {
        std::lock_guard guard(poolLock());
        // Swapping under the lock makes get answer null at once; stopping outside the lock keeps
        // get from blocking while workers are joined.
        pool.swap(thePool());
    }
    if (!pool) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
    pool->stop();
    return QvResult(QvError::eNoError);
}

std::shared_ptr<QvDynamicThreadPool> QvGlobalThreadPool::get()
{
    std::lock_guard guard(poolLock());
    return thePool();
}
