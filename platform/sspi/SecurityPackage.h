#pragma once
// What a security package of the stand-in "SECUR32.DLL" implements: the
// function table (SecurityInterface.h) keeps handles and buffers, a package
// only turns credentials and tokens into tokens.
//
// A package is named case-insensitively ("NTLM", "Negotiate", "WDigest").
// acquireCredentials is AcquireCredentialsHandleW for that package; each
// credentials object makes any number of contexts, which run one exchange
// each.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sspi/PackageIdentity.h"
#include "platform/sspi/SspiTypes.h"

namespace platform::sspi {

// What initializeSecurityContext asked for, as it was passed (packages ignore
// what has no meaning here, but see it unchanged).
struct ContextRequest
{
    std::u16string_view targetName;  // empty when none was given
    std::uint32_t contextRequirements = 0;
    std::uint32_t dataRepresentation = 0;
};

// One step's answer: a status and the token for the peer (possibly empty).
struct ContextStep
{
    SecurityStatus status = kSecEInternalError;
    std::vector<std::uint8_t> token;
};

class PackageContext
{
public:
    virtual ~PackageContext() = default;
    // One call of initializeSecurityContext: input is null for the first
    // step, else the caller's input buffers.
    virtual ContextStep step(const ContextRequest& request, const SecBufferDesc* input) = 0;
};

class PackageCredentials
{
public:
    virtual ~PackageCredentials() = default;
    // A new context (first step not run yet), or null with the failure status.
    virtual std::unique_ptr<PackageContext> makeContext(const ContextRequest& request, SecurityStatus& status) = 0;
};

// AcquireCredentialsHandleW of one package: principal is the caller's text
// (null when none was given), identity the copied identity (null when none).
// The credentials, or null with kSecEInternalError (or the package's status).
using AcquireCredentialsFunction = std::unique_ptr<PackageCredentials> (*)(const char16_t* principal,
                                                                           std::unique_ptr<PackageIdentity> identity,
                                                                           SecurityStatus& status);

}  // namespace platform::sspi
