#pragma once
// Small helpers shared by the registry stand-in's tests.

#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest::registry {

using platform::registry::RegistryKey;
using platform::registry::Win32Error;

using Bytes = std::vector<std::uint8_t>;

struct StoredValue {
    std::uint32_t type = 0;
    Bytes data;
};

inline Bytes bytesOf(std::u16string_view text, bool terminated = true)
{
    Bytes bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (terminated) {
        bytes.insert(bytes.end(), {0, 0});
    }
    return bytes;
}

// Reads a value the way callers of RegQueryValueExW do: size first, then data.
inline Win32Error readValue(const RegistryKey& key, std::u16string_view name, StoredValue& value)
{
    std::uint32_t size = 0;
    Win32Error error = key.queryValue(name, &value.type, nullptr, &size);
    if (error != 0) {
        return error;
    }
    value.data.assign(size, 0xCC);
    error = key.queryValue(name, &value.type, value.data.data(), &size);
    value.data.resize(size);
    return error;
}

inline Win32Error writeValue(const RegistryKey& key, std::u16string_view name, std::uint32_t type, const Bytes& data)
{
    return key.setValue(name, type, data.data(), static_cast<std::uint32_t>(data.size()));
}

inline std::vector<std::u16string> subKeyNames(const RegistryKey& key)
{
    std::vector<std::u16string> names;
    for (std::uint32_t index = 0;; ++index) {
        char16_t name[300];
        std::uint32_t length = 300;
        const Win32Error error = key.enumKey(index, name, &length);
        if (error != 0) {
            EXPECT_EQ(error, 259u);
            return names;
        }
        names.emplace_back(name, length);
    }
}

inline std::vector<std::u16string> valueNames(const RegistryKey& key)
{
    std::vector<std::u16string> names;
    for (std::uint32_t index = 0;; ++index) {
        char16_t name[300];
        std::uint32_t length = 300;
        const Win32Error error = key.enumValue(index, name, &length, nullptr, nullptr, nullptr);
        if (error != 0) {
            EXPECT_EQ(error, 259u);
            return names;
        }
        names.emplace_back(name, length);
    }
}

// Creates (or opens) a key with every right, failing the test on error.
inline RegistryKey makeKey(const RegistryKey& parent, std::u16string_view path, std::uint32_t access = 0xF003F)
{
    RegistryKey key;
    EXPECT_EQ(parent.createKey(path, access, key), 0u);
    return key;
}

// Counts callbacks and lets a test wait for them; the wait is only a bound
// against hangs, never a measure of speed.
class Signal {
public:
    // Answers the new count: once a waiter may have seen it, the signal may
    // be gone, so a callback must not touch it again.
    int fire()
    {
        std::lock_guard lock(_mutex);
        _changed.notify_all();
        return ++_count;
    }
    int count()
    {
        std::lock_guard lock(_mutex);
        return _count;
    }
    bool waitFor(int count)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(20), [&] { return _count >= count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _count = 0;
};

}  // namespace qvtest::registry
