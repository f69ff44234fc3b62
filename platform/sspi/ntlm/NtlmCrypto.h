#pragma once
// The NTLMv2 computations (the NTLM protocol's NTOWFv2 and
// ComputeResponse for NTLMv2): the NT hash (MD4 of the UTF-16LE password),
// the response key, the client blob, NTProofStr, the two responses and the
// session base key. HMAC-MD5 comes from OpenSSL. Keys wipe themselves.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform::sspi::ntlm {

// A 16-byte secret (hash or key), overwritten with zeros when it goes.
struct NtlmKey
{
    std::array<std::uint8_t, 16> bytes{};

    NtlmKey() = default;
    NtlmKey(const NtlmKey&) = default;
    NtlmKey& operator=(const NtlmKey&) = default;
    ~NtlmKey();
};

using ServerChallenge = std::array<std::uint8_t, 8>;
using ClientChallenge = std::array<std::uint8_t, 8>;

// MD4 of the password in UTF-16LE.
NtlmKey ntHash(std::u16string_view password);

// NTOWFv2: HMAC-MD5 keyed with the NT hash over the upper-cased user name and
// the domain as given, in UTF-16LE. Upper-casing covers the Latin, Greek and
// Cyrillic letters of the first Unicode blocks.
NtlmKey ntowfV2(const NtlmKey& ntHash, std::u16string_view user, std::u16string_view domain);

// The NTLMv2 client blob ("temp"): versions 1 and 1, six zero bytes, the time
// (FILETIME, little-endian), the client challenge, four zero bytes, the
// server's target information as received, four zero bytes.
std::vector<std::uint8_t> clientBlob(std::uint64_t fileTime, const ClientChallenge& clientChallenge,
                                     std::span<const std::uint8_t> targetInfo);

// HMAC-MD5 keyed with the response key over the server challenge and the blob.
std::array<std::uint8_t, 16> ntProofStr(const NtlmKey& responseKey, const ServerChallenge& serverChallenge,
                                        std::span<const std::uint8_t> blob);

// The LMv2 response: HMAC-MD5 over both challenges, then the client challenge.
std::array<std::uint8_t, 24> lmV2Response(const NtlmKey& responseKey, const ServerChallenge& serverChallenge,
                                          const ClientChallenge& clientChallenge);

// HMAC-MD5 keyed with the response key over NTProofStr.
NtlmKey sessionBaseKey(const NtlmKey& responseKey, std::span<const std::uint8_t, 16> proof);

}  // namespace platform::sspi::ntlm
