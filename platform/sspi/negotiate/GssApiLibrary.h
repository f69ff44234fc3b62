#pragma once
// MIT GSSAPI, which carries the "Negotiate" package, loaded when the package
// is first used: a program that never authenticates with Negotiate never maps
// the Kerberos libraries.

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>

namespace platform::sspi::negotiate {

// The GSSAPI calls and names that the package uses.
struct GssApi
{
    decltype(::gss_acquire_cred)* acquireCred = nullptr;
    decltype(::gss_acquire_cred_with_password)* acquireCredWithPassword = nullptr;
    decltype(::gss_import_name)* importName = nullptr;
    decltype(::gss_init_sec_context)* initSecContext = nullptr;
    decltype(::gss_release_buffer)* releaseBuffer = nullptr;
    decltype(::gss_release_cred)* releaseCred = nullptr;
    decltype(::gss_release_name)* releaseName = nullptr;
    decltype(::gss_delete_sec_context)* deleteSecContext = nullptr;
    gss_OID* hostBasedServiceNameType = nullptr;  // GSS_C_NT_HOSTBASED_SERVICE
    gss_OID* userNameType = nullptr;              // GSS_C_NT_USER_NAME
};

// The library's calls, loaded on the first call (once per process, from any
// thread); nullptr when the library cannot be loaded or lacks one of them
// (logged once).
const GssApi* gssApi();

}  // namespace platform::sspi::negotiate
