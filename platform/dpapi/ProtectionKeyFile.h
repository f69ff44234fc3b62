#pragma once
// One data-protection key on disk: 32 random bytes in a file that only its
// owner may read.
//
// The file is made once and never replaced: every blob protected under it
// depends on those bytes. Creation is atomic across threads and processes
// (the key is written to a temporary file and hard-linked into place, which
// fails when the name exists), so racing creators all end with the one key
// that won. The file's mode is 0600 whatever the umask. A key file that is not
// a regular file, belongs to another user, is open to group or others, or has
// the wrong size is refused, never used or repaired.

#include "platform/dpapi/SecureBytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform::dpapi {

class ProtectionKeyFile {
public:
    static constexpr std::size_t kKeySize = 32;  // AES-256

    explicit ProtectionKeyFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return _path; }

    // Reads the key into key. Answers 0; kNteBadKeyState when the file does not
    // exist; kErrorAccessDenied for a file that is a symbolic link or not a
    // regular file, whose owner is not the effective user or whose mode lets
    // group or others in; kNteBadKey for a file that does not hold exactly
    // kKeySize bytes; another Win32 error for a failed read. key is left empty
    // on failure.
    std::uint32_t load(SecureBytes& key) const;

    // As load, but first creates the file (and its folder, mode 0700) with a
    // fresh random key when it does not exist yet. Answers the Win32 error of a
    // failed creation (kErrorAccessDenied where the folder is not writable,
    // kErrorDiskFull, ...).
    std::uint32_t loadOrCreate(SecureBytes& key) const;

private:
    std::uint32_t _create() const;

    std::filesystem::path _path;
};

}  // namespace platform::dpapi
