#pragma once
// The parameters of an HTTP Digest challenge (RFC 7616 section 3.3, RFC
// 2617): the text after "Digest ", a comma-separated list of name=value
// pairs whose values are tokens or quoted strings. Bytes from the proxy:
// everything is checked, nothing is trusted to be well formed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sspi::digest {

struct DigestChallenge
{
    std::string realm;
    std::string nonce;
    std::optional<std::string> opaque;
    std::optional<std::string> algorithm;  // as sent, for example "MD5" or "MD5-sess"
    std::vector<std::string> qopOptions;   // the qop list split at commas, as sent
    bool stale = false;
};

// The challenge, or nothing when the text is not a list of name=value pairs
// (unterminated quoted string, a name without "=", a stray character after a
// value), when a parameter appears twice, or when it has no nonce. Names are
// compared without regard to ASCII case; unknown names are skipped.
std::optional<DigestChallenge> parseDigestChallenge(std::string_view parameters);

}  // namespace platform::sspi::digest
