#pragma once
// The statistics of message dispatch between the queues: dispatch runs
// (microseconds, listed in milliseconds), runs over budget, messages ready per
// run and the message counters.

#include "comm/stats/Accumulator.h"
#include "comm/stats/IStats.h"

namespace comm::schedule::queues {

class DispatchStats : public stats::IStats
{
public:
    // "runs::", "overBudget", "msgsReady::", "msgsSent", "msgsReceived",
    // "msgsDelivered", "msgsDelayed".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    stats::Accumulator runs;
    uint64 overBudget = 0;
    stats::Accumulator msgsReady;
    uint64 msgsSent = 0;
    uint64 msgsReceived = 0;
    uint64 msgsDelivered = 0;
    uint64 msgsDelayed = 0;
};

} // namespace comm::schedule::queues
