#pragma once
// Decides whether a name presented in the peer's certificate (its common name
// or a DNS alternative name) is acceptable for a TLS connection.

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
    // The name to send as server name indication; empty for none.
    virtual std::string getExpectedName() const = 0;
};

} // namespace linksec::stream::openssl
