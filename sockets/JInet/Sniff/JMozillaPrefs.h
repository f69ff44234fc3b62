#pragma once
// The proxy preferences of a Mozilla browser, read from its loaded settings.

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class JSettingsMozillaBase;

class JMozillaPrefs
{
public:
    JMozillaPrefs() = delete;

    // "network.proxy.type" as a decimal number; 0 when missing or unreadable.
    static int32 getProxyType(const JSettingsMozillaBase& settings);
    // The proxy of "network.proxy.<protocol>" (trimmed of white space and "[" on
    // the left, of white space and "]" on the right) and
    // "network.proxy.<protocol>_port": false without a host or with a port
    // outside 1 to 65535.
    static bool getProxy(const JSettingsMozillaBase& settings, const QvChar* protocol, JProxyType type,
                         JProxyEndpoint& endpoint);
    // "network.proxy.autoconfig_url"; empty when missing.
    static QvString getAutoConfigUrl(const JSettingsMozillaBase& settings);
};

} // namespace sockets::jinet
