#pragma once
// The script processor creators of the configuration: the parser that
// evaluates auto-configuration scripts itself, made disabled while
// "customParam_DisablePacParsing" is set, and the processor that hands them to
// the system's script evaluation, made disabled while
// "customParam_DisablePacWinHttp" is set.

#include "sockets/JInet/Sniff/JScriptProcessorCreatorBase.h"

namespace sockets::jinet {

template <ScriptProcessorKind Kind>
class JScriptProcessorCreator final : public JScriptProcessorCreatorBase
{
public:
    JScriptProcessorCreator(std::shared_ptr<const JInetConfigReference> config,
                            std::shared_ptr<IProxyDiscoveryFactory> factory)
        : JScriptProcessorCreatorBase(Kind, std::move(config), std::move(factory))
    {
    }
    // Over a configuration that a shared pointer owns already.
    JScriptProcessorCreator(std::weak_ptr<JInetConfig> config, std::shared_ptr<IProxyDiscoveryFactory> factory)
        : JScriptProcessorCreator(std::make_shared<const JInetConfigReference>(std::move(config)), std::move(factory))
    {
    }
};

using JScriptParserCreator = JScriptProcessorCreator<ScriptProcessorKind::eParser>;
using JScriptProcessorWinHttpCreator = JScriptProcessorCreator<ScriptProcessorKind::eWinHttp>;

} // namespace sockets::jinet
