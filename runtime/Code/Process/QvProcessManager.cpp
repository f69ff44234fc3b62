/*
 * Keeps the single process-manager instance behind a function-local mutex and shared pointer; init
 * creates it as a QvWinNtProcessManager and is registered with the runtime initialisers at
 * start-up. init registers shutdownProcessManager only after a successful creation. Shutdown swaps
 * the pointer out under the lock, so getInstance then answers empty, while holders of earlier
 * copies keep the object alive.
 */
#include "runtime/Code/Process/QvProcessManager.h"

#include <mutex>
#include <new>

#include "runtime/Code/Process/QvWinNtProcessManager.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Init/QvRuntimeInit.h"

namespace {

// Function-local statics are built on first use, so they do not depend on the order in which the
// statics of different files are initialised.
std::mutex& instanceLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<QvProcessManager>& theInstance()
{
    static std::shared_ptr<QvProcessManager> instance;
    return instance;
}

// Releases the instance at runtime shutdown; users holding a pointer keep it
// until they let go.
QvResult shutdownProcessManager()
{
    // The pointer is moved out under the lock but dropped after the lock is released, so the
    // manager's destructor never runs while the lock is held.
    std::shared_ptr<QvProcessManager> released;
    {
        std::lock_guard guard(instanceLock());
        released.swap(theInstance());
    }
    // A second shutdown, or one without a successful init, finds nothing and answers
    // eNotInitialized.
    if (!released) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

// Made by the runtime initialisers at start-up.
[[maybe_unused]] const int32 gRegistered =
    QvRuntimeInit::registerInitializer(QvProcessManager::kInitializerOrder, &QvProcessManager::init);

} // namespace

QvResult QvProcessManager::init()
{
    {
        std::lock_guard guard(instanceLock());
        if (theInstance()) {
            QvDebug::logMessage(0, nullptr, nullptr, u"%s: already initialized", u"QvProcessManager::init()");
            return QvResult(QvError::eNoError);
        }
        try {
            theInstance() = std::make_shared<QvWinNtProcessManager>();
        } catch (const std::bad_alloc&) {
            return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        }
    }
    // Registered outside the lock and only after a first successful creation; the early return
    // above keeps a second init from registering it twice.
    QvRuntimeInit::registerShutdown(&shutdownProcessManager);
    return QvResult(QvError::eNoError);
}

std::shared_ptr<QvProcessManager> QvProcessManager::getInstance()
{
    std::lock_guard guard(instanceLock());
    return theInstance();
}
