/*
 * Turns a kind value into a new sniffer or script processor through a switch, returning eNoError,
 * or eNotImplemented for a kind it does not handle. The output is reset first, so it is empty on
 * every failure; the Mozilla sniffers come from named constructors that pick Firefox or Netscape.
 */
#include "sockets/JInet/Sniff/JProxyDiscoveryFactory.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Http/JProxyScriptDownload.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/IScriptProcessor.h"
#include "sockets/JInet/Sniff/JDirectSnifferIE.h"
#include "sockets/JInet/Sniff/JDirectSnifferMozilla.h"
#include "sockets/JInet/Sniff/JDirectSnifferSnmp.h"
#include "sockets/JInet/Sniff/JProxySnifferBase.h"
#include "sockets/JInet/Sniff/JRegistrySniffer.h"
#include "sockets/JInet/Sniff/JScriptSnifferIE.h"
#include "sockets/JInet/Sniff/JScriptParser.h"
#include "sockets/JInet/Sniff/JScriptProcessorWinHttp.h"
#include "sockets/JInet/Sniff/JScriptSnifferMozilla.h"
#include "sockets/JInet/Sniff/JScriptSnifferWpad.h"

namespace sockets::jinet {

int32 JProxyDiscoveryFactory::createSniffer(ProxySnifferKind kind, JInetConfig& config,
                                            std::shared_ptr<JProxySnifferBase>& sniffer)
{
    // Reset before the switch: an unknown kind returns with the pointer empty rather than holding
    // an earlier sniffer.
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
        // The stored-list sniffer reads through the configuration; the WPAD sniffer below gets
        // only the configuration's WPAD executor.
        sniffer = std::make_shared<JRegistrySniffer>(config);
        break;
    case ProxySnifferKind::eWpadScript:
        sniffer = std::make_shared<JScriptSnifferWpad>(config.getWpadExecutor());
        break;
    case ProxySnifferKind::eSnmpDirect:
        sniffer = std::make_shared<JDirectSnifferSnmp>();
        break;
    default:
        return QvError::eNotImplemented;
    }
    // Success is returned without checking the pointer; the creator base turns an empty one into
    // eNoMemory.
    return QvError::eNoError;
}

int32 JProxyDiscoveryFactory::createScriptProcessor(ScriptProcessorKind kind, bool enabled,
                                                    const std::shared_ptr<JInetConfig>& config,
                                                    std::shared_ptr<IScriptProcessor>& processor)
{
    processor.reset();
    switch (kind) {
    case ScriptProcessorKind::eParser:
        // The parser gets the configuration and the enabled flag; the system processor below gets
        // only the flag.
        processor = std::make_shared<JScriptParser>(config, enabled);
        break;
    case ScriptProcessorKind::eWinHttp:
        // The system's evaluation fetches the script with this configuration's
        // resolver and TLS rules.
        if (enabled) JProxyScriptDownload::install(config);
        // The processor is made whether or not it is enabled; only the download install depends on
        // the flag.
        processor = std::make_shared<JScriptProcessorWinHttp>(enabled);
        break;
    default:
        return QvError::eNotImplemented;
    }
    return QvError::eNoError;
}

} // namespace sockets::jinet
