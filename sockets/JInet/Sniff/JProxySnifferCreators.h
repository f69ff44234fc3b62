#pragma once
// The proxy sniffer creators of the configuration, one type per sniffer kind.
// Their work is the same (JProxySnifferCreatorBase); the kind gives the name,
// the sniffer made and the listener it reports to.

#include "sockets/JInet/Sniff/JProxySnifferCreatorBase.h"

namespace sockets::jinet {

template <ProxySnifferKind Kind>
class JProxySnifferCreator final : public JProxySnifferCreatorBase
{
public:
    JProxySnifferCreator(std::shared_ptr<const JInetConfigReference> config,
                         std::shared_ptr<IProxyDiscoveryFactory> factory)
        : JProxySnifferCreatorBase(Kind, std::move(config), std::move(factory))
    {
    }
    // Over a configuration that a shared pointer owns already.
    JProxySnifferCreator(std::weak_ptr<JInetConfig> config, std::shared_ptr<IProxyDiscoveryFactory> factory)
        : JProxySnifferCreator(std::make_shared<const JInetConfigReference>(std::move(config)), std::move(factory))
    {
    }
};

using JDirectSnifferIECreator = JProxySnifferCreator<ProxySnifferKind::eIeDirect>;
using JScriptSnifferIECreator = JProxySnifferCreator<ProxySnifferKind::eIeScript>;
using JDirectSnifferFirefoxCreator = JProxySnifferCreator<ProxySnifferKind::eFirefoxDirect>;
using JScriptSnifferFirefoxCreator = JProxySnifferCreator<ProxySnifferKind::eFirefoxScript>;
using JDirectSnifferNetscapeCreator = JProxySnifferCreator<ProxySnifferKind::eNetscapeDirect>;
using JScriptSnifferNetscapeCreator = JProxySnifferCreator<ProxySnifferKind::eNetscapeScript>;
// Its sniffers read the proxies this product remembered under its registry key.
using JRegistrySnifferCreator = JProxySnifferCreator<ProxySnifferKind::eRegistry>;
// Its sniffers find the auto-configuration script through the WPAD executor.
using JScriptSnifferWpadCreator = JProxySnifferCreator<ProxySnifferKind::eWpadScript>;
// Its sniffers report the far ends of this machine's TCP connections.
using JDirectSnifferSnmpCreator = JProxySnifferCreator<ProxySnifferKind::eSnmpDirect>;

} // namespace sockets::jinet
