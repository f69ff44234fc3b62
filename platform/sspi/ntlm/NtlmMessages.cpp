/*
 * Builds and parses NTLMSSP messages. header makes a zero-filled fixed part carrying the signature
 * and type, and the put and get helpers read and write little-endian integers at fixed offsets.
 * parseChallengeMessage checks the size, signature and type. Then readField checks the target
 * information record against the message bounds, and readTargetInfo walks the AV pairs for an
 * optional timestamp. answerChallenge derives the key and proof through NtlmCrypto, fills
 * AuthenticateFields and hands them to authenticateMessage. That function appends each payload
 * after the 64-byte header and points its record at it.
 */
#include "platform/sspi/ntlm/NtlmMessages.h"

#include <cstring>

#include "platform/memory/SecureZero.h"
#include "platform/sspi/PackageIdentity.h"

namespace platform::sspi::ntlm {

namespace {

constexpr std::uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr std::size_t kNegotiateHeaderSize = 32;
constexpr std::size_t kChallengeHeaderSize = 32;     // up to the reserved field
// The target information record sits at bytes 40..47, so a message announcing it must hold at
// least 48 bytes.
constexpr std::size_t kChallengeTargetInfoEnd = 48;  // with the target information field
constexpr std::size_t kAuthenticateHeaderSize = 64;

// put16 and put32 write the low byte first. Callers pass only offsets inside the fixed header they
// sized.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// get16 and get32 do no bounds checks; each caller has already checked the size.
std::uint16_t get16(std::span<const std::uint8_t> in, std::size_t at)
{
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

std::uint32_t get32(std::span<const std::uint8_t> in, std::size_t at)
{
    return std::uint32_t{in[at]} | std::uint32_t{in[at + 1]} << 8 | std::uint32_t{in[at + 2]} << 16 |
           std::uint32_t{in[at + 3]} << 24;
}

std::vector<std::uint8_t> header(std::size_t size, std::uint32_t type)
{
    // Zero-filling leaves every field that is not written as length 0 and offset 0.
    std::vector<std::uint8_t> message(size, 0);
    std::memcpy(message.data(), kSignature, sizeof kSignature);
    put32(message, 8, type);
    return message;
}

// Reads the field record at `at`; false when the field lies outside the message.
bool readField(std::span<const std::uint8_t> message, std::size_t at, std::vector<std::uint8_t>& field)
{
    // A record holds a 16-bit length at at, a maximum length at at + 2 (not read) and a 32-bit
    // offset at at + 4.
    const std::size_t length = get16(message, at);
    const std::size_t offset = get32(message, at + 4);
    // Checking the offset first and then comparing the length with the remaining bytes avoids
    // overflow. With size 60, offset 56 and length 8, 8 > 4 rejects the field.
    if (offset > message.size() || length > message.size() - offset) return false;
    field.assign(message.begin() + offset, message.begin() + offset + length);
    return true;
}

// Walks the AV pairs up to MsvAvEol; false when one runs past the field.
bool readTargetInfo(std::span<const std::uint8_t> info, std::optional<std::uint64_t>& timestamp)
{
    std::size_t at = 0;
    // Each pair is a 2-byte id, a 2-byte length and its value; the loop stops when fewer than 4
    // bytes remain.
    while (info.size() - at >= 4) {
        const std::uint16_t id = get16(info, at);
        const std::size_t length = get16(info, at + 2);
        at += 4;
        if (length > info.size() - at) return false;
        // MsvAvEol ends the walk even if bytes follow it, but only after its length was checked to
        // fit.
        if (id == kMsvAvEol) return true;
        if (id == kMsvAvTimestamp && length == 8) {
            // The timestamp is taken only from an 8-byte value, low 32 bits first; a later
            // timestamp pair overwrites an earlier one.
            timestamp = std::uint64_t{get32(info, at)} | std::uint64_t{get32(info, at + 4)} << 32;
        }
        at += length;
    }
    // Without MsvAvEol, the pairs must end exactly at the field's end, so 1 to 3 leftover bytes
    // reject it. An empty field is accepted.
    return at == info.size();
}

std::vector<std::uint8_t> toVector(const SecureBytes& bytes)
{
    return {bytes.data(), bytes.data() + bytes.size()};
}

}  // namespace

std::vector<std::uint8_t> negotiateMessage()
{
    std::vector<std::uint8_t> message = header(kNegotiateHeaderSize, kNegotiateMessageType);
    put32(message, 12, kClientFlags);
    // Domain (16) and workstation (24) fields: empty, pointing at the end.
    put32(message, 20, kNegotiateHeaderSize);
    put32(message, 28, kNegotiateHeaderSize);
    return message;
}

std::optional<ChallengeMessage> parseChallengeMessage(std::span<const std::uint8_t> message)
{
    // The size check runs first, so the memcmp and the reads at 8, 20 and 24 stay inside the 32
    // bytes.
    if (message.size() < kChallengeHeaderSize || std::memcmp(message.data(), kSignature, sizeof kSignature) != 0 ||
        get32(message, 8) != kChallengeMessageType) {
        return std::nullopt;
    }
    ChallengeMessage challenge;
    challenge.flags = get32(message, 20);
    std::memcpy(challenge.serverChallenge.data(), message.data() + 24, challenge.serverChallenge.size());
    // Without this flag, targetInfo stays empty and timestamp stays unset.
    if ((challenge.flags & kNegotiateTargetInfo) != 0) {
        if (message.size() < kChallengeTargetInfoEnd) return std::nullopt;
        if (!readField(message, 40, challenge.targetInfo) ||
            !readTargetInfo(challenge.targetInfo, challenge.timestamp)) {
            return std::nullopt;
        }
    }
    return challenge;
}

std::vector<std::uint8_t> authenticateMessage(const AuthenticateFields& fields)
{
    std::vector<std::uint8_t> message = header(kAuthenticateHeaderSize, kAuthenticateMessageType);
    // This order fixes both the records (at 12, 20, 28, 36, 44) and the order of the payloads.
    const std::vector<std::uint8_t>* payloads[] = {&fields.lmResponse, &fields.ntResponse, &fields.domain,
                                                   &fields.user, &fields.workstation};
    std::size_t at = 12;
    for (const std::vector<std::uint8_t>* payload : payloads) {
        // Returns an empty vector, dropping the partly built message.
        if (payload->size() > 0xFFFF) return {};
        put16(message, at, static_cast<std::uint16_t>(payload->size()));
        put16(message, at + 2, static_cast<std::uint16_t>(payload->size()));
        // The offset is the current size, which is where this payload is appended. A 24-byte LM
        // response lands at 64, and the NT response then starts at 88.
        put32(message, at + 4, static_cast<std::uint32_t>(message.size()));
        message.insert(message.end(), payload->begin(), payload->end());
        // After the five records, at is 52, the session key record written below with length 0.
        at += 8;
    }
    // The encrypted random session key field (52): empty, at the end.
    put32(message, 56, static_cast<std::uint32_t>(message.size()));
    put32(message, 60, fields.flags);
    return message;
}

std::vector<std::uint8_t> answerChallenge(const ChallengeMessage& challenge, std::u16string_view user,
                                          std::u16string_view domain, std::u16string_view password,
                                          const ClientChallenge& clientChallenge, std::uint64_t fileTime)
{
    const NtlmKey responseKey = ntowfV2(ntHash(password), user, domain);
    const std::vector<std::uint8_t> blob =
        clientBlob(challenge.timestamp.value_or(fileTime), clientChallenge, challenge.targetInfo);
    const std::array<std::uint8_t, 16> proof = ntProofStr(responseKey, challenge.serverChallenge, blob);

    AuthenticateFields fields;
    // The flags are the server's flags intersected with the client's request, plus Unicode and
    // NTLM. OEM is then removed because the strings are sent as UTF-16LE.
    fields.flags = (challenge.flags & kClientFlags) | kNegotiateUnicode | kNegotiateNtlm;
    fields.flags &= ~kNegotiateOem;
    if (challenge.timestamp) {
        fields.lmResponse.assign(24, 0);
    } else {
        const std::array<std::uint8_t, 24> lm = lmV2Response(responseKey, challenge.serverChallenge, clientChallenge);
        fields.lmResponse.assign(lm.begin(), lm.end());
    }
    // The NT response is the 16-byte proof followed by the blob.
    fields.ntResponse.assign(proof.begin(), proof.end());
    fields.ntResponse.insert(fields.ntResponse.end(), blob.begin(), blob.end());
    fields.domain = toVector(utf16LittleEndian(domain));
    // workstation stays empty, so its record has length 0.
    fields.user = toVector(utf16LittleEndian(user));
    return authenticateMessage(fields);
}

}  // namespace platform::sspi::ntlm
