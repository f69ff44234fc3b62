#pragma once
// What both script processor creators do: read their disable switch in the
// parameters each time they make a processor (the host may change it between
// tests) and have the discovery factory build the processor, enabled while the
// switch is 0. It may outlive the configuration: it holds it weakly, through a
// reference bound to the shared pointer that owns it, hands the processor that
// owning pointer, and answers eBadState (2035) once it is gone (or before
// anything owns it).

#include <memory>
#include <utility>

#include "sockets/JInet/Interface/JInetConfigReference.h"
#include "sockets/JInet/Sniff/IProxyDiscoveryFactory.h"
#include "sockets/JInet/Sniff/IScriptProcessorCreator.h"

namespace sockets::jinet {

class JInetConfig;

class JScriptProcessorCreatorBase : public IScriptProcessorCreator
{
public:
    JScriptProcessorCreatorBase(const JScriptProcessorCreatorBase&) = delete;
    JScriptProcessorCreatorBase& operator=(const JScriptProcessorCreatorBase&) = delete;

    int32 create(std::shared_ptr<IScriptProcessor>& processor) override;

    ScriptProcessorKind getKind() const { return _kind; }

protected:
    JScriptProcessorCreatorBase(ScriptProcessorKind kind, std::shared_ptr<const JInetConfigReference> config,
                                std::shared_ptr<IProxyDiscoveryFactory> factory);

private:
    ScriptProcessorKind _kind;
    std::shared_ptr<const JInetConfigReference> _config;
    std::shared_ptr<IProxyDiscoveryFactory> _factory;
};

} // namespace sockets::jinet
