#pragma once
// Decides whether a name presented in the peer's certificate (its common name,
// a DNS or an IP-address alternative name) is acceptable for a TLS connection.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/Shared/Code/QvResult.h"

namespace linksec::stream::openssl {

class ICertNameChecker
{
public:
    virtual ~ICertNameChecker() = default;
    // eNoError when the name is acceptable, else eBadCertificate with an
    // empty message.
    virtual QvResult check(std::string_view presentedName) const = 0;
    // The same for an IP-address alternative name (4 or 16 bytes, network order).
    virtual QvResult checkAddress(std::span<const std::uint8_t> presentedAddress) const = 0;
    // The name to send as server name indication; empty for none.
    virtual std::string getExpectedName() const = 0;
};

} // namespace linksec::stream::openssl
