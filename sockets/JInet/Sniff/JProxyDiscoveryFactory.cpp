#include "sockets/JInet/Sniff/JProxyDiscoveryFactory.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Sniff/IScriptProcessor.h"
#include "sockets/JInet/Sniff/JDirectSnifferIE.h"
#include "sockets/JInet/Sniff/JDirectSnifferMozilla.h"
#include "sockets/JInet/Sniff/JProxySnifferBase.h"
#include "sockets/JInet/Sniff/JRegistrySniffer.h"
#include "sockets/JInet/Sniff/JScriptSnifferIE.h"
#include "sockets/JInet/Sniff/JScriptSnifferMozilla.h"

namespace sockets::jinet {

int32 JProxyDiscoveryFactory::createSniffer(ProxySnifferKind kind, JInetConfig& config,
                                            std::shared_ptr<JProxySnifferBase>& sniffer)
{
    sniffer.reset();
    switch (kind) {
    case ProxySnifferKind::eIeDirect:
        sniffer = std::make_shared<JDirectSnifferIE>();
        break;
    case ProxySnifferKind::eIeScript:
        sniffer = std::make_shared<JScriptSnifferIE>();
        break;
    case ProxySnifferKind::eFirefoxDirect:
        sniffer = JDirectSnifferMozilla::createFirefox();
        break;
    case ProxySnifferKind::eFirefoxScript:
        sniffer = JScriptSnifferMozilla::createFirefox();
        break;
    case ProxySnifferKind::eNetscapeDirect:
        sniffer = JDirectSnifferMozilla::createNetscape();
        break;
    case ProxySnifferKind::eNetscapeScript:
        sniffer = JScriptSnifferMozilla::createNetscape();
        break;
    case ProxySnifferKind::eRegistry:
        sniffer = std::make_shared<JRegistrySniffer>(config);
        break;
    default:
        return QvError::eNotImplemented;
    }
    return QvError::eNoError;
}

int32 JProxyDiscoveryFactory::createScriptProcessor(ScriptProcessorKind /*kind*/, bool /*enabled*/,
                                                    std::shared_ptr<IScriptProcessor>& processor)
{
    processor.reset();
    return QvError::eNotImplemented;
}

} // namespace sockets::jinet
