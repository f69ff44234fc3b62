// libFuzzer target for the NTLM CHALLENGE message parser: the message comes
// from the proxy. Any input is refused or parsed without a fault, and what
// parses can be answered.
// Built and run by scripts/fuzz.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/sspi/ntlm/NtlmMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::sspi::ntlm;
    const auto challenge = parseChallengeMessage(std::span<const std::uint8_t>(data, size));
    if (challenge) {
        const ClientChallenge clientChallenge{};
        answerChallenge(*challenge, u"user", u"domain", u"password", clientChallenge, 0);
    }
    return 0;
}
