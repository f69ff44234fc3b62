/*
 * Builds idle-wait records from millisecond arguments and stores each wait in microseconds. It
 * hands out two presets, each built once as a function-local static. The default constructor
 * copies preset A.
 */
#include "comm/thread/IdleConfig.h"

#include "comm/time/TimeScale.h"

namespace comm::schedule {

namespace {

// The largest unsigned 32-bit value; multiplied by 1000 for microseconds it still fits easily in
// int64.
constexpr int64 kNoTimeoutMs = 4294967295;

int64 fromMs(int64 ms)
{
    return time::TimeScale::toMicroseconds(ms, time::TimeScale::kMilliseconds);
}

} // namespace

IdleConfig::IdleConfig(int64 minWaitMs, int64 maxWaitMs, int64 emptyWaitMs)
    : minWait(fromMs(minWaitMs)), maxWait(fromMs(maxWaitMs)), emptyWait(fromMs(emptyWaitMs))
{
}

// Delegating to the copy constructor copies preset A's waits, which are already in microseconds,
// so nothing is converted again.
IdleConfig::IdleConfig() : IdleConfig(presetA()) {}

const IdleConfig& IdleConfig::presetA()
{
    static const IdleConfig preset(2, 30, kNoTimeoutMs);
    return preset;
}

const IdleConfig& IdleConfig::pooledProviderPreset()
{
    static const IdleConfig preset(2, kNoTimeoutMs, kNoTimeoutMs);
    return preset;
}

void IdleConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"minWait", minWait);
    collect::addValue(items, u"maxWait", maxWait);
    collect::addValue(items, u"emptyWait", emptyWait);
}

} // namespace comm::schedule
