/*
 * Builds the sniffer and script processor lists for one custom run from the library configuration,
 * filtered by the switches. It also keeps a user proxy only when that proxy is usable.
 * buildSnifferCreators picks creators out of the configuration's full list by kind through
 * appendCreators, so the built lists share the configuration's creator objects and make no new
 * ones.
 */
#include "sockets/JInet/Cda/JCustomCdaConfig.h"

#include <initializer_list>

#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/JProxySnifferCreatorBase.h"

namespace sockets::jinet {

namespace {

// Appends the configuration's creators of the kinds, in the order of the kinds.
void appendCreators(const JInetConfig& config, std::initializer_list<ProxySnifferKind> kinds,
                    JCustomCdaConfig::SnifferCreatorList& creators)
{
    const std::shared_ptr<const JInetConfig::SnifferCreatorList> all = config.getSnifferCreators();
    // The outer loop over the kinds fixes the output order. For each kind only the first matching
    // creator in the configuration's list is taken, and a kind with no match adds nothing.
    for (ProxySnifferKind kind : kinds) {
        for (const std::shared_ptr<IProxySnifferCreator>& creator : *all) {
            // A creator that does not derive from JProxySnifferCreatorBase has no kind here, so it
            // is never picked.
            const auto* base = dynamic_cast<const JProxySnifferCreatorBase*>(creator.get());
            if (base != nullptr && base->getKind() == kind) {
                creators.push_back(creator);
                break;
            }
        }
    }
}

} // namespace

void JCustomCdaConfig::buildSnifferCreators(SnifferCreatorList& creators) const
{
    // The list is cleared first, so it holds only this build's creators, even when no
    // configuration is set.
    creators.clear();
    if (!_config) return;
    if (_registryEnabled) appendCreators(*_config, {ProxySnifferKind::eRegistry}, creators);
    if (_browserEnabled)
        appendCreators(*_config,
                       {ProxySnifferKind::eIeDirect, ProxySnifferKind::eFirefoxDirect, ProxySnifferKind::eNetscapeDirect},
                       creators);
    if (_pacEnabled)
        appendCreators(*_config,
                       {ProxySnifferKind::eIeScript, ProxySnifferKind::eFirefoxScript, ProxySnifferKind::eNetscapeScript},
                       creators);
    // The SNMP creator comes from its own getter rather than by kind.
    if (_snmpEnabled) creators.push_back(_config->getSnmpSnifferCreator());
    if (_wpadEnabled) appendCreators(*_config, {ProxySnifferKind::eWpadScript}, creators);
}

void JCustomCdaConfig::setUserProxy(const JProxyEndpoint& proxy)
{
    // Example: eProxyHttp with host "proxy" and port 8080 is kept. The same entry with port 0
    // resets any earlier proxy, so a bad entry never leaves the old one in place.
    const bool usable = (proxy.type == eProxyHttp || proxy.type == eProxySocks) && proxy.host.getLength() != 0 &&
                        proxy.port != 0;
    if (usable)
        _userProxy = proxy;
    else
        _userProxy.reset();
}

void JCustomCdaConfig::buildScriptProcessorCreators(ScriptProcessorCreatorList& creators) const
{
    creators.clear();
    // The script processors depend only on pacEnabled; the whole configured list is copied in its
    // order.
    if (!_config || !_pacEnabled) return;
    const JInetConfig::ScriptProcessorCreatorList& all = _config->getScriptProcessorCreators();
    creators.assign(all.begin(), all.end());
}

} // namespace sockets::jinet
