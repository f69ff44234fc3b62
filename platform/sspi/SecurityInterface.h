#pragma once
// The function table of the stand-in "SECUR32.DLL" (and "SECURITY.DLL"):
// InitSecurityInterfaceW and the four calls it lists, over the packages
// "NTLM" (ntlm/NtlmPackage.h), "Negotiate" (negotiate/NegotiatePackage.h) and
// "WDigest" (digest/DigestPackage.h).
//
// Handles are numbers into a process-wide table (safe across threads); a
// context keeps its credentials alive, so the two may be released in either
// order. Every call answers kSecEInternalError for a handle it does not know,
// for a missing argument it needs and for any failure without a status of its
// own; nothing is thrown.

#include "platform/sspi/SspiTypes.h"

namespace platform::sspi {

// AcquireCredentialsHandleW. package names one of the three packages (ASCII
// case ignored), else kSecESecpkgNotFound. Only kSecpkgCredOutbound is
// offered. authData is null or a SecWinntAuthIdentityW, copied before the
// call returns. principal is handed to the package (see each package).
// logonId, getKeyFunction and getKeyArgument are not used.
SecurityStatus acquireCredentialsHandle(const char16_t* principal, const char16_t* package,
                                        std::uint32_t credentialUse, void* logonId, void* authData,
                                        void* getKeyFunction, void* getKeyArgument, CredHandle* credential,
                                        TimeStamp* expiry);

// InitializeSecurityContextW. With no context (null or empty) a new one is
// made and, unless the call fails, written to newContext; with one, the
// exchange goes on in it. The output's first token buffer receives the token
// (its size is set to the token's), see SspiTypes.h for a buffer too small.
// The package's status otherwise: kSecIContinueNeeded, kSecEOk,
// kSecELogonDenied or kSecEInternalError. contextRequirements and
// dataRepresentation go to the package as given; reserved words are ignored;
// contextAttributes (when given) is set to 0.
SecurityStatus initializeSecurityContext(CredHandle* credential, CtxtHandle* context, const char16_t* targetName,
                                         std::uint32_t contextRequirements, std::uint32_t reserved1,
                                         std::uint32_t dataRepresentation, SecBufferDesc* input,
                                         std::uint32_t reserved2, CtxtHandle* newContext, SecBufferDesc* output,
                                         std::uint32_t* contextAttributes, TimeStamp* expiry);

// DeleteSecurityContext and FreeCredentialsHandle: kSecEOk and the handle
// emptied, or kSecEInternalError for an unknown handle.
SecurityStatus deleteSecurityContext(CtxtHandle* context);
SecurityStatus freeCredentialsHandle(CredHandle* credential);

// InitSecurityInterfaceW: the table of the four calls above.
SecurityFunctionTableW* initSecurityInterface();

}  // namespace platform::sspi
