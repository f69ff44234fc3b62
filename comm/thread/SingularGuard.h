#pragma once
// A guard over a shared lockable for one scope on one thread: its locked flag
// refuses a second lock or a stray unlock through the same guard, while other
// threads block in the lockable. Without a lockable every call succeeds and
// nothing is locked.

#include <memory>

#include "comm/thread/ILockable.h"

namespace comm::thread {

class SingularGuard
{
public:
    // Does not lock: locked only states what the caller already holds.
    explicit SingularGuard(std::shared_ptr<ILockable> lockable, bool locked = false);
    virtual ~SingularGuard() = default;
    SingularGuard(const SingularGuard&) = delete;
    SingularGuard& operator=(const SingularGuard&) = delete;

    // 2000 without a lockable; 2019 when already locked; the lockable's failure
    // (logged at level 2, flag unchanged); else locked, 2000.
    virtual int32 lock();
    // 2000 without a lockable; 2019 when not locked (nothing called); the
    // lockable's failure (logged at level 2, flag unchanged); else unlocked, 2000.
    virtual int32 unlock();
    virtual bool isLocked() const { return _locked; }

protected:
    std::shared_ptr<ILockable> _lockable;
    bool _locked;
};

// Locks when made; unlocks (when locked) and lets go of the lockable when it ends.
class ScopedSingularGuard : public SingularGuard
{
public:
    explicit ScopedSingularGuard(std::shared_ptr<ILockable> lockable);
    ~ScopedSingularGuard() override;
};

} // namespace comm::thread
