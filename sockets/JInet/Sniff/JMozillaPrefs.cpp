/*
 * Reads the Mozilla proxy preferences from loaded settings, turning the port and type texts into
 * numbers and checking their ranges before use.
 */
#include "sockets/JInet/Sniff/JMozillaPrefs.h"

#include "sockets/JInet/Sniff/JSettingsMozillaBase.h"

namespace sockets::jinet {

namespace {

constexpr int64 kHighestPort = 65535;

// The decimal number of the value; 0 when the value is missing or holds none.
int64 decimalValue(const JSettingsMozillaBase& settings, const QvString& key)
{
    QvString text;
    int64 value = 0;
    // A missing key and text that toInt64 cannot read both give 0; for example, "abc" gives 0.
    if (!settings.getValue(key, text) || text.toInt64(value).failed()) return 0;
    return value;
}

} // namespace

int32 JMozillaPrefs::getProxyType(const JSettingsMozillaBase& settings)
{
    const int64 type = decimalValue(settings, u"network.proxy.type");
    // A value outside the int32 range, such as 4294967296, gives 0 instead of a truncated number.
    return type < INT32_MIN || type > INT32_MAX ? 0 : static_cast<int32>(type);
}

bool JMozillaPrefs::getProxy(const JSettingsMozillaBase& settings, const QvChar* protocol, JProxyType type,
                             JProxyEndpoint& endpoint)
{
    const QvString hostKey = QvString(u"network.proxy.") + protocol;
    QvString host;
    settings.getValue(hostKey, host);
    // The brackets are trimmed so that an IPv6 host such as " [::1] " becomes "::1".
    host.trimLeft(u" \t\r\n[");
    host.trimRight(u" \t\r\n]");
    // The port key is the host key followed by "_port", for example "network.proxy.http_port".
    const int64 port = decimalValue(settings, hostKey + u"_port");
    // A missing port reads as 0 and is rejected, as is 70000. On false, endpoint is left
    // untouched.
    if (host.getLength() == 0 || port < 1 || port > kHighestPort) return false;
    endpoint = JProxyEndpoint(type, host, static_cast<uint16>(port));
    return true;
}

QvString JMozillaPrefs::getAutoConfigUrl(const JSettingsMozillaBase& settings)
{
    QvString url;
    settings.getValue(u"network.proxy.autoconfig_url", url);
    return url;
}

} // namespace sockets::jinet
