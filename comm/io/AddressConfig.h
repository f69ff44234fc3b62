#pragma once
// The addresses of an endpoint: its local address and host, the TCP and UDP
// server addresses as seen inside, outside and as advertised, and the name of its
// administration channel.

#include "comm/config/IConfig.h"
#include "comm/config/ServerAddresses.h"

namespace comm::io {

class AddressConfig : public config::IConfig
{
public:
    // "local" and "localIP" (both the local IP), "localHost", the address sets as
    // "tcp::internal::ips" ... "udp::advertised::ports" (names only for TCP
    // external), "admin".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    QvString localIP;
    QvString localHost;
    config::ServerAddresses tcpInternal;
    config::ServerAddresses tcpExternal;
    config::ServerAddresses tcpAdvertised;
    config::ServerAddresses udpInternal;
    config::ServerAddresses udpExternal;
    config::ServerAddresses udpAdvertised;
    QvString admin{u"ADMIN_CTL"};
};

} // namespace comm::io
