#pragma once
// What RegistryKey::queryInfo answers, as RegQueryInfoKeyW fills it.

#include <cstdint>

namespace platform::registry {

struct RegistryKeyInfo {
    std::uint32_t subKeyCount = 0;
    std::uint32_t maxSubKeyNameLength = 0;  // UTF-16 units, without the terminator
    std::uint32_t valueCount = 0;
    std::uint32_t maxValueNameLength = 0;   // UTF-16 units, without the terminator
    std::uint32_t maxValueDataSize = 0;     // bytes
};

}  // namespace platform::registry
