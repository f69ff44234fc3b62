/*
 * Holds the installed receiver in one process-wide atomic pointer and forwards each record to it;
 * eNotFound when none is installed.
 */
#include "comm/stats/StatisticsRecords.h"

#include <atomic>

namespace comm::stats {

namespace {

constinit std::atomic<StatisticsRecorder> gRecorder{nullptr};

} // namespace

void installStatisticsRecorder(StatisticsRecorder recorder)
{
    gRecorder.store(recorder);
}

QvResult recordStatistics(int32 format, int32 type, const int32* values, uint32 count)
{
    // Loaded once, so the null check and the call use the same receiver even if another thread
    // installs or removes one meanwhile.
    const StatisticsRecorder recorder = gRecorder.load();
    if (recorder == nullptr) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    return recorder(format, type, values, count);
}

} // namespace comm::stats
