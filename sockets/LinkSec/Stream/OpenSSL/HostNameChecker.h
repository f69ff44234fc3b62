#pragma once
// Accepts the names that cover the host the connection was made to: the host
// itself, or a wildcard "*.<rest>" where "*" stands for exactly one label
// (RFC 6125). Partial-label wildcards ("*c", "a*.b.c"), a bare "*" and
// wildcards over a single label ("*.c") match nothing. ASCII case is ignored.
// A host that is an IP address (also in a shorthand form the name lookup reads
// as one, such as "127.1") matches only an IP-address alternative name with the
// same bytes, never a DNS name or a wildcard (RFC 6125).

#include "sockets/LinkSec/Stream/OpenSSL/ICertNameChecker.h"

#include <vector>

namespace linksec::stream::openssl {

class HostNameChecker : public ICertNameChecker
{
public:
    explicit HostNameChecker(std::string host);

    QvResult check(std::string_view presentedName) const override;
    QvResult checkAddress(std::span<const std::uint8_t> presentedAddress) const override;
    std::string getExpectedName() const override { return _host; }

private:
    std::string _host;
    // The host's address bytes when it is an IPv4 or IPv6 address; else empty.
    std::vector<std::uint8_t> _hostAddress;
};

} // namespace linksec::stream::openssl
