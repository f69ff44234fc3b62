/*
 * Implements a two-step entry: lock takes the shared recursive lock, then _acquire takes the
 * services' own lock through a SingularGuard and swaps the thread's services and time provider for
 * the warden's, saving the previous ones. unlock undoes these steps in reverse order. _locked and
 * _acquired record how far lock got, so unlock undoes only what was done. A thread-local counter
 * records how many wardens the calling thread is inside, for enteredOnThisThread.
 */
#include "comm/rpcapi/agent/ServicesWarden.h"

#include "comm/logging/Log.h"
#include "comm/schedule/service/SchedulingService.h"
#include "comm/thread/service/ThreadServices.h"
#include "comm/time/PlatformTime.h"

namespace comm::rpcapi::agent {

namespace service = comm::thread::service;
using comm::logging::logResult;

namespace {

// Wardens the calling thread holds: one thread may enter several endpoints.
thread_local int tEnteredWardens = 0;

} // namespace

bool ServicesWarden::enteredOnThisThread()
{
    return tEnteredWardens > 0;
}

ServicesWarden::ServicesWarden(std::shared_ptr<service::IThreadServices> services,
                               std::shared_ptr<comm::thread::ILockable> lock, int64 sessionId)
    : _services(std::move(services)), _lock(std::move(lock)), _tag(sessionId, u"ServicesWarden::")
{
}

ServicesWarden::~ServicesWarden() = default;

int32 ServicesWarden::_acquire()
{
    if (_acquired) return QvError::eInUse;
    if (!_services) return QvError::eBadState;
    // A fresh guard is made for each acquire and dropped on release or on failure.
    _servicesGuard = std::make_unique<comm::thread::SingularGuard>(_services->lockable());
    const int32 locked = _servicesGuard->lock();
    if (locked != QvError::eNoError) {
        _servicesGuard.reset();
        return locked;
    }
    // The thread's previous services are kept so _release can put them back; on a failed install
    // they are dropped and the thread keeps its own.
    _savedServices = service::getThreadServices();
    const int32 installed = service::setThreadServices(_services);
    if (installed != QvError::eNoError) {
        _servicesGuard->unlock();
        _servicesGuard.reset();
        _savedServices.reset();
        logResult(installed, 3, _tag, u"_acquire: failed to set the thread-specific services");
        return installed;
    }
    // The time provider is swapped only once the services are in place; this step has no failure
    // path.
    _savedTime = comm::time::exchangeThreadTimeProvider(_services->timeProvider());
    _acquired = true;
    // A thread inside two wardens counts 2, and enteredOnThisThread stays true until both have
    // unlocked.
    ++tEnteredWardens;
    return QvError::eNoError;
}

int32 ServicesWarden::lock()
{
    if (!_lock) return QvError::ePreconditionFailed;
    const int32 locked = _lock->lock();
    if (qvFailed(locked)) return locked;
    // The lock is recursive: the holder itself gets here again, and its hold stays.
    if (_acquired) {
        // Balances the recursive lock taken just above.
        _lock->unlock();
        return QvError::eInUse;
    }
    // Set before _acquire and cleared again if it fails, so unlock never releases a lock lock did
    // not keep.
    _locked = true;
    const int32 acquired = _acquire();
    if (acquired != QvError::eNoError) {
        _locked = false;
        _lock->unlock();
        logResult(acquired, 3, _tag, u"lock: failed to acquire the lock on thread-specific services");
        return acquired;
    }
    return QvError::eNoError;
}

int32 ServicesWarden::_release()
{
    if (!_acquired) return QvError::eNoError;
    if (!_services) return QvError::eBadState;
    // Undoes _acquire in reverse: counter, time provider, services, then the services' lock; the
    // first failure is the one returned.
    _acquired = false;
    --tEnteredWardens;
    comm::time::exchangeThreadTimeProvider(std::move(_savedTime));
    int32 code = service::setThreadServices(std::move(_savedServices));
    const int32 unlocked = _servicesGuard ? _servicesGuard->unlock() : QvError::eNoError;
    _servicesGuard.reset();
    if (code == QvError::eNoError) code = unlocked;
    return code;
}

int32 ServicesWarden::unlock()
{
    if (!_lock) return QvError::ePreconditionFailed;
    // An unlock without a lock leaves the shared lock untouched.
    if (!_locked) return QvError::eNoError;
    _locked = false;
    int32 code = _release();
    // The shared lock is released last, even when _release failed.
    const int32 unlocked = _lock->unlock();
    if (code == QvError::eNoError) code = unlocked;
    if (qvFailed(code)) logResult(code, 3, _tag, u"unlock: failed to release the services lock cleanly");
    return code;
}

void ServicesWarden::notify()
{
    if (!_lock || qvFailed(_lock->lock())) return;
    std::shared_ptr<comm::schedule::service::SchedulingService> scheduler;
    if (_services && comm::schedule::service::getScheduler(_services, scheduler) == QvError::eNoError)
        scheduler->notify();
    _lock->unlock();
}

void ServicesWarden::releaseServices()
{
    if (!_lock || qvFailed(_lock->lock())) return;
    // While a holder has the services installed they are kept; only an unheld warden drops them.
    if (!_acquired) _services.reset();
    _lock->unlock();
}

} // namespace comm::rpcapi::agent
