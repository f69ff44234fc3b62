/*
 * Binds one sniffer kind to a weakly held configuration and a factory. createTask has the factory
 * build the sniffer while the configuration is locked, then connects it to the script listener or
 * the direct listener by kind and hands it out as a parallel task.
 */
#include "sockets/JInet/Sniff/JProxySnifferCreatorBase.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Sniff/JProxySnifferBase.h"

namespace sockets::jinet {

JProxySnifferCreatorBase::JProxySnifferCreatorBase(ProxySnifferKind kind, std::shared_ptr<const JInetConfigReference> config,
                                                   std::shared_ptr<IProxyDiscoveryFactory> factory)
    : _kind(kind), _config(std::move(config)), _factory(std::move(factory))
{
}

const QvChar* JProxySnifferCreatorBase::getName() const
{
    // In the order of ProxySnifferKind.
    static constexpr const QvChar* kNames[] = {
        u"IE", u"IE script", u"Firefox", u"Firefox script", u"Netscape", u"Netscape script", u"Registry", u"WPAD script", u"Dynamic",
    };
    // The kind's value indexes the table directly, so the table must stay in the enum's order with
    // one name per kind.
    return kNames[static_cast<int32>(_kind)];
}

bool JProxySnifferCreatorBase::makesScriptSniffers() const
{
    // The four script kinds report script URLs; every other kind reports proxies.
    switch (_kind) {
    case ProxySnifferKind::eIeScript:
    case ProxySnifferKind::eFirefoxScript:
    case ProxySnifferKind::eNetscapeScript:
    case ProxySnifferKind::eWpadScript:
        return true;
    default:
        return false;
    }
}

int32 JProxySnifferCreatorBase::createTask(const std::shared_ptr<IDirectSnifferListener>& directListener,
                                           const std::shared_ptr<IScriptSnifferListener>& scriptListener,
                                           std::shared_ptr<jscheduler::JParallelTaskBase>& task)
{
    task.reset();
    std::shared_ptr<JProxySnifferBase> sniffer;
    const int32 code = createSniffer(sniffer);
    if (code != QvError::eNoError)
        return code;
    // Only the listener matching the kind is passed on; the other setter is never called.
    if (makesScriptSniffers())
        sniffer->setScriptListener(scriptListener);
    else
        sniffer->setDirectListener(directListener);
    task = std::move(sniffer);
    return QvError::eNoError;
}

int32 JProxySnifferCreatorBase::createSniffer(std::shared_ptr<JProxySnifferBase>& sniffer)
{
    sniffer.reset();
    // Held for the whole call: the configuration cannot go while it runs.
    const std::shared_ptr<JInetConfig> config = _config ? _config->lock() : nullptr;
    // A missing reference and a configuration that is already gone both give eBadState.
    if (!config)
        return QvError::eBadState;
    const int32 code = _factory->createSniffer(_kind, *config, sniffer);
    if (code != QvError::eNoError) {
        // A sniffer left by a failing factory is dropped, so an error never comes with a sniffer.
        sniffer.reset();
        return code;
    }
    // A factory that claims success without a sniffer has run out of memory.
    return sniffer ? QvError::eNoError : QvError::eNoMemory;
}

} // namespace sockets::jinet
