#pragma once
// Accepts names that end with a domain suffix, for connections made without
// an expected host. An empty suffix accepts nothing: a connection that knows
// neither host nor domain cannot tell a gateway from any other server.

#include "sockets/LinkSec/Stream/OpenSSL/ICertNameChecker.h"

namespace linksec::stream::openssl {

class DefaultNameChecker : public ICertNameChecker
{
public:
    explicit DefaultNameChecker(std::string suffix) : _suffix(std::move(suffix)) {}

    // Passes when the name ends with the suffix, ignoring ASCII case.
    QvResult check(std::string_view presentedName) const override;
    // An address never carries the domain: always eBadCertificate.
    QvResult checkAddress(std::span<const std::uint8_t> presentedAddress) const override;
    std::string getExpectedName() const override { return {}; }

private:
    std::string _suffix;
};

} // namespace linksec::stream::openssl
