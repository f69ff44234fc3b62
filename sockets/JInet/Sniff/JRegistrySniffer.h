#pragma once
// The "Registry" sniffer: the proxies that earlier discoveries stored under the
// product's "ConnectionInfo" key (or, when the product key has none, under the
// legacy product key's): "ProxyNotes" (else "Proxy") as HTTP proxies, "SOCKS" as
// SOCKS proxies, in JStoredProxyList's format; score 80, source bit Registry.

#include "sockets/JInet/Sniff/JDirectProxySniffer.h"

namespace sockets::jinet {

class JInetConfig;

class JRegistrySniffer final : public JDirectProxySniffer
{
public:
    // The configuration outlives the discovery runs.
    explicit JRegistrySniffer(JInetConfig& config) : _config(config) {}

protected:
    void handleSniff() override;

private:
    JInetConfig& _config;
};

} // namespace sockets::jinet
