#pragma once
// The two exports of CRYPT32.DLL that the runtime binds at run time, with the
// keys at their standard places (ProtectionKeyLocation.h, resolved on every
// call). They answer what the thread's last error would hold after the Windows
// call: 0 for success, else the error; see DataProtector for the codes.
//
// Unlike the Windows calls there is no LocalFree: the blob is an ordinary
// vector, and the plaintext a SecureBytes that wipes itself.

#include "platform/dpapi/DataProtector.h"
#include "platform/dpapi/SecureBytes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dpapi {

std::uint32_t cryptProtectData(std::span<const std::uint8_t> data,
                               std::u16string_view description,
                               std::span<const std::uint8_t> entropy,
                               std::uint32_t flags,
                               std::vector<std::uint8_t>& blob);

std::uint32_t cryptUnprotectData(std::span<const std::uint8_t> blob,
                                 std::span<const std::uint8_t> entropy,
                                 std::uint32_t flags,
                                 SecureBytes& data,
                                 std::u16string* description);

}  // namespace platform::dpapi
