#pragma once
// Win32 numbers answered by the security stand-ins (tokens, SIDs, privileges,
// sessions, account lookup).

#include <cstdint>

namespace platform::security {

inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorNoToken = 1008;
inline constexpr uint32_t kErrorNotAllAssigned = 1300;
inline constexpr uint32_t kErrorNoSuchPrivilege = 1313;
inline constexpr uint32_t kErrorPrivilegeNotHeld = 1314;
inline constexpr uint32_t kErrorNoneMapped = 1332;

// Attributes of a group in a token.
inline constexpr uint32_t kGroupMandatory = 0x1;
inline constexpr uint32_t kGroupEnabledByDefault = 0x2;
inline constexpr uint32_t kGroupEnabled = 0x4;
inline constexpr uint32_t kGroupOwner = 0x8;
inline constexpr uint32_t kGroupUseForDenyOnly = 0x10;

// What an account SID names (SID_NAME_USE).
enum class SidUse : uint32_t
{
    eUser = 1,
    eGroup = 2,
    eAlias = 4,
    eWellKnownGroup = 5,
};

} // namespace platform::security
