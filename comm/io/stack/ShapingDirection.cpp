/*
 * Builds the three shared default direction records and dumps one record's settings under a prefix
 * chosen by its direction.
 */
#include "comm/io/stack/ShapingDirection.h"

namespace comm::io::stack {

namespace {

// Used for all four bandwidth figures and for the single bandwidths entry of every default.
constexpr uint32 kDefaultBandwidth = 50;

ShapingDirection makeDefault(int32 direction, uint32 priority, uint8 isStealthy)
{
    ShapingDirection record;
    record.direction = direction;
    record.priority = priority;
    record.minBandwidth = record.maxBandwidth = record.minGrant = record.demand = kDefaultBandwidth;
    record.isStealthy = isStealthy;
    record.bandwidths = {static_cast<int32>(kDefaultBandwidth)};
    return record;
}

} // namespace

void ShapingDirection::collect(collect::CollectItems& items) const
{
    // Any nonzero direction is dumped as downstream; only 0 counts as upstream.
    const QvString name(direction != 0 ? u"downstream" : u"upstream");
    collect::addValue(items, name + u"::priority", priority);
    collect::addValue(items, name + u"::minBandwidth", minBandwidth);
    collect::addValue(items, name + u"::maxBandwidth", maxBandwidth);
    collect::addValue(items, name + u"::minGrant", minGrant);
    collect::addValue(items, name + u"::demand", demand);
    collect::addValue(items, name + u"::isBursty", isBursty);
    collect::addValue(items, name + u"::isStealthy", isStealthy);
}

const ShapingDirection& ShapingDirection::defaultA()
{
    // Each default is a function-local static, built once on first use and shared afterwards. B
    // differs from A only in direction; C differs from A by priority 3 and the stealthy flag.
    static const ShapingDirection record = makeDefault(0, 1, 0);
    return record;
}

const ShapingDirection& ShapingDirection::defaultB()
{
    static const ShapingDirection record = makeDefault(1, 1, 0);
    return record;
}

const ShapingDirection& ShapingDirection::defaultC()
{
    static const ShapingDirection record = makeDefault(0, 3, 1);
    return record;
}

} // namespace comm::io::stack
