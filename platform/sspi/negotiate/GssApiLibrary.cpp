/*
 * Loads the GSSAPI library on demand and fills a GssApi table with its calls and two name-type
 * symbols.
 */
#include "platform/sspi/negotiate/GssApiLibrary.h"

#include "platform/process/OnDemandLibrary.h"

namespace platform::sspi::negotiate {

namespace {

bool bindAll(const process::OnDemandLibrary& library, GssApi& api)
{
    // The && chain stops at the first symbol that cannot be bound and reports failure. The last
    // two are data symbols, bound as pointers to the library's gss_OID variables.
    return library.bind(api.acquireCred, "gss_acquire_cred") &&
           library.bind(api.acquireCredWithPassword, "gss_acquire_cred_with_password") &&
           library.bind(api.importName, "gss_import_name") &&
           library.bind(api.initSecContext, "gss_init_sec_context") &&
           library.bind(api.releaseBuffer, "gss_release_buffer") &&
           library.bind(api.releaseCred, "gss_release_cred") &&
           library.bind(api.releaseName, "gss_release_name") &&
           library.bind(api.deleteSecContext, "gss_delete_sec_context") &&
           library.bind(api.hostBasedServiceNameType, "GSS_C_NT_HOSTBASED_SERVICE") &&
           library.bind(api.userNameType, "GSS_C_NT_USER_NAME");
}

}  // namespace

const GssApi* gssApi()
{
    return process::onDemandTable<GssApi>(QV_GSSAPI_LIBRARY, "Kerberos authentication (Negotiate)", &bindAll);
}

}  // namespace platform::sspi::negotiate
