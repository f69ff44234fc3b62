#pragma once
// The configuration's own discovery factory: it makes the browser sniffers (IE,
// Firefox, Netscape, direct and script) and the stored-list sniffer. The WPAD
// script sniffer and the script processors are not built in yet: those requests
// answer eNotImplemented and make nothing.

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
