#pragma once
// Makes the proxy sniffers and script processors for the configuration's
// creators. The creators decide which kind, which listener and whether a
// processor is enabled; the factory only builds the object.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class IScriptProcessor;
class JInetConfig;
class JProxySnifferBase;

enum class ProxySnifferKind : int32
{
    eIeDirect,
    eIeScript,
    eFirefoxDirect,
    eFirefoxScript,
    eNetscapeDirect,
    eNetscapeScript,
    eRegistry,
    eWpadScript,
    eSnmpDirect,
};

enum class ScriptProcessorKind : int32
{
    eParser,
    eWinHttp,
};

class IProxyDiscoveryFactory
{
public:
    virtual ~IProxyDiscoveryFactory() = default;
    // The registry and the WPAD script sniffers work over the configuration.
    // eNoError with the sniffer; else a failure code and the sniffer stays empty.
    virtual int32 createSniffer(ProxySnifferKind kind, JInetConfig& config,
                                std::shared_ptr<JProxySnifferBase>& sniffer) = 0;
    // The script parser downloads through the configuration, the WinHTTP
    // processor has the system's evaluation download through it. A processor
    // made with enabled false declines every script.
    // eNoError with the processor; else a failure code and it stays empty.
    virtual int32 createScriptProcessor(ScriptProcessorKind kind, bool enabled,
                                        const std::shared_ptr<JInetConfig>& config,
                                        std::shared_ptr<IScriptProcessor>& processor) = 0;
};

} // namespace sockets::jinet
