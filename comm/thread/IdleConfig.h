#pragma once
// The idle waits of a scheduling thread, in microseconds: a positive wait is at
// least minWait; the next run is at most maxWait ahead (0 or less: no limit); a
// wait coordinator with nothing listed waits emptyWait (0 or less: no sleep).
// New records copy the process-wide preset A: 2 ms, 30 ms and 4294967295 ms (the
// 32-bit "no timeout" in milliseconds: sleep until notified).

#include "comm/config/IConfig.h"

namespace comm::schedule {

class IdleConfig : public config::IConfig
{
public:
    IdleConfig();

    // "minWait", "maxWait", "emptyWait".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    int64 minWait = 0;
    int64 maxWait = 0;
    int64 emptyWait = 0;

    // The preset of every new record.
    static const IdleConfig& presetA();
    // The preset the pooled scheduling provider copies when it has none: 2 ms and
    // 4294967295 ms for both other waits.
    static const IdleConfig& pooledProviderPreset();

private:
    IdleConfig(int64 minWaitMs, int64 maxWaitMs, int64 emptyWaitMs);
};

} // namespace comm::schedule
