/*
 * Forwards a monitor's notifications to an agent under a shared recursive lock, until detach
 * clears the agent. Switch reports become statistics records, and these stop once _budget runs
 * out.
 */
#include "comm/io/ffo/FFOSwitchListener.h"

#include "comm/io/ffo/CFFOAgent.h"
#include "comm/stats/StatisticsRecords.h"

namespace comm::io::ffo {

void FFOSwitchListener::detach()
{
    std::lock_guard<std::recursive_mutex> guard(*_lock);
    // After this, ffoNotify and switchPerformance do nothing, so a monitor that outlives the agent
    // cannot reach it.
    _agent = nullptr;
}

void FFOSwitchListener::ffoNotify(int32 channel)
{
    std::lock_guard<std::recursive_mutex> guard(*_lock);
    if (_agent != nullptr) _agent->ffoNotify(channel);
}

void FFOSwitchListener::switchPerformance(int64 timeMicroseconds, int32 oldChannel, int32 newChannel,
                                          int32 beforeOld, int32 beforeNew, int32 afterOld, int32 afterNew)
{
    std::lock_guard<std::recursive_mutex> guard(*_lock);
    // Each report uses up one unit of the budget; without an agent nothing is counted.
    if (_agent == nullptr || _budget <= 0) return;
    --_budget;
    const int32 values[] = {oldChannel, newChannel, beforeOld, beforeNew, afterOld, afterNew,
                            static_cast<int32>((timeMicroseconds - _created) / 1000000)};
    comm::stats::recordStatistics(CFFOAgent::kStatisticsRecordFormat, CFFOAgent::kSwitchPerformanceRecord, values,
                                  7);
}

} // namespace comm::io::ffo
