#pragma once
// The early-record cache: keeps the first 100 records of the run until the log
// forwarder exists, so that the log file gets them once it is made.
//
// Adding and replaying run under the cache's own lock, which stays held while the
// sink receives the replayed records. The lock is recursive: a sink that logs
// during the replay adds to the cache (the replay does not hand it that record
// again) instead of deadlocking. Records of other threads wait for the replay.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "runtime/Shared/Debugging/QvLogEntry.h"
#include "runtime/Shared/Debugging/QvLogRecordSink.h"

class QvLogCache final : public QvLogRecordSink
{
public:
    static constexpr std::size_t kCapacity = 100;

    QvLogCache();
    QvLogCache(const QvLogCache&) = delete;
    QvLogCache& operator=(const QvLogCache&) = delete;

    // Keeps a copy of the record while caching is on and fewer than 100 are held;
    // takes no lock once caching is off or the cache is full.
    void log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
             const QvChar* function, const QvChar* component, const QvChar* message) override;

    // Hands every held record to the sink, oldest first. With stopCaching, then
    // drops them and turns caching off for good.
    void replay(QvLogRecordSink& sink, bool stopCaching);

    bool isCaching() const { return _caching.load(std::memory_order_acquire); }
    // False once the cache will keep no further record (caching off, or full: the
    // held records are dropped only when caching stops).
    bool takesRecords() const { return _takesRecords.load(std::memory_order_acquire); }
    std::size_t size() const;

private:
    mutable std::recursive_mutex _mutex;
    // Room for all 100 is reserved up front, so entries never move while a
    // replay hands out their texts.
    std::vector<QvLogEntry> _entries;
    std::atomic<bool> _caching{true};
    std::atomic<bool> _takesRecords{true};
};
