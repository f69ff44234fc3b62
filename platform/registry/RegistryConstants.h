#pragma once
// Windows registry numbers that cross the stand-in's interface unchanged:
// predefined root keys, value types, access rights, create dispositions and
// change-notification filters.

#include <cstdint>

namespace platform::registry {

// The predefined root keys, with their Windows handle values.
enum class PredefinedKey : std::uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
};

// Value types. The store keeps any type number with its bytes as given.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegDwordBigEndian = 5;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// Access rights of a key handle.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyNotify = 0x0010;
inline constexpr std::uint32_t kKeyCreateLink = 0x0020;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;
inline constexpr std::uint32_t kDelete = 0x00010000;
inline constexpr std::uint32_t kReadControl = 0x00020000;
inline constexpr std::uint32_t kWriteDac = 0x00040000;
inline constexpr std::uint32_t kWriteOwner = 0x00080000;
inline constexpr std::uint32_t kKeyRead = 0x00020019;
inline constexpr std::uint32_t kKeyWrite = 0x00020006;
inline constexpr std::uint32_t kKeyAllAccess = 0x000F003F;
inline constexpr std::uint32_t kMaximumAllowed = 0x02000000;

// Dispositions answered by RegistryKey::createKey.
inline constexpr std::uint32_t kRegCreatedNewKey = 1;
inline constexpr std::uint32_t kRegOpenedExistingKey = 2;

// Change-notification filters of RegistryKey::notifyChange.
inline constexpr std::uint32_t kRegNotifyChangeName = 0x1;        // a sub-key added or deleted
inline constexpr std::uint32_t kRegNotifyChangeAttributes = 0x2;  // never reported: keys have none here
inline constexpr std::uint32_t kRegNotifyChangeLastSet = 0x4;     // a value set or deleted
inline constexpr std::uint32_t kRegNotifyChangeSecurity = 0x8;    // never reported: no security descriptors
inline constexpr std::uint32_t kRegNotifyAllFilters = 0xF;

// Limits of names, as on Windows (in UTF-16 units, without a terminator).
inline constexpr std::uint32_t kMaxKeyNameLength = 255;
inline constexpr std::uint32_t kMaxValueNameLength = 16383;

}  // namespace platform::registry
