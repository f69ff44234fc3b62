/*
 * Wraps the runtime mutex and condition and records the owning thread's id, so that wait can
 * refuse a caller that does not hold the mutex.
 */
#include "comm/thread/QvConditionalLock.h"

namespace comm::thread {

namespace {

int32 toCode(const QvResult& result)
{
    // Every successful runtime result becomes 2000, so no other success code reaches callers.
    return result.succeeded() ? 2000 : result.getCode();
}

} // namespace

int32 QvConditionalLock::lock()
{
    const int32 code = toCode(_mutex.lock());
    if (code == 2000)
        _owner.store(std::this_thread::get_id());
    return code;
}

int32 QvConditionalLock::unlock()
{
    _owner.store(std::thread::id());
    return toCode(_mutex.unlock());
}

int32 QvConditionalLock::notify()
{
    return toCode(_condition.signal());
}

int32 QvConditionalLock::wait(int32 timeoutMs)
{
    if (_owner.load() != std::this_thread::get_id())
        return 2022;
    // The owner is cleared while the wait releases the mutex, because another thread may lock it
    // meanwhile. It is set back once the mutex is reacquired.
    _owner.store(std::thread::id());
    const uint32 ms = timeoutMs < 0 ? QvSync::kInfinite : static_cast<uint32>(timeoutMs);
    const int32 code = toCode(_condition.waitWithMutex(_mutex, ms));
    _owner.store(std::this_thread::get_id());
    return code;
}

} // namespace comm::thread
