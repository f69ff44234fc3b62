#pragma once
// The SSPI binding of one authentication provider: at construction it takes the function
// table of the process's security library (CSecur32_Dll: "SECUR32.DLL", else
// "SECURITY.DLL", through "InitSecurityInterfaceW"), and afterwards only reads it, so the
// calls may come from any thread. Without a table, or without one of its functions,
// every call answers SEC_E_SECPKG_NOT_FOUND.

#include "sockets/JInet/Auth/IAuthSspiHelper.h"

namespace sockets::jinet {

class JAuthSspiHelper : public IAuthSspiHelper
{
public:
    JAuthSspiHelper();
    JAuthSspiHelper(const JAuthSspiHelper&) = delete;
    JAuthSspiHelper& operator=(const JAuthSspiHelper&) = delete;

    // Whether a function table was bound.
    bool isBound() const { return _table != nullptr; }

    SecurityStatus acquireCredentialsHandle(const QvChar* principal, const QvChar* package, uint32 credentialUse,
                                            void* logonId, void* authData, void* getKeyFunction, void* getKeyArgument,
                                            CredHandle* credential, TimeStamp* expiry) override;
    SecurityStatus initializeSecurityContext(CredHandle* credential, CtxtHandle* context, const QvChar* targetName,
                                             uint32 contextRequirements, uint32 reserved1, uint32 dataRepresentation,
                                             SecBufferDesc* input, uint32 reserved2, CtxtHandle* newContext,
                                             SecBufferDesc* output, uint32* contextAttributes,
                                             TimeStamp* expiry) override;
    SecurityStatus deleteSecurityContext(CtxtHandle* context) override;
    SecurityStatus freeCredentialsHandle(CredHandle* credential) override;

private:
    const platform::sspi::SecurityFunctionTableW* _table = nullptr;
};

} // namespace sockets::jinet
