#pragma once
// The SSPI function table that one authentication provider loads once and shares among
// its SSPI-based factory creators (Negotiate, NTLM, Digest) and their sessions. Each call
// takes the arguments of the SSPI function of the same name and answers its status, or
// SEC_E_SECPKG_NOT_FOUND (platform::sspi::kSecESecpkgNotFound) when no security library
// could be bound, so a caller never needs to ask whether the table is there.

#include "platform/sspi/SspiTypes.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class IAuthSspiHelper
{
public:
    using SecurityStatus = platform::sspi::SecurityStatus;
    using CredHandle = platform::sspi::CredHandle;
    using CtxtHandle = platform::sspi::CtxtHandle;
    using SecBufferDesc = platform::sspi::SecBufferDesc;
    using TimeStamp = platform::sspi::TimeStamp;

    virtual ~IAuthSspiHelper() = default;

    virtual SecurityStatus acquireCredentialsHandle(const QvChar* principal, const QvChar* package, uint32 credentialUse,
                                                    void* logonId, void* authData, void* getKeyFunction,
                                                    void* getKeyArgument, CredHandle* credential,
                                                    TimeStamp* expiry) = 0;
    virtual SecurityStatus initializeSecurityContext(CredHandle* credential, CtxtHandle* context,
                                                     const QvChar* targetName, uint32 contextRequirements,
                                                     uint32 reserved1, uint32 dataRepresentation, SecBufferDesc* input,
                                                     uint32 reserved2, CtxtHandle* newContext, SecBufferDesc* output,
                                                     uint32* contextAttributes, TimeStamp* expiry) = 0;
    virtual SecurityStatus deleteSecurityContext(CtxtHandle* context) = 0;
    virtual SecurityStatus freeCredentialsHandle(CredHandle* credential) = 0;
};

} // namespace sockets::jinet
