#pragma once
// The credentials handle and security context of one SSPI-based session, with the
// binding they were made through; both are released when the holder goes (the context
// with DeleteSecurityContext, the credentials with FreeCredentialsHandle).

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Auth/IAuthSspiHelper.h"

namespace sockets::jinet {

class JSspiHandles
{
public:
    explicit JSspiHandles(std::shared_ptr<IAuthSspiHelper> sspi) : _sspi(std::move(sspi)) {}
    ~JSspiHandles();
    JSspiHandles(const JSspiHandles&) = delete;
    JSspiHandles& operator=(const JSspiHandles&) = delete;

    // Outbound credentials of the package for the principal (null: none) and identity
    // (null: the package's default credentials); the package's status.
    IAuthSspiHelper::SecurityStatus acquire(const QvChar* principal, const QvChar* package,
                                            platform::sspi::SecWinntAuthIdentityW* identity);
    // One initializeSecurityContext step on these credentials, continuing the context
    // when continueContext is set (else starting it); the new context replaces the kept one.
    IAuthSspiHelper::SecurityStatus step(bool continueContext, const QvChar* targetName, uint32 contextRequirements,
                                         uint32 dataRepresentation, platform::sspi::SecBufferDesc* input,
                                         platform::sspi::SecBufferDesc* output);
    bool hasContext() const { return !_context.empty(); }

private:
    std::shared_ptr<IAuthSspiHelper> _sspi;
    platform::sspi::CredHandle _credentials;
    platform::sspi::CtxtHandle _context;
};

// Whether a further challenge is of the session's scheme: the name (any case) followed
// by white space or the end. Otherwise logs at level 3 "Mismatch between auth factory
// and auth session schemes: expected="<scheme>" received="<as many characters>"".
bool sspiChallengeOfScheme(const QvString& scheme, const QvString& challenge);

} // namespace sockets::jinet
