#pragma once
// The settings of the crypto handlers (TLS and fake SSL) of an endpoint.

#include "comm/config/IConfig.h"

namespace comm::io::crypto {

class CryptoConfig : public config::IConfig
{
public:
    // "enabled", "threaded", "integrated", "enableClose", "enableReconnect",
    // "shedThreshold".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint8 enabled = 1;
    uint8 threaded = 0;
    uint8 integrated = 0;
    uint8 enableClose = 1;
    uint8 enableReconnect = 1;
    uint32 shedThreshold = 0;
};

} // namespace comm::io::crypto
