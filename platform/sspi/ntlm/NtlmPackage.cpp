/*
 * Implements the NTLM package as a two-step client context. NtlmContext keeps the shared identity
 * and a step counter. The first step returns the NEGOTIATE message. The second parses the
 * CHALLENGE from the first token buffer and answers with AUTHENTICATE built from the identity's
 * user, domain and password. acquireNtlmCredentials ignores the principal and passes the identity
 * on to acquireWithIdentity.
 */
#include "platform/sspi/ntlm/NtlmPackage.h"

#include <openssl/rand.h>

#include "platform/sspi/IdentityCredentials.h"
#include "platform/sspi/InputBuffers.h"
#include "platform/sspi/ntlm/NtlmMessages.h"
#include "platform/time/Clocks.h"

namespace platform::sspi::ntlm {

namespace {

class NtlmContext : public PackageContext
{
public:
    explicit NtlmContext(std::shared_ptr<const PackageIdentity> identity) : _identity(std::move(identity)) {}

    ContextStep step(const ContextRequest&, const SecBufferDesc* input) override
    {
        // The counter advances on every call, even one that fails, so a failed second step cannot
        // be retried on the same context.
        switch (_stepsDone++) {
        case 0:
            return {kSecIContinueNeeded, negotiateMessage()};
        case 1:
            return answer(firstBufferOfType(input, kSecbufferToken));
        default:
            // Later steps return a value-initialized ContextStep, the same result answer gives on
            // failure.
            return {};
        }
    }

private:
    ContextStep answer(std::span<const std::uint8_t> token) const
    {
        const std::optional<ChallengeMessage> challenge = parseChallengeMessage(token);
        ClientChallenge clientChallenge;
        // Each answer uses a fresh random 8-byte client challenge; a random-generator failure
        // fails the step.
        if (!challenge || RAND_bytes(clientChallenge.data(), static_cast<int>(clientChallenge.size())) != 1) {
            return {};
        }
        std::vector<std::uint8_t> message =
            answerChallenge(*challenge, _identity->user(), _identity->domain(), _identity->password(),
                            clientChallenge, platform::time::systemTimeAsFileTime());
        // authenticateMessage gives an empty vector when a field is too long for its 16-bit
        // length.
        if (message.empty()) return {};
        return {kSecEOk, std::move(message)};
    }

    std::shared_ptr<const PackageIdentity> _identity;
    int _stepsDone = 0;
};

}  // namespace

std::unique_ptr<PackageCredentials> acquireNtlmCredentials(const char16_t*, std::unique_ptr<PackageIdentity> identity,
                                                           SecurityStatus& status)
{
    return acquireWithIdentity<NtlmContext>(std::move(identity), status);
}

}  // namespace platform::sspi::ntlm
