#pragma once
// What every proxy sniffer creator does: its kind gives its name; it makes its
// sniffers through the configuration's discovery factory and hands each new
// sniffer the listener of its kind. The configuration hands its creators out in
// shared lists, so they may outlive it: they hold it weakly, through a
// reference bound to the shared pointer that owns it, keep it for each call,
// and answer eBadState (2035) once it is gone (or before anything owns it).

#include <memory>
#include <utility>

#include "sockets/JInet/Interface/JInetConfigReference.h"
#include "sockets/JInet/Sniff/IProxyDiscoveryFactory.h"
#include "sockets/JInet/Sniff/IProxySnifferCreator.h"

namespace sockets::jinet {

class JProxySnifferCreatorBase : public IProxySnifferCreator
{
public:
    JProxySnifferCreatorBase(const JProxySnifferCreatorBase&) = delete;
    JProxySnifferCreatorBase& operator=(const JProxySnifferCreatorBase&) = delete;

    // "IE", "IE script", "Firefox", "Firefox script", "Netscape", "Netscape
    // script", "Registry", "WPAD script" or "Dynamic".
    const QvChar* getName() const override;
    int32 createTask(const std::shared_ptr<IDirectSnifferListener>& directListener,
                     const std::shared_ptr<IScriptSnifferListener>& scriptListener,
                     std::shared_ptr<jscheduler::JParallelTaskBase>& task) override;
    int32 createSniffer(std::shared_ptr<JProxySnifferBase>& sniffer) override;

    ProxySnifferKind getKind() const { return _kind; }
    // Script sniffers report to the script listener, the others to the direct one.
    bool makesScriptSniffers() const;

protected:
    JProxySnifferCreatorBase(ProxySnifferKind kind, std::shared_ptr<const JInetConfigReference> config,
                             std::shared_ptr<IProxyDiscoveryFactory> factory);

private:
    ProxySnifferKind _kind;
    std::shared_ptr<const JInetConfigReference> _config;
    std::shared_ptr<IProxyDiscoveryFactory> _factory;
};

} // namespace sockets::jinet
