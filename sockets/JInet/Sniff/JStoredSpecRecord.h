#pragma once
// The flat form of one connection record as the registry keeps it (the "LastGood/Proto<n>"
// keys and the "Manual" entries). A plain value.

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class JConnectionSpec;

struct JStoredSpecRecord
{
    static constexpr int32 kNoProtocol = -1;
    // Bits of flags.
    static constexpr uint32 kFlagByDnsName = 0x1;
    static constexpr uint32 kFlagIpv6 = 0x2;

    // Method, protocol (-1 when the spec has none), target port, the two addressing
    // booleans as flags, the proxy as an endpoint, the whole detector history and the
    // source.
    static JStoredSpecRecord fromSpec(const JConnectionSpec& spec);

    uint32 method = 0;
    int32 protocol = kNoProtocol;
    uint16 targetPort = 0;
    uint32 flags = 0;
    JProxyEndpoint proxy;
    uint32 proxySource = 0;
    int32 source = 0;
};

} // namespace sockets::jinet
