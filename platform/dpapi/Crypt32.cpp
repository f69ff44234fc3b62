/*
 * Forwards both calls to a DataProtector built afresh from the default key locations on every
 * call, so a location that changes between calls is picked up by the next one.
 */
#include "platform/dpapi/Crypt32.h"

namespace platform::dpapi {

std::uint32_t cryptProtectData(std::span<const std::uint8_t> data,
                               std::u16string_view description,
                               std::span<const std::uint8_t> entropy,
                               std::uint32_t flags,
                               std::vector<std::uint8_t>& blob)
{
    return DataProtector::withDefaultKeys().protect(data, description, entropy, flags, blob);
}

std::uint32_t cryptUnprotectData(std::span<const std::uint8_t> blob,
                                 std::span<const std::uint8_t> entropy,
                                 std::uint32_t flags,
                                 SecureBytes& data,
                                 std::u16string* description)
{
    // The flags are passed on, but unprotect takes the key scope from the blob's own header byte
    // instead.
    return DataProtector::withDefaultKeys().unprotect(blob, entropy, flags, data, description);
}

}  // namespace platform::dpapi
