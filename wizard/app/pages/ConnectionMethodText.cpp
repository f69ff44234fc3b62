/*
 * Turns a connection spec into one row of text from its method, port and flags, plus the proxy
 * host and port for proxy methods. A failed getter or an unknown method gives nullopt.
 */
#include "wizard/app/pages/ConnectionMethodText.h"

#include "wizard/app/resources/WizardText.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"

namespace {

// Method values are matched one by one, not as bits: a method of 3 matches no case and is not
// listed.
constexpr uint32 kDirect = 1;
constexpr uint32 kHttpProxy = 2;
constexpr uint32 kSocksProxy = 4;
constexpr uint32 kTransparentProxy = 8;
constexpr uint32 kDirectSsl = 32;
constexpr uint8 kFlagByDnsName = 1;
constexpr uint8 kFlagIpv6 = 2;

}  // namespace

std::optional<std::u16string> connectionMethodText(const WizConnectionSpecView& spec)
{
    uint32 method = 0;
    uint16 port = 0;
    uint8 flags = 0;
    if (spec.getMethod(method).failed() || spec.getPort(port).failed() || spec.getFlags(flags).failed())
        return std::nullopt;

    QvString text;
    switch (method) {
    case kDirect:
        text.format(u"Direct to port %hu", port);
        break;
    case kHttpProxy:
    case kSocksProxy: {
        sockets::jinet::JProxyDef proxy;
        // A proxy method whose proxy cannot be read is not listed.
        if (spec.getProxy(proxy).failed()) return std::nullopt;
        QvString proxyText;
        const QvString host = proxy.getPlainHostText();
        proxyText.format(u"%s:%hu", host.getText(), proxy.port);
        text.format(method == kHttpProxy ? u"HTTP proxy %s" : u"SOCKS proxy %s", proxyText.getText());
        break;
    }
    case kTransparentProxy:
        text = u"Transparent proxy";
        break;
    case kDirectSsl:
        text.format(u"Direct SSL to port %hu", port);
        break;
    default:
        return std::nullopt;
    }
    // Example: method 32, port 443 and flags 3 give "Direct SSL to port 443, DNS, IPv6".
    if (flags & kFlagByDnsName) text += u", DNS";
    text += (flags & kFlagIpv6) ? u", IPv6" : u", IPv4";
    return toUiText(text);
}
