#pragma once
// The configuration's own discovery factory. The sniffers and script processors
// are not built in yet: until they are, every request answers eNotImplemented
// and makes nothing.

#include "sockets/JInet/Sniff/IProxyDiscoveryFactory.h"

namespace sockets::jinet {

class JProxyDiscoveryFactory final : public IProxyDiscoveryFactory
{
public:
    int32 createSniffer(ProxySnifferKind kind, JInetConfig& config,
                        std::shared_ptr<JProxySnifferBase>& sniffer) override;
    int32 createScriptProcessor(ScriptProcessorKind kind, bool enabled,
                                std::shared_ptr<IScriptProcessor>& processor) override;
};

} // namespace sockets::jinet
