#pragma once
// The flat connection method handed to users outside the socket library (the
// wizard's test library, the communication platform, service 302). Addresses
// are in network order; every field starts at its "nothing known" value.

#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Interface/ProxyAuthRecord.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jinet {

struct ConnectionSpec
{
    // Method bits.
    static constexpr uint32 kMethodDirect = 1;
    static constexpr uint32 kMethodHttpProxy = 2;
    static constexpr uint32 kMethodSocksProxy = 4;
    static constexpr uint32 kMethodTransparentHttpProxy = 8;
    static constexpr uint32 kMethodSsl = 32;

    // Proxy types.
    static constexpr int32 kProxyNone = 0;
    static constexpr int32 kProxyHttp = 1;
    static constexpr int32 kProxySocks = 2;

    // Flag bits.
    static constexpr uint32 kFlagByDnsName = 0x1; // the server is reached by its DNS name
    static constexpr uint32 kFlagIpv6 = 0x2;      // the proxy address is the IPv6 one

    uint32 method = 0;
    int32 protocol = -1; // protocol index 0 to 3, -1 for none
    uint16 targetPort = 0;
    uint16 proxyPort = 0;
    jscheduler::Ipv4Address proxyIpv4 = 0;
    jscheduler::Ipv6Address proxyIpv6 = {};
    QvString proxyHost;
    int32 proxyType = kProxyNone;
    uint32 scoreTotal = 0; // the fidelity score's total (score plus hits)
    uint32 flags = 0;
    JDetectorsHistory history;
    ProxyAuthRecord auth;
    uint32 stageKinds = 0; // OR of the stage kinds of the plan that found the method
    std::vector<uint32> roundTripTimes; // ping round-trip times in milliseconds

    // getConnectionMethodName of the method.
    const QvChar* getMethodName() const;
    // "proxy<10.0.0.1>" with a proxy host; without one the bare address text,
    // "[::1]" for IPv6. The IPv6 address is shown when kFlagIpv6 is set, else the
    // IPv4 one.
    QvString getProxyText() const;
};

} // namespace sockets::jinet
