#pragma once
// MD4 (RFC 1320), which NTLM hashes the password with. Our own, because
// OpenSSL 3 keeps MD4 in its legacy provider, which need not be loadable.
// Not for anything but that hash.

#include <array>
#include <cstdint>
#include <span>

namespace platform::sspi::ntlm {

using Md4Digest = std::array<std::uint8_t, 16>;

// The digest of data; the working state is wiped before returning.
Md4Digest md4(std::span<const std::uint8_t> data);

}  // namespace platform::sspi::ntlm
