/*
 * Seals data with AES-256-GCM under a key loaded from one of two ProtectionKeyFile objects chosen
 * by a scope byte, and opens such blobs again. protect builds the inner record in a SecureBytes,
 * draws a fresh nonce, feeds the header and entropy as authenticated data, encrypts, and stores
 * the tag in the header. unprotect checks the header, loads the key the blob names, decrypts,
 * checks the tag, and only then parses the record. Both hold an OpensslErrorQueueMark while
 * OpenSSL runs.
 */
#include "platform/dpapi/DataProtector.h"

#include "platform/dpapi/DpapiErrorCodes.h"
#include "platform/dpapi/ProtectionKeyLocation.h"
#include "platform/openssl/OpensslErrorQueueMark.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace platform::dpapi {

namespace {

constexpr std::uint8_t kFormatVersion = 1;
constexpr std::uint8_t kUserScope = 1;
constexpr std::uint8_t kMachineScope = 2;
constexpr std::size_t kHeaderSize = 2;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kNonceOffset = kHeaderSize;
constexpr std::size_t kTagOffset = kNonceOffset + kNonceSize;
// The offsets trace the layout: nonce at 2, tag at 2 + 12 = 14, ciphertext at 14 + 16 = 30.
constexpr std::size_t kCiphertextOffset = kTagOffset + kTagSize;
constexpr std::size_t kDescriptionCountSize = 4;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes int lengths; larger inputs go through in pieces. With out null the
// bytes are additional authenticated data.
bool cipherUpdate(EVP_CIPHER_CTX* context, bool encrypt, std::span<const std::uint8_t> in, std::uint8_t* out)
{
    // Pieces of 2^30 bytes stay below INT_MAX, so the int cast never truncates; a 3 GiB input goes
    // through as three pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    while (!in.empty()) {
        const std::size_t piece = std::min(in.size(), kPiece);
        int produced = 0;
        int ok = encrypt ? EVP_EncryptUpdate(context, out, &produced, in.data(), static_cast<int>(piece))
                         : EVP_DecryptUpdate(context, out, &produced, in.data(), static_cast<int>(piece));
        if (ok != 1) {
            return false;
        }
        // For authenticated data out is null and must stay null; for GCM the output equals the
        // piece length, so out moves past what was written.
        if (out != nullptr) {
            out += produced;
        }
        in = in.subspan(piece);
    }
    return true;
}

bool addAuthenticatedData(EVP_CIPHER_CTX* context, bool encrypt, std::span<const std::uint8_t> header,
                          std::span<const std::uint8_t> entropy)
{
    // Header first, then entropy, in both directions, or the tags differ; an empty entropy adds
    // nothing.
    return cipherUpdate(context, encrypt, header, nullptr) && cipherUpdate(context, encrypt, entropy, nullptr);
}

void writeBigEndian32(std::uint8_t* out, std::uint32_t value)
{
    // Most significant byte first: 6 becomes 00 00 00 06.
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t readBigEndian32(const std::uint8_t* in)
{
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3];
}

}  // namespace

DataProtector::DataProtector(std::filesystem::path userKeyFile, std::filesystem::path machineKeyFile)
    : _userKey(std::move(userKeyFile)),
      _machineKey(std::move(machineKeyFile))
{
}

DataProtector DataProtector::withDefaultKeys()
{
    return DataProtector(defaultUserKeyFile(), defaultMachineKeyFile());
}

const ProtectionKeyFile& DataProtector::_keyFile(std::uint8_t scope) const
{
    // Any scope other than machine picks the user key; unprotect has already refused unknown scope
    // bytes before calling this.
    return scope == kMachineScope ? _machineKey : _userKey;
}

