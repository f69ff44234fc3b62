/*
 * Forwards four SSPI calls through the function table taken from the security library at
 * construction. Each call checks both the table and its own entry, so a table that lacks one
 * function still answers the others. A missing entry yields kSecESecpkgNotFound instead of a call
 * through null. Arguments and status pass through as given.
 */
#include "sockets/JInet/Auth/JAuthSspiHelper.h"

#include "runtime/Code/CSecur32_Dll.h"

namespace sockets::jinet {

using platform::sspi::kSecESecpkgNotFound;

JAuthSspiHelper::JAuthSspiHelper()
{
    // A null library leaves _table null, which turns every later call into kSecESecpkgNotFound;
    // isBound reports this state.
    const CSecur32_Dll* library = CSecur32_Dll::get();
    if (library != nullptr) _table = library->pFunctionTable;
}

IAuthSspiHelper::SecurityStatus JAuthSspiHelper::acquireCredentialsHandle(const QvChar* principal,
                                                                          const QvChar* package, uint32 credentialUse,
                                                                          void* logonId, void* authData,
                                                                          void* getKeyFunction, void* getKeyArgument,
                                                                          CredHandle* credential, TimeStamp* expiry)
{
    // On the not-found path the library is never reached, so the credential handle and expiry are
    // left exactly as the caller passed them.
    if (_table == nullptr || _table->AcquireCredentialsHandleW == nullptr) return kSecESecpkgNotFound;
    return _table->AcquireCredentialsHandleW(principal, package, credentialUse, logonId, authData, getKeyFunction,
                                             getKeyArgument, credential, expiry);
}

IAuthSspiHelper::SecurityStatus JAuthSspiHelper::initializeSecurityContext(
    CredHandle* credential, CtxtHandle* context, const QvChar* targetName, uint32 contextRequirements,
    uint32 reserved1, uint32 dataRepresentation, SecBufferDesc* input, uint32 reserved2, CtxtHandle* newContext,
    SecBufferDesc* output, uint32* contextAttributes, TimeStamp* expiry)
{
    // newContext, output and contextAttributes are filled only when the entry exists; after
    // kSecESecpkgNotFound they hold whatever the caller put there.
    if (_table == nullptr || _table->InitializeSecurityContextW == nullptr) return kSecESecpkgNotFound;
    return _table->InitializeSecurityContextW(credential, context, targetName, contextRequirements, reserved1,
                                              dataRepresentation, input, reserved2, newContext, output,
                                              contextAttributes, expiry);
}

IAuthSspiHelper::SecurityStatus JAuthSspiHelper::deleteSecurityContext(CtxtHandle* context)
{
    if (_table == nullptr || _table->DeleteSecurityContext == nullptr) return kSecESecpkgNotFound;
    return _table->DeleteSecurityContext(context);
}

IAuthSspiHelper::SecurityStatus JAuthSspiHelper::freeCredentialsHandle(CredHandle* credential)
{
    if (_table == nullptr || _table->FreeCredentialsHandle == nullptr) return kSecESecpkgNotFound;
    return _table->FreeCredentialsHandle(credential);
}

} // namespace sockets::jinet
