/*
 * Implements a weighted round robin over ten levels. Priority p is stored at level 10 - p. take
 * serves levels starting at _current, giving level L at most 10 - L tasks per turn, and _nextLevel
 * picks the next non-empty level.
 */
#include "comm/io/schedule/SessionPriorityQueues.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

int32 SessionPriorityQueues::push(const std::shared_ptr<IIoTask>& task, int32 priority)
{
    // Priorities outside 1..10 are refused; for example, priority 3 lands in level 7.
    if (priority < 1 || priority > kLevels) return QvError::eVerifyFailed;
    _levels[static_cast<std::size_t>(kLevels - priority)].push_back(task);
    ++_total;
    // The new task may sit in a level the cached _activeLevels order lacks, so the cache is
    // rebuilt on the next turn change.
    _built = false;
    return QvError::eNoError;
}

int32 SessionPriorityQueues::take(int32 limit, IoTaskQueue& out)
{
    int32 taken = 0;
    while ((limit == 0 || taken < limit) && _total > 0) {
        IoTaskQueue& level = _levels[static_cast<std::size_t>(_current)];
        // The quota subtracts what this turn already took, so a turn cut short by limit keeps its
        // weight across calls. Example: level 0 holds 12 tasks and limit is 4; the first call
        // takes 4, and the next call's quota is 6.
        const int32 quota = kLevels - _current - _takenFromCurrent;
        int32 count = std::min<int32>(quota, static_cast<int32>(level.size()));
        if (limit != 0) count = std::min(count, limit - taken);
        for (int32 index = 0; index < count; ++index) {
            out.push_back(std::move(level.front()));
            level.pop_front();
        }
        taken += count;
        _total -= count;
        _takenFromCurrent += count;
        // A turn ends when its level is drained or its quota is used up.
        if (level.empty() || _takenFromCurrent >= kLevels - _current) _nextLevel();
    }
    return taken;
}

void SessionPriorityQueues::_nextLevel()
{
    _takenFromCurrent = 0;
    // With nothing queued there is no order to keep, so _nextLevel just steps to the next level.
    if (_total == 0) {
        _current = (_current + 1) % kLevels;
        return;
    }
    if (!_built) {
        // The non-empty levels in order after the current one, wrapping.
        _activeLevels.clear();
        for (int32 step = 1; step < kLevels; ++step) {
            const int32 level = (_current + step) % kLevels;
            if (!_levels[static_cast<std::size_t>(level)].empty()) _activeLevels.push_back(level);
        }
        _built = true;
    }
    // If the current level still has tasks, it goes to the back, so it is served again only after
    // the other waiting levels.
    if (!_levels[static_cast<std::size_t>(_current)].empty()) _activeLevels.push_back(_current);
    // Drops levels that were drained after the list was built.
    while (!_activeLevels.empty() && _levels[static_cast<std::size_t>(_activeLevels.front())].empty()) {
        _activeLevels.pop_front();
    }
    if (_activeLevels.empty()) {
        _current = (_current + 1) % kLevels;
        return;
    }
    _current = _activeLevels.front();
    _activeLevels.pop_front();
}

} // namespace comm::io::schedule
