#pragma once
// The settings of a multiplexing layer (channel or protocol multiplexing): what one turn may move.

#include "comm/config/IConfig.h"

namespace comm::transport::stack {

class TransportMuxConfig : public config::IConfig
{
public:
    // "enabled", "maxBytes", "maxPackets".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint8 enabled = 1;
    uint32 maxBytes = 12288;
    uint32 maxPackets = 15;
};

} // namespace comm::transport::stack
