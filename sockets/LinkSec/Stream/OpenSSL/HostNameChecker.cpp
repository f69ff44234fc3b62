#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"

#include "platform/net/AddressText.h"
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
    if (host.size() >= platform::net::kAddressTextCapacity)
        return {};
    const std::u16string text(host.begin(), host.end());
    std::array<std::uint8_t, 16> bytes{};
    if (platform::net::inetPtonW(platform::net::kAfInet, text.c_str(), bytes.data()) == 1)
        return {bytes.begin(), bytes.begin() + 4};
    if (platform::net::inetPtonW(platform::net::kAfInet6, text.c_str(), bytes.data()) == 1)
        return {bytes.begin(), bytes.end()};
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
