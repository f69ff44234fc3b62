#pragma once
// A component's statistics record: it lists its counters and nested values as
// collect items for dumps of the statistics tree, honouring the options' detail,
// style and divisor.

#include "comm/collect/CollectItems.h"
#include "comm/collect/CollectOptions.h"

namespace comm::stats {

class IStats
{
public:
    virtual ~IStats() = default;
    virtual void collect(collect::CollectItems& items, const collect::CollectOptions& options) const = 0;
};

// The record of grouping nodes: lists nothing.
class NilStats final : public IStats
{
public:
    void collect(collect::CollectItems&, const collect::CollectOptions&) const override {}
};

} // namespace comm::stats
