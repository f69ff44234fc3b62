#pragma once
// The "NTLM" package: an NTLMv2 client (no LM, no NTLMv1, no signing or
// sealing). It needs an identity: Linux holds no NTLM secret of the logged-on
// user, so acquiring credentials without one fails.
//
// Steps of a context: the first (no input) gives the NEGOTIATE message and
// kSecIContinueNeeded; the second takes the CHALLENGE message from the input
// token buffer and gives the AUTHENTICATE message and kSecEOk. A challenge that
// does not parse, or any further step, is kSecEInternalError.

#include <memory>

#include "platform/sspi/SecurityPackage.h"

namespace platform::sspi::ntlm {

std::unique_ptr<PackageCredentials> acquireNtlmCredentials(const char16_t* principal,
                                                           std::unique_ptr<PackageIdentity> identity,
                                                           SecurityStatus& status);

}  // namespace platform::sspi::ntlm
