/*
 * Gives the registry reflection calls fixed answers and passes key deletion on to RegistryKey.
 */
#include "platform/loader/Advapi32StandIn.h"

namespace platform::loader::advapi32 {

std::uint32_t regQueryReflectionKey(const registry::RegistryKey& key, bool& isDisabled)
{
    // A null key is refused before isDisabled is touched.
    if (key.isNull()) return registry::kErrorInvalidHandle;
    isDisabled = true;
    return registry::kErrorSuccess;
}

std::uint32_t regEnableReflectionKey(const registry::RegistryKey& key)
{
    return key.isNull() ? registry::kErrorInvalidHandle : registry::kErrorSuccess;
}

std::uint32_t regDisableReflectionKey(const registry::RegistryKey& key)
{
    return key.isNull() ? registry::kErrorInvalidHandle : registry::kErrorSuccess;
}

std::uint32_t regDeleteKeyEx(const registry::RegistryKey& key, std::u16string_view subKey, std::uint32_t access,
                             std::uint32_t /*reserved*/)
{
    // Only the two view flags of the access mask are passed on; every other bit is dropped.
    return key.deleteKey(subKey, access & (registry::kKeyWow64_64Key | registry::kKeyWow64_32Key));
}

}  // namespace platform::loader::advapi32
