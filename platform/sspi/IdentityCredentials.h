#pragma once
// Credentials of a package that needs an explicit identity and keeps it for
// its contexts ("NTLM", "WDigest"): Context is made from the shared identity.

#include <memory>

#include "platform/sspi/SecurityPackage.h"

namespace platform::sspi {

template <typename Context>
class IdentityCredentials : public PackageCredentials
{
public:
    explicit IdentityCredentials(std::unique_ptr<PackageIdentity> identity) : _identity(std::move(identity)) {}

    std::unique_ptr<PackageContext> makeContext(const ContextRequest&, SecurityStatus&) override
    {
        return std::make_unique<Context>(_identity);
    }

private:
    std::shared_ptr<const PackageIdentity> _identity;
};

// The credentials, or null with kSecEInternalError without an identity: Linux
// has no secret of the logged-on user for these packages.
template <typename Context>
std::unique_ptr<PackageCredentials> acquireWithIdentity(std::unique_ptr<PackageIdentity> identity,
                                                        SecurityStatus& status)
{
    if (!identity) {
        status = kSecEInternalError;
        return nullptr;
    }
    status = kSecEOk;
    return std::make_unique<IdentityCredentials<Context>>(std::move(identity));
}

}  // namespace platform::sspi
