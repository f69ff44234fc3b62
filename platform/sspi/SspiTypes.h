#pragma once
// The records, status numbers and function table of the security-package
// interface (SSPI) as the stand-in "SECUR32.DLL" offers them: the layouts and
// numbers callers written for that interface expect, with C++ fixed-width
// types. Only what the proxy authentication sessions use is here.
//
// Buffer convention of initializeSecurityContext: the caller hands in output
// buffers it owns. When a token does not fit, the call answers
// kSecEBufferTooSmall, sets the token buffer's size to what the token needs and
// keeps the token in the (then existing) context; the next call on that
// context with a large enough buffer hands it out with the status the package
// gave it, ignoring its input. So a caller may grow its buffer and retry, or
// treat the status as a failure.

#include <cstdint>
#include <string_view>

namespace platform::sspi {

// SECURITY_STATUS.
using SecurityStatus = std::int32_t;

inline constexpr SecurityStatus kSecEOk = 0;                                             // SEC_E_OK
inline constexpr SecurityStatus kSecIContinueNeeded = 0x00090312;                        // SEC_I_CONTINUE_NEEDED
inline constexpr SecurityStatus kSecEInternalError = static_cast<std::int32_t>(0x80090304);  // SEC_E_INTERNAL_ERROR
inline constexpr SecurityStatus kSecESecpkgNotFound = static_cast<std::int32_t>(0x80090305); // SEC_E_SECPKG_NOT_FOUND
inline constexpr SecurityStatus kSecELogonDenied = static_cast<std::int32_t>(0x8009030C);    // SEC_E_LOGON_DENIED
inline constexpr SecurityStatus kSecEBufferTooSmall = static_cast<std::int32_t>(0x80090321); // SEC_E_BUFFER_TOO_SMALL

// AcquireCredentialsHandleW's credential use.
inline constexpr std::uint32_t kSecpkgCredOutbound = 2;  // SECPKG_CRED_OUTBOUND

// Context requirements and data representations that callers pass; the
// packages here take them as given and need none of them.
inline constexpr std::uint32_t kIscReqStream = 0x00008000;             // ISC_REQ_STREAM
inline constexpr std::uint32_t kIscReqProxyBindings = 0x10000000;      // ISC_REQ_PROXY_BINDINGS
inline constexpr std::uint32_t kSecurityNativeDrep = 0x00000010;       // SECURITY_NATIVE_DREP
inline constexpr std::uint32_t kSecurityNetworkDrep = 0x00000000;      // SECURITY_NETWORK_DREP

// SEC_WINNT_AUTH_IDENTITY_W: three UTF-16 texts with their lengths in
// characters (no terminator counted); flags kSecWinntAuthIdentityUnicode.
inline constexpr std::uint32_t kSecWinntAuthIdentityUnicode = 2;  // SEC_WINNT_AUTH_IDENTITY_UNICODE

struct SecWinntAuthIdentityW
{
    const char16_t* User = nullptr;
    std::uint32_t UserLength = 0;
    const char16_t* Domain = nullptr;
    std::uint32_t DomainLength = 0;
    const char16_t* Password = nullptr;
    std::uint32_t PasswordLength = 0;
    std::uint32_t Flags = kSecWinntAuthIdentityUnicode;
};

// The identity of three texts; the texts must outlive it (the security
// functions copy them before they return).
inline SecWinntAuthIdentityW authIdentityOf(std::u16string_view user, std::u16string_view domain,
                                            std::u16string_view password)
{
    SecWinntAuthIdentityW identity;
    identity.User = user.data();
    identity.UserLength = static_cast<std::uint32_t>(user.size());
    identity.Domain = domain.data();
    identity.DomainLength = static_cast<std::uint32_t>(domain.size());
    identity.Password = password.data();
    identity.PasswordLength = static_cast<std::uint32_t>(password.size());
    return identity;
}

// SecHandle (CredHandle, CtxtHandle): both words zero is the empty handle.
struct SecHandle
{
    std::uintptr_t dwLower = 0;
    std::uintptr_t dwUpper = 0;

    bool empty() const { return dwLower == 0 && dwUpper == 0; }
};
using CredHandle = SecHandle;
using CtxtHandle = SecHandle;

// TimeStamp: expiry in 100-nanosecond units since 1601 (0: not known).
using TimeStamp = std::int64_t;

// SecBuffer types.
inline constexpr std::uint32_t kSecbufferEmpty = 0;      // SECBUFFER_EMPTY
inline constexpr std::uint32_t kSecbufferToken = 2;      // SECBUFFER_TOKEN
inline constexpr std::uint32_t kSecbufferPkgParams = 3;  // SECBUFFER_PKG_PARAMS

struct SecBuffer
{
    std::uint32_t cbBuffer = 0;
    std::uint32_t BufferType = kSecbufferEmpty;
    void* pvBuffer = nullptr;
};

inline constexpr std::uint32_t kSecbufferVersion = 0;  // SECBUFFER_VERSION

struct SecBufferDesc
{
    std::uint32_t ulVersion = kSecbufferVersion;
    std::uint32_t cBuffers = 0;
    SecBuffer* pBuffers = nullptr;
};

// AcquireCredentialsHandleW(principal, package, credentialUse, logonId,
// authData, getKeyFunction, getKeyArgument, credential, expiry).
using AcquireCredentialsHandleWFunction = SecurityStatus (*)(const char16_t*, const char16_t*, std::uint32_t, void*,
                                                             void*, void*, void*, CredHandle*, TimeStamp*);
// InitializeSecurityContextW(credential, context, targetName, contextReq,
// reserved1, targetDataRep, input, reserved2, newContext, output,
// contextAttributes, expiry).
using InitializeSecurityContextWFunction = SecurityStatus (*)(CredHandle*, CtxtHandle*, const char16_t*,
                                                              std::uint32_t, std::uint32_t, std::uint32_t,
                                                              SecBufferDesc*, std::uint32_t, CtxtHandle*,
                                                              SecBufferDesc*, std::uint32_t*, TimeStamp*);
using DeleteSecurityContextFunction = SecurityStatus (*)(CtxtHandle*);
using FreeCredentialsHandleFunction = SecurityStatus (*)(CredHandle*);

// SecurityFunctionTableW, reduced to the calls of this interface that the
// system makes.
struct SecurityFunctionTableW
{
    std::uint32_t dwVersion = 1;
    AcquireCredentialsHandleWFunction AcquireCredentialsHandleW = nullptr;
    InitializeSecurityContextWFunction InitializeSecurityContextW = nullptr;
    DeleteSecurityContextFunction DeleteSecurityContext = nullptr;
    FreeCredentialsHandleFunction FreeCredentialsHandle = nullptr;
};

// InitSecurityInterfaceW: the library's table, valid for the whole run.
using InitSecurityInterfaceWFunction = SecurityFunctionTableW* (*)();

}  // namespace platform::sspi
