#pragma once
// The traffic-shaping settings of a transport stack: the endpoint's role, the
// shaping mode and the direction records by direction number. Copies share the
// policy object and copy the rest.

#include <map>
#include <memory>

#include "comm/config/IConfig.h"
#include "comm/io/stack/ShapingDirection.h"

namespace comm::io::stack {

class IShapingPolicy;

class ShapingConfig : public config::IConfig
{
public:
    enum Role : int32
    {
        kUnknownRole = 0,
        kEndpointRole = 1,
        kServerRole = 2,
    };

    // "role" ("unknown", "ep", "server"), "mode" ("absent", "passive", "upstream",
    // "bi-directional"), "?" for other values; then each direction record in
    // direction-number order.
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    int32 role = kUnknownRole;
    int32 mode = 0;
    int32 reserved = 0; // kept for the shaping layer, not dumped
    std::map<int32, ShapingDirection> directions;
    std::shared_ptr<IShapingPolicy> policy;
    int32 reservedTail = 0;  // kept for the shaping layer, not dumped
    uint8 reservedFlag = 0;  // kept for the shaping layer, not dumped
};

} // namespace comm::io::stack
