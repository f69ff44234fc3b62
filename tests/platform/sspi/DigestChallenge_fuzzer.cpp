// libFuzzer target for the Digest challenge parser: the parameters come from
// the proxy. Any input is refused or parsed without a fault, and what parses
// is answered or refused cleanly.
// Built and run by scripts/fuzz.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sspi/digest/DigestChallenge.h"
#include "platform/sspi/digest/DigestResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::sspi::digest;
    const auto challenge = parseDigestChallenge(std::string_view(reinterpret_cast<const char*>(data), size));
    if (challenge) {
        DigestInputs inputs;
        inputs.user = "user";
        inputs.password = "password";
        inputs.method = "CONNECT";
        inputs.uri = "host:443";
        inputs.clientNonce = "0a4f113b";
        digestAuthorization(*challenge, inputs);
    }
    return 0;
}
