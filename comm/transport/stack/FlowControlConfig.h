#pragma once
// The settings of the flow-control layer: the tokens a peer may use before it waits.

#include "comm/config/IConfig.h"

namespace comm::transport::stack {

class FlowControlConfig : public config::IConfig
{
public:
    // "enabled", "tokens", "deprecated".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint8 enabled = 1;
    uint16 tokens = 4;
    uint8 deprecated = 0;
};

} // namespace comm::transport::stack
