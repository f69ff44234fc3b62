#pragma once
// Raw access to the registry stand-in for the registry entry tests: values of
// any type written and read byte for byte, below HKEY_CURRENT_USER (or another
// root) in the process's default view.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/RegistryConstants.h"

namespace qvtest {

struct RawValue
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const RawValue&) const = default;
};

void writeRawValue(const std::u16string& keyPath, const std::u16string& name, std::uint32_t type,
                   const std::vector<std::uint8_t>& bytes,
                   platform::registry::PredefinedKey root = platform::registry::PredefinedKey::CurrentUser);

// Win32 error of the open or query; 0 and the value when found.
std::uint32_t readRawValue(const std::u16string& keyPath, const std::u16string& name, RawValue& value,
                           platform::registry::PredefinedKey root = platform::registry::PredefinedKey::CurrentUser);

bool keyExists(const std::u16string& keyPath,
               platform::registry::PredefinedKey root = platform::registry::PredefinedKey::CurrentUser);

} // namespace qvtest
