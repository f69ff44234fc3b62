#pragma once
// The three NTLMSSP messages of an HTTP exchange: the client's NEGOTIATE
// (type 1), the server's CHALLENGE (type 2, bytes from outside, parsed with
// every length and offset checked) and the client's AUTHENTICATE (type 3).
// All start with the signature "NTLMSSP\0" and a little-endian message type;
// variable fields are (length, maximum length, offset) records pointing into
// the payload after the fixed header.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/sspi/ntlm/NtlmCrypto.h"

namespace platform::sspi::ntlm {

inline constexpr std::uint32_t kNegotiateUnicode = 0x00000001;
inline constexpr std::uint32_t kNegotiateOem = 0x00000002;
inline constexpr std::uint32_t kRequestTarget = 0x00000004;
inline constexpr std::uint32_t kNegotiateNtlm = 0x00000200;
inline constexpr std::uint32_t kNegotiateAlwaysSign = 0x00008000;
inline constexpr std::uint32_t kNegotiateExtendedSessionSecurity = 0x00080000;
inline constexpr std::uint32_t kNegotiateTargetInfo = 0x00800000;
inline constexpr std::uint32_t kNegotiate128 = 0x20000000;
inline constexpr std::uint32_t kNegotiate56 = 0x80000000;

// What the client asks for in its NEGOTIATE message.
inline constexpr std::uint32_t kClientFlags = kNegotiateUnicode | kNegotiateOem | kRequestTarget | kNegotiateNtlm |
                                              kNegotiateAlwaysSign | kNegotiateExtendedSessionSecurity |
                                              kNegotiate128 | kNegotiate56;

inline constexpr std::uint32_t kNegotiateMessageType = 1;
inline constexpr std::uint32_t kChallengeMessageType = 2;
inline constexpr std::uint32_t kAuthenticateMessageType = 3;

// The AV pair ids the client reads from the target information.
inline constexpr std::uint16_t kMsvAvEol = 0;
inline constexpr std::uint16_t kMsvAvTimestamp = 7;

// NEGOTIATE: the client flags, empty domain and workstation fields.
std::vector<std::uint8_t> negotiateMessage();

struct ChallengeMessage
{
    std::uint32_t flags = 0;
    ServerChallenge serverChallenge{};
    std::vector<std::uint8_t> targetInfo;  // the AV pairs as sent, with their MsvAvEol
    std::optional<std::uint64_t> timestamp;  // MsvAvTimestamp, when the server gave one
};

// A CHALLENGE message, or nothing when the bytes are not one: wrong signature
// or type, a header shorter than 32 bytes, or, when the flags announce target
// information (kNegotiateTargetInfo), a target information field outside the
// message or AV pairs that run past it. The target name is not read: NTLMv2
// does not use it, and some servers fill its field with garbage.
std::optional<ChallengeMessage> parseChallengeMessage(std::span<const std::uint8_t> message);

struct AuthenticateFields
{
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> lmResponse;
    std::vector<std::uint8_t> ntResponse;
    std::vector<std::uint8_t> domain;       // UTF-16LE
    std::vector<std::uint8_t> user;         // UTF-16LE
    std::vector<std::uint8_t> workstation;  // UTF-16LE
};

// AUTHENTICATE: the fixed 64-byte header (no version, no MIC), then the
// payload in the order LM response, NT response, domain, user, workstation;
// the session key field is empty (no key exchange). Empty when a field is
// longer than its 16-bit length can say.
std::vector<std::uint8_t> authenticateMessage(const AuthenticateFields& fields);

// The client's answer to a challenge with NTLMv2: the responses computed from
// the password, user and domain, the client challenge and the time (the
// server's MsvAvTimestamp when it sent one, which also makes the LM response
// zeros, as the protocol asks).
std::vector<std::uint8_t> answerChallenge(const ChallengeMessage& challenge, std::u16string_view user,
                                          std::u16string_view domain, std::u16string_view password,
                                          const ClientChallenge& clientChallenge, std::uint64_t fileTime);

}  // namespace platform::sspi::ntlm
