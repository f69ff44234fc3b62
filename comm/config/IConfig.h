#pragma once
// A component's configuration record: it lists its settings as collect items
// (key and value text) in a fixed order for dumps of the configuration tree.

#include "comm/collect/CollectItems.h"
#include "comm/collect/CollectOptions.h"

namespace comm::config {

class IConfig
{
public:
    virtual ~IConfig() = default;
    virtual void collect(collect::CollectItems& items, const collect::CollectOptions& options) const = 0;
};

// The record of grouping nodes: lists nothing.
class NilConfig final : public IConfig
{
public:
    void collect(collect::CollectItems&, const collect::CollectOptions&) const override {}
};

} // namespace comm::config
