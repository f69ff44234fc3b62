/*
 * Counting semaphore: the acquire hook takes one unit; release adds units under the state lock, up
 * to the maximum.
 */
#include "platform/sync/Semaphore.h"

namespace platform::sync {

Created<Semaphore> Semaphore::create(std::u16string_view name, int32_t initialCount, int32_t maximumCount)
{
    // Checked before the name table, even for an existing name.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        return {nullptr, kErrorInvalidParameter};
    }
    return NameTable::instance().createOrOpen<Semaphore>(
        name, [&] { return std::make_shared<Semaphore>(initialCount, maximumCount); });
}

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount) : _maximum(maximumCount), _count(initialCount) {}

uint32_t Semaphore::release(int32_t count, int32_t* previousCount)
{
    if (count <= 0) return kErrorInvalidParameter;
    std::lock_guard guard(_stateLock);
    // Written as a difference so the sum cannot overflow: maximum 5 and count 3 allow 2, and 3
    // fails with the count unchanged.
    if (count > _maximum - _count) return kErrorTooManyPosts;
    if (previousCount != nullptr) *previousCount = _count;
    _count += count;
    _wakeWaiters();
    return kErrorSuccess;
}

bool Semaphore::_isSignalledFor(uint32_t) const
{
    return _count > 0;
}

bool Semaphore::_acquireFor(uint32_t)
{
    --_count;
    return false;
}

} // namespace platform::sync
