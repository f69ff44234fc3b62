/*
 * Keeps the handlers in a fixed array of atomic slots with an atomic count: add and remove shift
 * slots while holding the mutex, and dispatch reads the count with acquire and then each slot's
 * handler, so the walk takes no lock and allocates nothing.
 */
#include "platform/crash/VectoredHandlerList.h"

namespace platform::crash {

void VectoredHandlerList::_copySlot(size_t to, size_t from)
{
    _slots[to].handle.store(_slots[from].handle.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // The handler store is the release that publishes the copied slot; the handle goes first with
    // a relaxed store.
    _slots[to].handler.store(_slots[from].handler.load(std::memory_order_relaxed), std::memory_order_release);
}

uint64_t VectoredHandlerList::add(bool first, VectoredExceptionHandler handler)
{
    if (handler == nullptr) return 0;
    std::lock_guard lock(_mutex);
    const size_t count = _count.load(std::memory_order_relaxed);
    if (count == kCapacity) return 0;

    // _nextHandle starts at 1 and only grows, so 0 stays free to mean failure.
    const uint64_t handle = _nextHandle++;
    size_t position = count;
    if (first) {
        // Grow at the end first, so that a concurrent walk sees every old handler.
        for (size_t index = count; index > 0; --index) _copySlot(index, index - 1);
        position = 0;
    }
    _slots[position].handle.store(handle, std::memory_order_relaxed);
    _slots[position].handler.store(handler, std::memory_order_release);
    // The count rises only after the new slot is written, so a walk that reads the new count also
    // sees the new handler.
    _count.store(count + 1, std::memory_order_release);
    return handle;
}

bool VectoredHandlerList::remove(uint64_t handle)
{
    if (handle == 0) return false;
    std::lock_guard lock(_mutex);
    const size_t count = _count.load(std::memory_order_relaxed);
    for (size_t index = 0; index < count; ++index) {
        if (_slots[index].handle.load(std::memory_order_relaxed) != handle) continue;
        // Later slots move down one place; with count 3 and a match at 0, slot 1 goes to 0 and
        // slot 2 to 1.
        for (size_t next = index + 1; next < count; ++next) _copySlot(next - 1, next);
        _count.store(count - 1, std::memory_order_release);
        // The vacated last slot is cleared after the count drops; dispatch skips a null handler in
        // case a walk still read the old count.
        _slots[count - 1].handler.store(nullptr, std::memory_order_release);
        _slots[count - 1].handle.store(0, std::memory_order_relaxed);
        return true;
    }
    return false;
}

int32_t VectoredHandlerList::dispatch(ExceptionPointers* pointers) const
{
    const size_t count = _count.load(std::memory_order_acquire);
    // The kCapacity bound keeps every read inside the array whatever count was read.
    for (size_t index = 0; index < count && index < kCapacity; ++index) {
        const VectoredExceptionHandler handler = _slots[index].handler.load(std::memory_order_acquire);
        if (handler == nullptr) continue;
        if (handler(pointers) == kExceptionContinueExecution) return kExceptionContinueExecution;
    }
    return kExceptionContinueSearch;
}

} // namespace platform::crash
