#pragma once
// Platform time anchored once on the system clock and then advanced with the
// monotonic counter, so that it never runs backwards and survives changes of the
// system clock. resync() anchors again on the system clock when the clock is
// ahead of platform time (a clock set back is waited for, never followed back).
// Without a counter every reading resyncs.
//
// Each reading changes the anchors and takes no lock: TimeProvider serialises it.
// On the monotonic clock itself, platform time is the counter plus a fixed
// offset between resyncs: readWithoutLock gives it to any thread at once, and
// the serialised readings publish that offset.

#include <atomic>
#include <memory>

#include "comm/time/MicrosecondTimeSource.h"
#include "comm/time/QvCounterSource.h"
#include "comm/time/TimeQuery.h"
#include "comm/time/provider/TimeSourceStats.h"

namespace comm::time {

class AnchoredTimeProvider
{
public:
    AnchoredTimeProvider(std::shared_ptr<MicrosecondTimeSource> systemSource,
                         std::shared_ptr<QvCounterSource> counterSource);
    AnchoredTimeProvider(const AnchoredTimeProvider&) = delete;
    AnchoredTimeProvider& operator=(const AnchoredTimeProvider&) = delete;

    void getStats(TimeSourceStats& out) const { out = _stats; }
    // The counter reading once anchored, else resync().
    int64 now();
    int64 resync();
    // Any thread, without the lock: true with the reading in out when the
    // counter is the monotonic clock itself, an offset is published and the
    // span since the latest reading is no jump (which the serialised reading
    // records); false otherwise, with out untouched.
    bool readWithoutLock(int64& out);

private:
    // The counter is the platform's monotonic clock, not a test's.
    bool _readsMonotonicClock() const;
    int64 _resync();
    int64 _readCounter();
    // After a serialised reading: the offset of platform time from the
    // counter, for readWithoutLock, when the counter is the monotonic clock;
    // else none.
    void _publish();
    // Brings the counter base up to the latest reading made without the lock,
    // so that a span is measured from the latest reading of any thread.
    void _catchUp();
    // Platform time on the current anchors at a counter reading: the anchored
    // time, plus on the monotonic clock the span from the counter base.
    int64 _timeAtCounter(int64 counter) const;
    // Counts stalls and jumps of a finished query.
    void _record(const TimeQuery& query, const ITimeSource& source);

    std::shared_ptr<MicrosecondTimeSource> _systemSource;
    std::shared_ptr<QvCounterSource> _counterSource;
    const bool _counterIsPlatformClock;
    TimeSourceStats _stats;
    int64 _systemBase = 0;     // last absolute system reading
    int64 _counterBase = 0;    // counter reading taken then, advanced with each reading
    int64 _epochBase = 0;      // the system base in microseconds
    int64 _counterAdvance = 0; // microseconds added since the epoch base was taken
    std::atomic<int64> _publishedOffset{0}; // platform time minus counter; 0: none published
    std::atomic<int64> _latestCounter{0};   // the latest counter reading handed out
};

} // namespace comm::time
