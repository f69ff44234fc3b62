#include "platform/sync/Wait.h"

#include "platform/sync/ThreadRecord.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace platform::sync {

// Runs one wait. The distinct objects are locked together, always in address
// order, so that concurrent waits over overlapping sets cannot deadlock and a
// wait for all sees one consistent state of all its objects.
//
// Objects poke their registered waiters under their state lock, and the
// waiter is armed while all its objects are locked, so a change between the
// last look and going to sleep always wakes the wait.
class WaitOperation
{
public:
    // Settles a wait on one object without blocking when it can, which is
    // how most waits on a mutex or an event end. False: run the full wait.
    static bool tryAtOnce(KernelObject& object, uint32_t threadId, uint32_t milliseconds, WaitResult& result)
    {
        if (object.weak_from_this().expired()) {
            result = {kWaitFailed, kErrorInvalidHandle};
            return true;
        }
        std::lock_guard guard(object._stateLock);
        if (object._isSignalledFor(threadId)) {
            result = {object._acquireFor(threadId) ? kWaitAbandoned0 : kWaitObject0, kErrorSuccess};
            return true;
        }
        if (milliseconds != 0) return false;
        result = {kWaitTimeout, kErrorSuccess};
        return true;
    }

    WaitOperation(std::span<KernelObject* const> objects, bool waitAll) : _objects(objects), _waitAll(waitAll) {}

    WaitOperation(const WaitOperation&) = delete;
    WaitOperation& operator=(const WaitOperation&) = delete;

    ~WaitOperation()
    {
        if (!_registered) return;
        for (size_t i = 0; i < _distinctCount; ++i) {
            std::lock_guard guard(_distinct[i]->_stateLock);
            std::erase(_distinct[i]->_waiters, _waiter);
        }
    }

    WaitResult run(uint32_t milliseconds)
    {
        if (_objects.empty() || _objects.size() > kMaximumWaitObjects) return {kWaitFailed, kErrorInvalidParameter};
        if (const uint32_t error = _pinDistinctObjects(); error != kErrorSuccess) return {kWaitFailed, error};

        ThreadRecord& self = ThreadRecord::current();
        const uint32_t threadId = self.id();
        _waiter = &self.waiter();

        using Clock = Waiter::Clock;
        Clock::time_point deadline{};
        const bool bounded = milliseconds != kInfinite;
        if (bounded) deadline = Clock::now() + std::chrono::milliseconds(milliseconds);

        for (;;) {
            _lockAll();
            uint32_t code;
            if (_tryAcquire(threadId, code)) {
                _unlockAll();
                return {code, kErrorSuccess};
            }
            if (bounded && (milliseconds == 0 || Clock::now() >= deadline)) {
                _unlockAll();
                return {kWaitTimeout, kErrorSuccess};
            }
            _waiter->arm();
            if (!_registered) {
                for (size_t i = 0; i < _distinctCount; ++i) _distinct[i]->_waiters.push_back(_waiter);
                _registered = true;
            }
            _unlockAll();
            _waiter->sleep(bounded ? &deadline : nullptr);
        }
    }

private:
    // Keeps every object alive for the wait and lists each one once, in address order.
    uint32_t _pinDistinctObjects()
    {
        for (size_t i = 0; i < _objects.size(); ++i) {
            if (_objects[i] == nullptr) return kErrorInvalidHandle;
            _distinct[i] = _objects[i]->weak_from_this().lock();
            if (!_distinct[i]) return kErrorInvalidHandle;
        }
        auto begin = _distinct.begin();
        auto end = begin + static_cast<std::ptrdiff_t>(_objects.size());
        std::sort(begin, end, [](const auto& a, const auto& b) { return a.get() < b.get(); });
        auto last = std::unique(begin, end, [](const auto& a, const auto& b) { return a.get() == b.get(); });
        _distinctCount = static_cast<size_t>(last - begin);
        for (auto extra = last; extra != end; ++extra) extra->reset();
        if (_waitAll && _distinctCount != _objects.size()) return kErrorInvalidParameter;
        return kErrorSuccess;
    }

    void _lockAll()
    {
        for (size_t i = 0; i < _distinctCount; ++i) _distinct[i]->_stateLock.lock();
    }

    void _unlockAll()
    {
        for (size_t i = _distinctCount; i > 0; --i) _distinct[i - 1]->_stateLock.unlock();
    }

    // With every object locked: acquires what the wait asks for, if it can.
    bool _tryAcquire(uint32_t threadId, uint32_t& code)
    {
        if (!_waitAll) {
            for (size_t i = 0; i < _objects.size(); ++i) {
                if (!_objects[i]->_isSignalledFor(threadId)) continue;
                const bool abandoned = _objects[i]->_acquireFor(threadId);
                code = static_cast<uint32_t>(i) + (abandoned ? kWaitAbandoned0 : kWaitObject0);
                return true;
            }
            return false;
        }
        for (KernelObject* object : _objects) {
            if (!object->_isSignalledFor(threadId)) return false;
        }
        code = kWaitObject0;
        bool abandoned = false;
        for (size_t i = 0; i < _objects.size(); ++i) {
            if (_objects[i]->_acquireFor(threadId) && !abandoned) {
                abandoned = true;
                code = kWaitAbandoned0 + static_cast<uint32_t>(i);
            }
        }
        return true;
    }

    std::span<KernelObject* const> _objects;
    const bool _waitAll;
    std::array<std::shared_ptr<KernelObject>, kMaximumWaitObjects> _distinct;
    size_t _distinctCount = 0;
    Waiter* _waiter = nullptr;
    bool _registered = false;
};

WaitResult waitForSingleObject(KernelObject& object, uint32_t milliseconds)
{
    WaitResult result;
    if (WaitOperation::tryAtOnce(object, ThreadRecord::current().id(), milliseconds, result)) return result;
    KernelObject* const objects[] = {&object};
    return WaitOperation(objects, false).run(milliseconds);
}

WaitResult waitForMultipleObjects(std::span<KernelObject* const> objects, bool waitAll, uint32_t milliseconds)
{
    return WaitOperation(objects, waitAll).run(milliseconds);
}

} // namespace platform::sync
