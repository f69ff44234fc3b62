/*
 * Derives the NTLMv2 secrets and responses. ntHash is MD4 of the UTF-16LE password. ntowfV2
 * upper-cases the user name through a binary search of the generated mapping table and HMACs user
 * then domain, keyed with that hash. ntProofStr, lmV2Response and sessionBaseKey each run hmacMd5
 * keyed with the response key over different inputs. hmacMd5 fetches OpenSSL's HMAC anew on every
 * call and throws when any step fails. NtlmKey wipes its bytes on destruction, so every temporary
 * key is cleared when it leaves scope.
 */
#include "platform/sspi/ntlm/NtlmCrypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "platform/memory/SecureZero.h"
#include "platform/sspi/PackageIdentity.h"
#include "platform/sspi/ntlm/Md4.h"

namespace platform::sspi::ntlm {

namespace {

// One entry of the mapping table: a BMP code unit and its upper-case form.
struct UpperCaseMapping
{
    char16_t from;
    char16_t to;
};

// The simple uppercase mappings of the Basic Multilingual Plane, in code point order.
constexpr UpperCaseMapping kUpperCaseMappings[] = {
#include "platform/sspi/ntlm/UpperCaseTable.inc"
};

// The user name is upper-cased code unit by code unit with the Unicode simple case
// mapping, independent of any locale; surrogates and unmapped units stay.
char16_t upperCase(char16_t c)
{
    // lower_bound needs the table sorted ascending by from. It finds the first entry not below c,
    // and that entry is a mapping only when its from equals c.
    const auto* end = std::end(kUpperCaseMappings);
    const auto* found = std::lower_bound(std::begin(kUpperCaseMappings), end, c,
                                         [](const UpperCaseMapping& mapping, char16_t unit) { return mapping.from < unit; });
    return found != end && found->from == c ? found->to : c;
}

// HMAC-MD5 of the concatenated parts.
template <std::size_t N>
void hmacMd5(std::span<const std::uint8_t> key, std::initializer_list<std::span<const std::uint8_t>> parts,
             std::array<std::uint8_t, N>& out)
{
    // The output must be 16 bytes, the size of an MD5-based HMAC.
    static_assert(N == 16);
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    // A mutable array is used because the OpenSSL parameter constructor takes a non-const char
    // pointer; length 0 lets it measure the string.
    char digestName[] = "MD5";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_END};
    // The done chain stops at the first failure, so later updates and the final are skipped once
    // init or an update fails.
    bool done = context && EVP_MAC_init(context, key.data(), key.size(), parameters) == 1;
    for (const auto& part : parts) {
        done = done && EVP_MAC_update(context, part.data(), part.size()) == 1;
    }
    std::size_t length = 0;
    // The final must also report exactly N bytes written.
    done = done && EVP_MAC_final(context, out.data(), &length, out.size()) == 1 && length == N;
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    // The context and MAC are freed before throwing, so every failure path, including a missing
    // HMAC or MD5 implementation, releases them.
    if (!done) throw std::runtime_error("HMAC-MD5 is not available");
}

}  // namespace

NtlmKey::~NtlmKey()
{
    platform::memory::secureZero(bytes.data(), bytes.size());
}

NtlmKey ntHash(std::u16string_view password)
{
    const SecureBytes encoded = utf16LittleEndian(password);
    NtlmKey key;
    key.bytes = md4(encoded.span());
    return key;
}

NtlmKey ntowfV2(const NtlmKey& ntHash, std::u16string_view user, std::u16string_view domain)
{
    SecureBytes upperUser = utf16LittleEndian(user);
    // Each little-endian code unit is read, mapped and written back in place; i + 1 < size skips a
    // trailing odd byte. For example, bytes 61 00 ('a') become 41 00 ('A'). The domain is not
    // upper-cased.
    for (std::size_t i = 0; i + 1 < upperUser.size(); i += 2) {
        const char16_t upper = upperCase(static_cast<char16_t>(upperUser.data()[i] | upperUser.data()[i + 1] << 8));
        upperUser.data()[i] = static_cast<std::uint8_t>(upper & 0xFF);
        upperUser.data()[i + 1] = static_cast<std::uint8_t>(upper >> 8);
    }
    const SecureBytes encodedDomain = utf16LittleEndian(domain);
    NtlmKey key;
    hmacMd5(ntHash.bytes, {upperUser.span(), encodedDomain.span()}, key.bytes);
    return key;
}

std::vector<std::uint8_t> clientBlob(std::uint64_t fileTime, const ClientChallenge& clientChallenge,
                                     std::span<const std::uint8_t> targetInfo)
{
    // Layout: bytes 0..7 are 1, 1 and six zeros, 8..15 the time, 16..23 the client challenge,
    // 24..27 zeros, then target info and four zeros. A 20-byte target info gives 28 + 20 + 4 = 52
    // bytes.
    std::vector<std::uint8_t> blob = {1, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) blob.push_back(static_cast<std::uint8_t>(fileTime >> (8 * i)));
    blob.insert(blob.end(), clientChallenge.begin(), clientChallenge.end());
    blob.insert(blob.end(), 4, 0);
    blob.insert(blob.end(), targetInfo.begin(), targetInfo.end());
    blob.insert(blob.end(), 4, 0);
    return blob;
}

std::array<std::uint8_t, 16> ntProofStr(const NtlmKey& responseKey, const ServerChallenge& serverChallenge,
                                        std::span<const std::uint8_t> blob)
{
    std::array<std::uint8_t, 16> proof;
    // The HMAC covers the server challenge followed by the whole blob, as one concatenated input.
    hmacMd5(responseKey.bytes, {serverChallenge, blob}, proof);
    return proof;
}

std::array<std::uint8_t, 24> lmV2Response(const NtlmKey& responseKey, const ServerChallenge& serverChallenge,
                                          const ClientChallenge& clientChallenge)
{
    std::array<std::uint8_t, 16> mac;
    hmacMd5(responseKey.bytes, {serverChallenge, clientChallenge}, mac);
    std::array<std::uint8_t, 24> response;
    // The 24-byte response is the 16-byte MAC followed by the 8-byte client challenge.
    std::copy(mac.begin(), mac.end(), response.begin());
    std::copy(clientChallenge.begin(), clientChallenge.end(), response.begin() + 16);
    return response;
}

NtlmKey sessionBaseKey(const NtlmKey& responseKey, std::span<const std::uint8_t, 16> proof)
{
    NtlmKey key;
    hmacMd5(responseKey.bytes, {proof}, key.bytes);
    return key;
}

}  // namespace platform::sspi::ntlm
