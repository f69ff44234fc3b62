#pragma once
// A named lockable over a runtime lock type (QvMutex: unowned, no kernel name).

#include "comm/thread/ILockable.h"
#include "runtime/Shared/Threads/QvMutex.h"

namespace comm::thread {

template <typename LockT>
class Lockable : public ILockable
{
public:
    explicit Lockable(const QvChar* name) : _lock(name) {}
    Lockable(const Lockable&) = delete;
    Lockable& operator=(const Lockable&) = delete;

    int32 lock() override { return _lock.lock().getCode(); }
    int32 unlock() override { return _lock.unlock().getCode(); }

private:
    LockT _lock;
};

} // namespace comm::thread
