#pragma once
// The channel statistics of one endpoint: from the round-trip samples of its
// group it decides which channel is best and tells the switch listener; after
// every switch it measures whether the switch paid off (30 s later, then a
// report after a random 0 to 14 s). Made only through the registry
// (createFFOMonitor); it leaves its group when it goes.
//
// Times are microseconds of the registry's monotonic clock. The monitor has
// its own lock; the listener is called outside it.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/io/ffo/FFOTypes.h"

namespace comm::io::ffo {

class CFFOMain;
class FFOGroup;

class FFOMonitor final : public std::enable_shared_from_this<FFOMonitor>
{
public:
    static constexpr int32 kDefaultMargin = 20;
    static constexpr int32 kParameterCount = 6;
    static constexpr int64 kCheckDelayMicroseconds = 30 * 1000000LL;
    static constexpr int32 kReportDelaySeconds = 15;   // the random delay is below it
    static constexpr int32 kMaxTrackedChannels = 5;

    FFOMonitor(std::vector<QvString> keys, std::shared_ptr<IFFOSwitchListener> listener,
               std::weak_ptr<CFFOMain> registry);
    ~FFOMonitor();
    FFOMonitor(const FFOMonitor&) = delete;
    FFOMonitor& operator=(const FFOMonitor&) = delete;

    // Leaves any former group and joins this one.
    void attach(const std::shared_ptr<FFOGroup>& group);

    // The group side.
    // Chooses the best channel from the group's samples (the current one
    // unless a candidate's score passes the group's threshold).
    void evaluate();
    // Tells the listener when the current channel is not the best, and keeps
    // the time it was not.
    void notifyBest();
    void checkSwitch(int32 oldChannel, int32 newChannel, std::vector<int32> before);
    void reportSwitch(int64 timeMicroseconds, int32 oldChannel, int32 newChannel, const std::vector<int32>& before,
                      const std::vector<int32>& after);
    // Logs the estimates every tenth call (when verbose).
    void logEstimates();

    // The agent side.
    // 2005 outside 0..count-1. The first call only sets the current channel;
    // a different channel counts a switch and schedules its check.
    int32 switchTo(int32 channel);
    int32 getCurrentChannel() const;
    void setVerbose(bool verbose);
    // Ids 0, 2, 4 take -100..1000 ms, ids 1, 3, 5 take -20..200 %; the largest
    // 32-bit value sets 20; anything else, or an id above 5, gives 2005.
    int32 setParameter(int32 id, int32 value);
    int32 getParameter(int32 id, int32& out) const;
    void resetStatistics();
    // Logs the statistics at level 5.
    void getStatistics(FFOStatistics& out);
    int32 getChannelCount() const { return static_cast<int32>(_keys.size()); }

    int32 bestChannel() const;
    // Round-trip estimate of each channel in ms (sum x 1000 / N, 0 without samples).
    std::vector<int32> estimates() const;
    // The margin (seconds) of a candidate: the larger of the absolute (ms) and
    // relative (% of the current mean, seconds) margins, the smaller when the
    // absolute one is negative.
    static double margin(int32 absoluteMs, int32 relativePercent, double currentMeanSeconds);

private:
    std::shared_ptr<FFOGroup> _currentGroup() const;
    int64 _now() const;
    void _schedule(int64 delayMicroseconds, std::function<void(FFOMonitor&)> step);
    FFOStatistics _statisticsLocked(int64 now, const std::vector<int32>& estimates) const;

    const std::vector<QvString> _keys;
    const QvString _name;
    const std::shared_ptr<IFFOSwitchListener> _listener;
    const std::weak_ptr<CFFOMain> _registry;
    mutable std::mutex _lock;
    std::shared_ptr<FFOGroup> _group;
    int32 _current = -1;
    int32 _best = -1;
    int32 _switchCount = 0;
    int64 _statisticsStart = 0;
    int64 _notBestStart = 0;
    int64 _notBestTotal = 0;
    int64 _lastSwitch = 0;
    std::array<int64, kMaxTrackedChannels> _active{};
    int32 _estimatesCountdown = 10;
    bool _verbose = true;
    std::array<int32, kParameterCount> _margins{};
};

} // namespace comm::io::ffo