std::uint32_t DataProtector::protect(std::span<const std::uint8_t> data,
                                     std::u16string_view description,
                                     std::span<const std::uint8_t> entropy,
                                     std::uint32_t flags,
                                     std::vector<std::uint8_t>& blob) const
{
    const std::uint8_t scope = (flags & kCryptProtectLocalMachine) != 0 ? kMachineScope : kUserScope;

    constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();
    // A description of n UTF-16 units takes 2n bytes, which must fit the 32-bit count; up to
    // 0x7FFFFFFF units pass.
    if (description.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        return kErrorInvalidParameter;
    }
    const std::size_t descriptionBytes = description.size() * 2;
    // Written as a subtraction so the sealed size, 30 + 4 + description bytes + data, cannot
    // overflow size_t.
    if (data.size() > kMaxSize - kCiphertextOffset - kDescriptionCountSize - descriptionBytes) {
        return kErrorInvalidParameter;
    }

    SecureBytes key;
    // The key comes before any output is built, so a key error leaves blob untouched.
    if (std::uint32_t error = _keyFile(scope).loadOrCreate(key); error != kErrorSuccess) {
        return error;
    }

    SecureBytes inner(kDescriptionCountSize + descriptionBytes + data.size());
    writeBigEndian32(inner.data(), static_cast<std::uint32_t>(descriptionBytes));
    std::uint8_t* cursor = inner.data() + kDescriptionCountSize;
    // Each unit is stored low byte first: u'A', 0x0041, becomes 41 00.
    for (char16_t unit : description) {
        *cursor++ = static_cast<std::uint8_t>(unit & 0xFF);
        *cursor++ = static_cast<std::uint8_t>(unit >> 8);
    }
    // Skipped for empty data, whose pointer may be null.
    if (!data.empty()) {
        std::memcpy(cursor, data.data(), data.size());
    }

    platform::openssl::OpensslErrorQueueMark keepQueue;
    // sealed is exactly 30 bytes longer than inner, since GCM output is as long as its input.
    std::vector<std::uint8_t> sealed(kCiphertextOffset + inner.size());
    sealed[0] = kFormatVersion;
    sealed[1] = scope;
    // A new random nonce for every blob; GCM must never see the same nonce twice under one key.
    if (RAND_bytes(sealed.data() + kNonceOffset, static_cast<int>(kNonceSize)) != 1) {
        return kNteFail;
    }

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int finalBytes = 0;
    // For GCM the final step writes no bytes, so the end pointer serves as its output; the tag can
    // be fetched only after that final step.
    if (context == nullptr ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data() + kNonceOffset) != 1 ||
        !addAuthenticatedData(context.get(), true, {sealed.data(), kHeaderSize}, entropy) ||
        !cipherUpdate(context.get(), true, inner.span(), sealed.data() + kCiphertextOffset) ||
        EVP_EncryptFinal_ex(context.get(), sealed.data() + sealed.size(), &finalBytes) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            sealed.data() + kTagOffset) != 1) {
        return kNteFail;
    }
    // blob is replaced only here, after every OpenSSL step succeeded.
    blob = std::move(sealed);
    return kErrorSuccess;
}

std::uint32_t DataProtector::unprotect(std::span<const std::uint8_t> blob,
                                       std::span<const std::uint8_t> entropy,
                                       std::uint32_t /*flags: the blob names its key*/,
                                       SecureBytes& data,
                                       std::u16string* description) const
{
    // The minimum is header, nonce, tag and the count: 30 + 4 = 34 bytes.
    if (blob.size() < kCiphertextOffset + kDescriptionCountSize || blob[0] != kFormatVersion ||
        (blob[1] != kUserScope && blob[1] != kMachineScope)) {
        return kErrorInvalidData;
    }

    SecureBytes key;
    // load, not loadOrCreate: a missing key fails the call and never creates one.
    if (std::uint32_t error = _keyFile(blob[1]).load(key); error != kErrorSuccess) {
        return error;
    }

    platform::openssl::OpensslErrorQueueMark keepQueue;
    const auto ciphertext = blob.subspan(kCiphertextOffset);
    // inner is as long as the ciphertext, since GCM adds no padding.
    SecureBytes inner(ciphertext.size());
    std::uint8_t tag[kTagSize];
    // Copied out because the tag control call takes a non-const pointer, while blob is read-only.
    std::memcpy(tag, blob.data() + kTagOffset, kTagSize);

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (context == nullptr ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), blob.data() + kNonceOffset) != 1) {
        return kNteFail;
    }
    int finalBytes = 0;
    // The plaintext lands in inner before the tag is checked, but nothing is parsed or handed out
    // unless the final step accepts the tag.
    if (!addAuthenticatedData(context.get(), false, blob.first(kHeaderSize), entropy) ||
        !cipherUpdate(context.get(), false, ciphertext, inner.data()) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1 ||
        EVP_DecryptFinal_ex(context.get(), inner.data() + inner.size(), &finalBytes) != 1) {
        return kNteBadData;
    }

    // Authenticated, so the record is ours; still refuse one that does not add up.
    const std::size_t descriptionBytes = readBigEndian32(inner.data());
    // This cannot underflow: the length check left at least 4 ciphertext bytes.
    const std::size_t afterCount = inner.size() - kDescriptionCountSize;
    // With 10 inner bytes, afterCount is 6: a count of 4 leaves 2 data bytes, while 7 (odd) or 8
    // (above 6) is refused.
    if (descriptionBytes > afterCount || descriptionBytes % 2 != 0) {
        return kErrorInvalidData;
    }
    const std::uint8_t* cursor = inner.data() + kDescriptionCountSize;
    SecureBytes plain(afterCount - descriptionBytes);
    if (!plain.empty()) {
        std::memcpy(plain.data(), cursor + descriptionBytes, plain.size());
    }
    if (description != nullptr) {
        std::u16string text(descriptionBytes / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Each unit is rebuilt low byte first: bytes 41 00 give u'A'.
            text[i] = static_cast<char16_t>(cursor[2 * i] | (cursor[2 * i + 1] << 8));
        }
        *description = std::move(text);
    }
    // data and description are written only after every check has passed.
    data = std::move(plain);
    return kErrorSuccess;
}

}  // namespace platform::dpapi
