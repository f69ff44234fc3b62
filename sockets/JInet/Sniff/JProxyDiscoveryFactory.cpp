#include "sockets/JInet/Sniff/JProxyDiscoveryFactory.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Sniff/IScriptProcessor.h"
#include "sockets/JInet/Sniff/JProxySnifferBase.h"

namespace sockets::jinet {

int32 JProxyDiscoveryFactory::createSniffer(ProxySnifferKind /*kind*/, JInetConfig& /*config*/,
                                            std::shared_ptr<JProxySnifferBase>& sniffer)
{
    sniffer.reset();
    return QvError::eNotImplemented;
}

int32 JProxyDiscoveryFactory::createScriptProcessor(ScriptProcessorKind /*kind*/, bool /*enabled*/,
                                                    std::shared_ptr<IScriptProcessor>& processor)
{
    processor.reset();
    return QvError::eNotImplemented;
}

} // namespace sockets::jinet
