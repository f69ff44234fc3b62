#pragma once
// The settings of the keep-alive layer; the periods and the timeout are in the layer's own units.

#include "comm/config/IConfig.h"

namespace comm::transport::stack {

class KeepAliveConfig : public config::IConfig
{
public:
    // "enabled", "explicitHeader", "sendPeriod", "checkPeriod", "timeout".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint8 enabled = 1;
    uint32 sendPeriod = 10;
    uint32 checkPeriod = 3;
    uint32 timeout = 30;
    uint8 explicitHeader = 0;
};

} // namespace comm::transport::stack
