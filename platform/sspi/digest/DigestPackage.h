#pragma once
// The "WDigest" package: HTTP Digest answers (DigestResponse.h) for the
// identity given when the credentials were acquired (user and password; the
// domain is not used, the realm comes from the challenge). An identity is
// required.
//
// A step takes, from the input buffers: the token buffer holding the
// challenge's parameter text (after "Digest ", UTF-8, up to a zero byte),
// the first kSecbufferPkgParams buffer holding the request method and the
// second the body's MD5 digest in hexadecimal (used with qop "auth-int";
// the digest of no body when missing). The target name is the digest URI.
// It answers kSecEOk with the zero-terminated parameter text of the
// Authorization value that follows "Digest ", or kSecEInternalError for a
// challenge that does not parse or asks for what this client cannot do, a
// missing method or target. Each step draws a fresh client nonce; the nonce
// count starts at 00000001 and counts the context's answers to one nonce.

#include <memory>

#include "platform/sspi/SecurityPackage.h"

namespace platform::sspi::digest {

std::unique_ptr<PackageCredentials> acquireDigestCredentials(const char16_t* principal,
                                                             std::unique_ptr<PackageIdentity> identity,
                                                             SecurityStatus& status);

}  // namespace platform::sspi::digest
