/*
 * Raw registry helpers for the entry tests, going straight to RegistryKey below a chosen
 * predefined root.
 */
#include "tests/runtime/Registry/RegistryTestAccess.h"

#include <gtest/gtest.h>

#include "platform/registry/RegistryKey.h"

namespace qvtest {

namespace reg = platform::registry;

void writeRawValue(const std::u16string& keyPath, const std::u16string& name, std::uint32_t type,
                   const std::vector<std::uint8_t>& bytes, reg::PredefinedKey root)
{
    reg::RegistryKey key;
    // createKey makes any missing keys on the path; a failed ASSERT returns from this helper only,
    // so the caller goes on running.
    ASSERT_EQ(reg::RegistryKey(root).createKey(keyPath, reg::kKeyAllAccess, key), 0u);
    ASSERT_EQ(key.setValue(name, type, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0u);
}

std::uint32_t readRawValue(const std::u16string& keyPath, const std::u16string& name, RawValue& value,
                           reg::PredefinedKey root)
{
    reg::RegistryKey key;
    std::uint32_t error = reg::RegistryKey(root).openKey(keyPath, reg::kKeyRead, key);
    if (error != 0) return error;
    std::uint32_t size = 0;
    // A null buffer asks only for the type and size; the second query fills a buffer of exactly
    // that size. An error from either call is returned unchanged.
    error = key.queryValue(name, &value.type, nullptr, &size);
    if (error != 0) return error;
    value.bytes.assign(size, 0);
    return key.queryValue(name, &value.type, value.bytes.data(), &size);
}

bool keyExists(const std::u16string& keyPath, reg::PredefinedKey root)
{
    reg::RegistryKey key;
    // The key exists when opening it for reading succeeds.
    return reg::RegistryKey(root).openKey(keyPath, reg::kKeyRead, key) == 0;
}

} // namespace qvtest
