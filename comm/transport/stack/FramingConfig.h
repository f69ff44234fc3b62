#pragma once
// The settings of the framing layer: the frame type (0 narrow, 1 wide, 2 explicit) and the largest frame in bytes.

#include "comm/config/IConfig.h"

namespace comm::transport::stack {

class FramingConfig : public config::IConfig
{
public:
    // "enabled", "frameType" as its name ("?" for others), "maxSize".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint8 enabled = 1;
    int32 frameType = 0;
    uint32 maxSize = 10485760;
};

} // namespace comm::transport::stack
