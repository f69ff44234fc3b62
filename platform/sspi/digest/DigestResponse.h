#pragma once
// The Digest response (RFC 2617 section 3.2.2, RFC 7616 section 3.4) with
// MD5 and MD5-sess, qop "auth", "auth-int" or none (RFC 2069), and the
// parameter text of the Authorization value that carries it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sspi/digest/DigestChallenge.h"

namespace platform::sspi::digest {

// The MD5 digest of the body in lower-case hexadecimal (32 characters); of
// empty input "d41d8cd98f00b204e9800998ecf8427e".
inline constexpr std::string_view kEmptyBodyDigest = "d41d8cd98f00b204e9800998ecf8427e";

struct DigestInputs
{
    std::string_view user;      // UTF-8
    std::string_view password;  // UTF-8
    std::string_view method;
    std::string_view uri;
    std::string_view bodyDigest = kEmptyBodyDigest;  // for "auth-int"
    std::string_view clientNonce;
    std::uint32_t nonceCount = 1;
};

// The qop this client answers with: "auth" when offered, else "auth-int"
// when offered, else "" when the challenge names none; nothing when it
// offers only others.
std::optional<std::string> chooseQop(const DigestChallenge& challenge);

// The response value in lower-case hexadecimal for that qop ("" for none),
// or nothing for an algorithm other than MD5 and MD5-sess.
std::optional<std::string> digestResponseValue(const DigestChallenge& challenge, const DigestInputs& inputs,
                                               std::string_view qop);

// The parameter text that follows "Digest " (username, realm, nonce, uri,
// algorithm when the challenge named one, response, opaque when given, and
// with a qop: qop, nc as eight hexadecimal digits and cnonce), or nothing
// when chooseQop or digestResponseValue give nothing.
std::optional<std::string> digestAuthorization(const DigestChallenge& challenge, const DigestInputs& inputs);

}  // namespace platform::sspi::digest
