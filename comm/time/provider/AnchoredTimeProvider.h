#pragma once
// Platform time anchored once on the system clock and then advanced with the
// monotonic counter, so that it never runs backwards and survives changes of the
// system clock. resync() anchors again on the system clock when the clock is
// ahead of platform time (a clock set back is waited for, never followed back).
// Without a counter every reading resyncs.
//
// Each reading changes the anchors and takes no lock: TimeProvider serialises it.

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

private:
    int64 _readCounter();
    // Counts stalls and jumps of a finished query.
    void _record(const TimeQuery& query, const ITimeSource& source);

    std::shared_ptr<MicrosecondTimeSource> _systemSource;
    std::shared_ptr<QvCounterSource> _counterSource;
    TimeSourceStats _stats;
    int64 _systemBase = 0;     // last absolute system reading
    int64 _counterBase = 0;    // counter reading taken then, advanced with each reading
    int64 _epochBase = 0;      // the system base in microseconds
    int64 _counterAdvance = 0; // microseconds added since the epoch base was taken
};

} // namespace comm::time
