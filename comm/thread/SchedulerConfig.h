#pragma once
// The settings of a task scheduler: its idle waits, the time budget of one
// iteration (ms, 0 unbounded), the iteration times counted as long runs and
// logged (ms), and its flags.

#include "comm/thread/IdleConfig.h"

namespace comm::schedule {

class SchedulerConfig : public IdleConfig
{
public:
    // The IdleConfig keys, then "budget", "longThreshold", "logThreshold", "locked",
    // "localTime", "boundThread", "boundIo", "internalIdle", "remoteDeletion".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint32 budget = 50;
    uint32 longThreshold = 1000;
    uint32 logThreshold = 300;
    uint8 locked = 1;
    uint8 localTime = 0;
    uint8 boundThread = 1;
    uint8 boundIo = 0;
    uint8 internalIdle = 0;
    uint8 remoteDeletion = 0;
};

} // namespace comm::schedule
