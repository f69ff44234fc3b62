#pragma once
// The ordered list of first-chance (vectored) exception handlers. Handlers are
// added and removed under a lock by ordinary code; the dispatcher walks the list
// inside a signal handler, so the walk takes no lock and allocates nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/crash/ExceptionRecord.h"

namespace platform::crash {

// Answers kExceptionContinueExecution to resume the thread, anything else to let
// the search go on (PVECTORED_EXCEPTION_HANDLER).
using VectoredExceptionHandler = int32_t (*)(ExceptionPointers* pointers);

class VectoredHandlerList
{
public:
    static constexpr size_t kCapacity = 16;

    constexpr VectoredHandlerList() = default;
    VectoredHandlerList(const VectoredHandlerList&) = delete;
    VectoredHandlerList& operator=(const VectoredHandlerList&) = delete;

    // Adds the handler first or last in the list. Answers a nonzero handle for
    // remove, or 0 when the handler is null or the list is full. The same handler
    // may be added more than once; each addition is called.
    uint64_t add(bool first, VectoredExceptionHandler handler);

    // Removes the addition that answered the handle; false when there is none.
    bool remove(uint64_t handle);

    // Calls the handlers in list order until one answers continue execution and
    // answers that, else kExceptionContinueSearch. A handler added or removed while
    // a dispatch runs on another thread may be called twice or missed by it.
    int32_t dispatch(ExceptionPointers* pointers) const;

private:
    struct Slot
    {
        std::atomic<VectoredExceptionHandler> handler{nullptr};
        std::atomic<uint64_t> handle{0};
    };

    void _copySlot(size_t to, size_t from);

    std::mutex _mutex;
    Slot _slots[kCapacity];
    std::atomic<size_t> _count{0};
    uint64_t _nextHandle = 1;
};

} // namespace platform::crash
