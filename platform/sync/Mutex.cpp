/*
 * Recursive mutex whose owner id and depth live under the state lock. Each new acquisition
 * registers it with the owner's thread record, and an ending thread abandons it so the next new
 * owner is told once.
 */
#include "platform/sync/Mutex.h"

#include "platform/sync/ThreadRecord.h"

namespace platform::sync {

Created<Mutex> Mutex::create(std::u16string_view name)
{
    return NameTable::instance().createOrOpen<Mutex>(name, [] { return std::make_shared<Mutex>(); });
}

uint32_t Mutex::release()
{
    ThreadRecord& self = ThreadRecord::current();
    std::lock_guard guard(_stateLock);
    if (_owner != self.id()) return kErrorNotOwner;
    // Held twice: the first release leaves depth 1 and ownership; only the release that reaches 0
    // frees it.
    if (--_recursion > 0) return kErrorSuccess;
    _owner = 0;
    self.removeOwnedMutex(this);
    _wakeWaiters();
    return kErrorSuccess;
}

uint32_t Mutex::ownerThreadId() const
{
    std::lock_guard guard(_stateLock);
    return _owner;
}

bool Mutex::_isSignalledFor(uint32_t threadId) const
{
    return _owner == 0 || _owner == threadId;
}

bool Mutex::_acquireFor(uint32_t threadId)
{
    // Re-entry only deepens the hold and never reports abandonment.
    if (_owner == threadId) {
        ++_recursion;
        return false;
    }
    _owner = threadId;
    _recursion = 1;
    ThreadRecord::current().addOwnedMutex(std::static_pointer_cast<Mutex>(shared_from_this()));
    const bool abandoned = _abandoned;
    _abandoned = false;
    return abandoned;
}

void Mutex::_abandonBy(uint32_t threadId)
{
    std::lock_guard guard(_stateLock);
    if (_owner != threadId) return;
    _owner = 0;
    _recursion = 0;
    _abandoned = true;
    _wakeWaiters();
}

} // namespace platform::sync
