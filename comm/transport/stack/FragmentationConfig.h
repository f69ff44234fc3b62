#pragma once
// The settings of the fragmentation layer: what one turn may move, the largest fragment and the largest packet, in bytes.

#include "comm/config/IConfig.h"

namespace comm::transport::stack {

class FragmentationConfig : public config::IConfig
{
public:
    // "enabled", "maxBytes", "maxFragments", "maxFragment", "maxPacket".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint8 enabled = 1;
    uint32 maxBytes = 12288;
    uint32 maxFragments = 15;
    uint32 maxFragment = 2048;
    uint32 maxPacket = 102400;
};

} // namespace comm::transport::stack
