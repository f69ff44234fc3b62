#pragma once
// Accepts the names that cover the host the connection was made to: the host
// itself, or a wildcard "*.<rest>" where "*" stands for exactly one label
// (RFC 6125). Partial-label wildcards ("*c", "a*.b.c"), a bare "*" and
// wildcards over a single label ("*.c") match nothing. ASCII case is ignored.

#include "sockets/LinkSec/Stream/OpenSSL/ICertNameChecker.h"

namespace linksec::stream::openssl {

class HostNameChecker : public ICertNameChecker
{
public:
    explicit HostNameChecker(std::string host) : _host(std::move(host)) {}

    QvResult check(std::string_view presentedName) const override;
    std::string getExpectedName() const override { return _host; }

private:
    std::string _host;
};

} // namespace linksec::stream::openssl
