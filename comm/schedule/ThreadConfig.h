#pragma once
// The settings of a scheduling thread: its queue, priority (0 idle to 6
// time-critical) and the processors it may run on ({-1}: any).

#include <vector>

#include "comm/config/IConfig.h"

namespace comm::schedule {

class ThreadConfig : public config::IConfig
{
public:
    // "queueId", "priority", "cpus" (joined with ",").
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    // The list is not empty and its first entry is not -1.
    bool namesProcessor() const { return !cpus.empty() && cpus.front() != -1; }

    int32 queueId = 0;
    int32 priority = 3;
    std::vector<int32> cpus{-1};
};

} // namespace comm::schedule
