#pragma once
// The "Negotiate" package: SPNEGO with Kerberos through MIT GSSAPI.
//
// Credentials: without an identity, the default credentials cache
// (KRB5CCNAME) must hold a ticket-granting ticket, else acquisition fails;
// with one, a ticket is obtained now for user@REALM with the password
// (gss_acquire_cred_with_password), the realm being the domain upper-cased,
// or the default realm when the domain is empty (a user name that already
// holds "@" is taken as it is). The identity is not kept.
//
// Target: the host-based service "HTTP@<host>" from the target name of the
// first initializeSecurityContext, else from the principal given at
// acquisition. A target whose host is an IP address cannot name a Kerberos
// service: given as the principal, acquisition fails; given as the target
// name, the first step fails.
//
// Steps: GSS_S_CONTINUE_NEEDED gives kSecIContinueNeeded, GSS_S_COMPLETE
// kSecEOk, refused or expired credentials kSecELogonDenied, every other
// failure kSecEInternalError. Tokens are as large as Kerberos makes them.

#include <memory>

#include "platform/sspi/SecurityPackage.h"

namespace platform::sspi::negotiate {

std::unique_ptr<PackageCredentials> acquireNegotiateCredentials(const char16_t* principal,
                                                                std::unique_ptr<PackageIdentity> identity,
                                                                SecurityStatus& status);

}  // namespace platform::sspi::negotiate
