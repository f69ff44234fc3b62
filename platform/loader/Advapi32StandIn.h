#pragma once
// The entry points of the stand-in "ADVAPI32.DLL" that the runtime binds at run
// time: the registry calls that Windows offers only from XP x64 on. Each answers
// 0 or a Win32 error, as the Windows function does.

#include <cstdint>
#include <string_view>

#include "platform/registry/RegistryKey.h"

namespace platform::loader::advapi32 {

// "RegQueryReflectionKey": the views are separate trees and never reflected
// into each other, so reflection reads as disabled. 6 for a null key.
using RegQueryReflectionKeyFunction = std::uint32_t (*)(const registry::RegistryKey& key, bool& isDisabled);
std::uint32_t regQueryReflectionKey(const registry::RegistryKey& key, bool& isDisabled);

// "RegEnableReflectionKey", "RegDisableReflectionKey": nothing to change; 0,
// or 6 for a null key.
using RegReflectionKeyFunction = std::uint32_t (*)(const registry::RegistryKey& key);
std::uint32_t regEnableReflectionKey(const registry::RegistryKey& key);
std::uint32_t regDisableReflectionKey(const registry::RegistryKey& key);

// "RegDeleteKeyExW": RegistryKey::deleteKey with the view flags of the access
// mask (the other bits and reserved are not used).
using RegDeleteKeyExFunction = std::uint32_t (*)(const registry::RegistryKey& key, std::u16string_view subKey,
                                                 std::uint32_t access, std::uint32_t reserved);
std::uint32_t regDeleteKeyEx(const registry::RegistryKey& key, std::u16string_view subKey, std::uint32_t access,
                             std::uint32_t reserved);

}  // namespace platform::loader::advapi32
