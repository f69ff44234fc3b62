#pragma once
// The data-protection API (CryptProtectData / CryptUnprotectData) over
// OpenSSL: authenticated encryption (AES-256-GCM) under a random key kept in a
// file, one key per user and one per machine.
//
// As on Windows, a blob protected per user reads back only under the same
// user's key, a blob protected per machine only on the same machine, and the
// blob itself records which key it needs: unprotect ignores the scope flag.
// Extra entropy given at protect time must be given again, byte for byte, to
// unprotect. The description travels encrypted inside the blob.
//
// Blob format, version 1 (all of it is ours; nothing outside reads it):
//
//   offset  size  field
//   0       1     format version, 1
//   1       1     key scope: 1 user key, 2 machine key
//   2       12    GCM nonce, fresh random bytes for every blob
//   14      16    GCM authentication tag
//   30      n     AES-256-GCM ciphertext of the inner record:
//                   4   description byte count d, unsigned big-endian
//                   d   description, UTF-16LE code units, no terminator
//                   ..  the protected data
//
// The additional authenticated data is the two header bytes (version, scope)
// followed by the entropy bytes, so a changed header, a blob moved to the other
// key or a wrong entropy all fail authentication.

#include "platform/dpapi/ProtectionKeyFile.h"
#include "platform/dpapi/SecureBytes.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dpapi {

// The CryptProtectData flags that matter here; others are accepted and ignored
// (no prompt is ever shown, so CRYPTPROTECT_UI_FORBIDDEN changes nothing).
inline constexpr std::uint32_t kCryptProtectUiForbidden = 0x1;
inline constexpr std::uint32_t kCryptProtectLocalMachine = 0x4;

class DataProtector {
public:
    DataProtector(std::filesystem::path userKeyFile, std::filesystem::path machineKeyFile);

    // The keys at their standard places (ProtectionKeyLocation.h), as resolved now.
    static DataProtector withDefaultKeys();

    // CryptProtectData: encrypts data under the user key, or the machine key
    // when flags holds kCryptProtectLocalMachine; the key file is created on
    // first use. Answers 0 and replaces blob, or a Win32 error / HRESULT
    // (blob untouched): the errors of ProtectionKeyFile::loadOrCreate,
    // kErrorInvalidParameter for a description or data too large to count,
    // kNteFail when OpenSSL fails.
    std::uint32_t protect(std::span<const std::uint8_t> data,
                          std::u16string_view description,
                          std::span<const std::uint8_t> entropy,
                          std::uint32_t flags,
                          std::vector<std::uint8_t>& blob) const;

    // CryptUnprotectData: decrypts a blob made by protect. Answers 0, fills data
    // and, when asked, description; or, leaving both untouched:
    // kErrorInvalidData for a blob that is too short or of an unknown version
    // or scope; kNteBadData when authentication fails (damaged blob, other
    // key, other entropy); kNteBadKeyState when the blob's key file does not
    // exist; the other errors of ProtectionKeyFile::load. Never creates a key.
    std::uint32_t unprotect(std::span<const std::uint8_t> blob,
                            std::span<const std::uint8_t> entropy,
                            std::uint32_t flags,
                            SecureBytes& data,
                            std::u16string* description) const;

private:
    const ProtectionKeyFile& _keyFile(std::uint8_t scope) const;

    ProtectionKeyFile _userKey;
    ProtectionKeyFile _machineKey;
};

}  // namespace platform::dpapi
