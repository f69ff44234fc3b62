#pragma once
// The configuration's own discovery factory: it makes the browser sniffers (IE,
// Firefox, Netscape, direct and script), the stored-list, WPAD script and TCP
// table ("Dynamic") sniffers, and both script processors.

#include "sockets/JInet/Sniff/IProxyDiscoveryFactory.h"

namespace sockets::jinet {

class JProxyDiscoveryFactory final : public IProxyDiscoveryFactory
{
public:
    int32 createSniffer(ProxySnifferKind kind, JInetConfig& config,
                        std::shared_ptr<JProxySnifferBase>& sniffer) override;
    int32 createScriptProcessor(ScriptProcessorKind kind, bool enabled, const std::shared_ptr<JInetConfig>& config,
                                std::shared_ptr<IScriptProcessor>& processor) override;
};

} // namespace sockets::jinet
