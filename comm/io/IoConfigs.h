#pragma once
// The configuration records of an endpoint's io: its io system, addresses,
// security and crypto settings, bound under the io group.

#include <memory>

#include "comm/config/IConfigNode.h"
#include "comm/io/AddressConfig.h"
#include "comm/io/NetworkConfig.h"
#include "comm/io/SecurityConfig.h"
#include "comm/io/crypto/CryptoConfig.h"

namespace comm::io {

struct IoConfigs
{
    std::shared_ptr<NetworkConfig> network;
    std::shared_ptr<AddressConfig> address;
    std::shared_ptr<SecurityConfig> security;
    std::shared_ptr<crypto::CryptoConfig> crypto;

    // "network", "address", "security", "crypto".
    QvResult bind(config::IConfigNode& node);
    bool isComplete() const { return network && address && security && crypto; }
};

} // namespace comm::io
