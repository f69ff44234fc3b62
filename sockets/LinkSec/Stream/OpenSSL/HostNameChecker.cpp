#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"

#include "platform/net/AddressInfo.h"
#include "platform/net/AddressText.h"
#include "platform/net/WinSockLastError.h"
#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/OpenSSL/AsciiNames.h"

#include <algorithm>
#include <array>

namespace linksec::stream::openssl {

namespace {

// "*.<rest>" where rest has at least two labels, none of them empty or
// holding another "*".
bool isUsableWildcard(std::string_view name)
{
    if (name.size() < 2 || name[0] != '*' || name[1] != '.')
        return false;
    const std::string_view rest = name.substr(2);
    if (rest.empty() || rest.find('*') != std::string_view::npos || rest.front() == '.' || rest.back() == '.')
        return false;
    return rest.find('.') != std::string_view::npos && rest.find("..") == std::string_view::npos;
}

bool matches(std::string_view host, std::string_view name)
{
    if (host.empty() || name.empty())
        return false;
    if (name[0] != '*')
        return equalsIgnoringAsciiCase(host, name);
    if (!isUsableWildcard(name))
        return false;
    // The star covers the host's first label, which must not be empty.
    const std::size_t dot = host.find('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    return equalsIgnoringAsciiCase(host.substr(dot + 1), name.substr(2));
}

std::vector<std::uint8_t> addressBytesOf(std::string_view host)
{
    if (host.empty() || host.size() >= platform::net::kAddressTextCapacity)
        return {};
    const std::u16string text(host.begin(), host.end());
    std::array<std::uint8_t, 16> bytes{};
    if (platform::net::inetPtonW(platform::net::kAfInet, text.c_str(), bytes.data()) == 1)
        return {bytes.begin(), bytes.begin() + 4};
    if (platform::net::inetPtonW(platform::net::kAfInet6, text.c_str(), bytes.data()) == 1)
        return {bytes.begin(), bytes.end()};
    // The connection reads the host with the name lookup, which also takes the
    // shorthand forms ("10.0.1", "0x7f.0.0.1", "2130706433"): what it reads as
    // numeric is an address here too.
    const std::string node(host);
    platform::net::AddrInfoHints hints;
    hints.flags = platform::net::kAiNumericHost;
    std::vector<platform::net::AddrInfoEntry> entries;
    // A name is no failure of the caller's socket calls: their last error stays.
    const int lastError = platform::net::wsaGetLastError();
    const int answered = platform::net::getAddrInfo(node.c_str(), nullptr, &hints, entries);
    platform::net::wsaSetLastError(lastError);
    if (answered != 0 || entries.empty())
        return {};
    const platform::net::SocketAddress& address = entries.front().address;
    if (address.family() == platform::net::kAfInet) {
        const std::uint8_t* const start = address.data() + 4;   // network order
        return {start, start + 4};
    }
    if (address.family() == platform::net::kAfInet6) {
        const platform::net::SocketAddress::Ipv6Bytes ipv6 = address.ipv6();
        return {ipv6.begin(), ipv6.end()};
    }
    return {};
}

} // namespace

HostNameChecker::HostNameChecker(std::string host) : _host(std::move(host)), _hostAddress(addressBytesOf(_host)) {}

QvResult HostNameChecker::check(std::string_view presentedName) const
{
    if (_hostAddress.empty() && matches(_host, presentedName))
        return QvResult(QvError::eNoError);
    return QvResult(QvSecurityError::eBadCertificate);
}

QvResult HostNameChecker::checkAddress(std::span<const std::uint8_t> presentedAddress) const
{
    if (!_hostAddress.empty() && std::ranges::equal(_hostAddress, presentedAddress))
        return QvResult(QvError::eNoError);
    return QvResult(QvSecurityError::eBadCertificate);
}

} // namespace linksec::stream::openssl
