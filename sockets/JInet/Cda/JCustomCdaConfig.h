#pragma once
// The sources of the wizard's custom detection runs: six switches over the
// sniffers and script processors of the library configuration.
//
//   switch             default  enables
//   snmpEnabled        off      the SNMP sniffer ("Dynamic")
//   wpadEnabled        on       the WPAD script sniffer
//   pacEnabled         on       the IE, Firefox and Netscape script sniffers, both script processors
//   browserEnabled     on       the IE, Firefox and Netscape direct sniffers
//   registryEnabled    on       the stored-list sniffer
//   directEnabled      on       not used by discovery: the runner tells detection whether to try direct
//
// The lists share the configuration's creators. A user proxy, when set, joins
// each run's discovery as found by the "User" source.

#include <memory>
#include <optional>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class IProxySnifferCreator;
class IScriptProcessorCreator;
class JInetConfig;

class JCustomCdaConfig
{
public:
    using SnifferCreatorList = std::vector<std::shared_ptr<IProxySnifferCreator>>;
    using ScriptProcessorCreatorList = std::vector<std::shared_ptr<IScriptProcessorCreator>>;

    JCustomCdaConfig() = default;
    virtual ~JCustomCdaConfig() = default;
    JCustomCdaConfig(const JCustomCdaConfig&) = delete;
    JCustomCdaConfig& operator=(const JCustomCdaConfig&) = delete;

    virtual void setSnmpEnabled(bool enabled) { _snmpEnabled = enabled; }
    virtual void setWpadEnabled(bool enabled) { _wpadEnabled = enabled; }
    virtual void setPacEnabled(bool enabled) { _pacEnabled = enabled; }
    virtual void setBrowserEnabled(bool enabled) { _browserEnabled = enabled; }
    virtual void setRegistryEnabled(bool enabled) { _registryEnabled = enabled; }
    virtual void setDirectEnabled(bool enabled) { _directEnabled = enabled; }

    bool isDirectEnabled() const { return _directEnabled; }

    // The proxy the user typed in: type eProxyHttp or eProxySocks, a host name or
    // IPv4 text and a port. Any other type or an empty host or port 0 clears it.
    virtual void setUserProxy(const JProxyEndpoint& proxy);
    virtual void clearUserProxy() { _userProxy.reset(); }
    const std::optional<JProxyEndpoint>& getUserProxy() const { return _userProxy; }

    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }

    // Replaces the list's content with the enabled sources' creators, in the order
    // stored list, IE, Firefox, Netscape direct, IE, Firefox, Netscape script,
    // SNMP ("Dynamic"), WPAD script. Without a configuration the list stays empty.
    void buildSnifferCreators(SnifferCreatorList& creators) const;
    // Replaces the list's content with the script parser's and the WinHTTP
    // processor's creators while pacEnabled; else empties it.
    void buildScriptProcessorCreators(ScriptProcessorCreatorList& creators) const;

private:
    std::shared_ptr<JInetConfig> _config;
    bool _snmpEnabled = false;
    bool _wpadEnabled = true;
    bool _pacEnabled = true;
    bool _browserEnabled = true;
    bool _registryEnabled = true;
    bool _directEnabled = true;
    std::optional<JProxyEndpoint> _userProxy;
};

} // namespace sockets::jinet
