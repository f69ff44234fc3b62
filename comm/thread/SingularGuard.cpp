/*
 * Forwards lock and unlock to the shared lockable only when the guard's flag allows it. The flag
 * flips only after the lockable succeeds, so a failed call leaves the guard unchanged.
 */
#include "comm/thread/SingularGuard.h"

#include "comm/logging/Log.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::thread {

SingularGuard::SingularGuard(std::shared_ptr<ILockable> lockable, bool locked)
    : _lockable(std::move(lockable)), _locked(locked)
{
}

int32 SingularGuard::lock()
{
    if (!_lockable) return QvError::eNoError;
    if (_locked) return QvError::eBadStatus;
    const int32 code = _lockable->lock();
    if (qvFailed(code)) {
        logging::logResult(code, 2, u"SingularGuard::lock: failed to acquire lock");
        return code;
    }
    _locked = true;
    return QvError::eNoError;
}

int32 SingularGuard::unlock()
{
    if (!_lockable) return QvError::eNoError;
    if (!_locked) return QvError::eBadStatus;
    const int32 code = _lockable->unlock();
    if (qvFailed(code)) {
        logging::logResult(code, 2, u"SingularGuard::unlock: failed to release lock");
        return code;
    }
    _locked = false;
    return QvError::eNoError;
}

ScopedSingularGuard::ScopedSingularGuard(std::shared_ptr<ILockable> lockable)
    : SingularGuard(std::move(lockable))
{
    // The code is dropped here. A failed lock leaves _locked false, so the destructor does not
    // unlock.
    lock();
}

ScopedSingularGuard::~ScopedSingularGuard()
{
    if (_locked) unlock();
    _lockable.reset();
}

} // namespace comm::thread
