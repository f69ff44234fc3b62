/*
 * Provides the "WDigest" package. Each context step reads the challenge, the method and the body
 * digest from the caller's input buffers, draws a client nonce with OpenSSL's RAND_bytes and has
 * DigestResponse.cpp build the Authorization parameter text from the stored identity. The context
 * keeps only the last nonce it answered and its count, so answers to one nonce are numbered 1, 2,
 * 3, and a new nonce starts again at 1.
 */
#include "platform/sspi/digest/DigestPackage.h"

#include <openssl/rand.h>

#include "platform/sspi/IdentityCredentials.h"
#include "platform/sspi/InputBuffers.h"
#include "platform/sspi/digest/DigestResponse.h"

namespace platform::sspi::digest {

namespace {

// The buffer's text up to its first zero byte.
std::string_view textOf(std::span<const std::uint8_t> buffer)
{
    // A buffer with no zero byte is taken whole; a buffer that starts with a zero byte gives empty
    // text.
    std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    return text.substr(0, text.find('\0'));
}

std::optional<std::string> randomClientNonce()
{
    // 16 random bytes become 32 lower-case hex characters, high nibble first, so the byte 0xA7
    // gives "a7". A failing generator gives nothing.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string nonce;
    for (unsigned char byte : bytes) {
        nonce.push_back(kHex[byte >> 4]);
        nonce.push_back(kHex[byte & 0x0F]);
    }
    return nonce;
}

class DigestContext : public PackageContext
{
public:
    explicit DigestContext(std::shared_ptr<const PackageIdentity> identity) : _identity(std::move(identity)) {}

    ContextStep step(const ContextRequest& request, const SecBufferDesc* input) override
    {
        const std::optional<DigestChallenge> challenge =
            parseDigestChallenge(textOf(firstBufferOfType(input, kSecbufferToken)));
        const std::string_view method = textOf(bufferOfType(input, kSecbufferPkgParams, 0));
        const std::string_view bodyDigest = textOf(bufferOfType(input, kSecbufferPkgParams, 1));
        const std::optional<std::string> clientNonce = randomClientNonce();
        // Returning {} gives ContextStep's defaults: kSecEInternalError and no token.
        if (!challenge || method.empty() || request.targetName.empty() || !clientNonce) return {};

        _nonceCount = challenge->nonce == _lastNonce ? _nonceCount + 1 : 1;
        _lastNonce = challenge->nonce;
        const SecureBytes user = utf8(_identity->user());
        const SecureBytes password = utf8(_identity->password());
        const SecureBytes uri = utf8(request.targetName);
        DigestInputs inputs;
        inputs.user = asChars(user);
        inputs.password = asChars(password);
        inputs.method = method;
        inputs.uri = asChars(uri);
        if (!bodyDigest.empty()) inputs.bodyDigest = bodyDigest;
        inputs.clientNonce = *clientNonce;
        inputs.nonceCount = _nonceCount;
        const std::optional<std::string> text = digestAuthorization(*challenge, inputs);
        if (!text) return {};
        ContextStep answer{kSecEOk, {text->begin(), text->end()}};
        // The zero byte makes the token zero-terminated text, and it counts in the token's size.
        answer.token.push_back(0);
        return answer;
    }

private:
    std::shared_ptr<const PackageIdentity> _identity;
    std::string _lastNonce;
    std::uint32_t _nonceCount = 0;
};

}  // namespace

std::unique_ptr<PackageCredentials> acquireDigestCredentials(const char16_t*,
                                                             std::unique_ptr<PackageIdentity> identity,
                                                             SecurityStatus& status)
{
    // The principal is not used by this package.
    return acquireWithIdentity<DigestContext>(std::move(identity), status);
}

}  // namespace platform::sspi::digest
