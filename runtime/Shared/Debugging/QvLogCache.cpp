/*
 * Holds early records in a preallocated vector under a recursive lock and replays them into a
 * sink. Two atomic flags let log return without locking once nothing more will be kept.
 */
#include "runtime/Shared/Debugging/QvLogCache.h"

QvLogCache::QvLogCache()
{
    _entries.reserve(kCapacity);
}

void QvLogCache::log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                     const QvChar* function, const QvChar* component, const QvChar* message)
{
    if (!takesRecords()) return;
    std::lock_guard lock(_mutex);
    // Checked again under the lock: another thread may have filled the cache or stopped caching
    // after the unlocked check.
    if (!isCaching() || _entries.size() >= kCapacity) return;
    _entries.emplace_back(level, time, process, thread, function, component, message);
    // The hundredth record clears the fast flag, so later callers return before taking the lock.
    if (_entries.size() == kCapacity) _takesRecords.store(false, std::memory_order_release);
}

void QvLogCache::replay(QvLogRecordSink& sink, bool stopCaching)
{
    std::lock_guard lock(_mutex);
    // Records that the sink logs while it is fed are added behind this count.
    const std::size_t count = _entries.size();
    for (std::size_t index = 0; index < count; ++index) {
        const QvLogEntry& entry = _entries[index];
        sink.log(entry.level, entry.time.getText(), entry.process.getText(), entry.thread.getText(),
                 entry.function.getText(), entry.component.getText(), entry.message.getText());
    }
    if (stopCaching) {
        _caching.store(false, std::memory_order_release);
        _takesRecords.store(false, std::memory_order_release);
        _entries.clear();
        _entries.shrink_to_fit();
    }
}

std::size_t QvLogCache::size() const
{
    std::lock_guard lock(_mutex);
    return _entries.size();
}
