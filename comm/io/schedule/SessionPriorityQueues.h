#pragma once
// The pull tasks of one session in ten priority levels (level = 10 - priority),
// taken in a weighted round robin: a turn of priority p takes up to p tasks.

#include <array>
#include <deque>

#include "comm/io/schedule/IDevicePolicy.h"

namespace comm::io::schedule {

class SessionPriorityQueues
{
public:
    static constexpr int32 kLevels = 10;

    // 2022 for a priority outside 1..10; else queued, 2000.
    int32 push(const std::shared_ptr<IIoTask>& task, int32 priority);
    // Moves up to limit tasks (0: all) to the end of out; answers how many.
    int32 take(int32 limit, IoTaskQueue& out);
    int32 total() const { return _total; }

private:
    void _nextLevel();

    std::array<IoTaskQueue, kLevels> _levels;
    int32 _current = 0;
    int32 _takenFromCurrent = 0;
    int32 _total = 0;
    std::deque<int32> _activeLevels;
    bool _built = false;
};

} // namespace comm::io::schedule
