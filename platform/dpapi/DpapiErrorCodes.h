#pragma once
// The Windows error numbers that the data-protection stand-in answers, as the
// thread's last error after a failed CryptProtectData or CryptUnprotectData
// would hold them. Win32 errors are small numbers, CryptoAPI errors HRESULTs.

#include <cstdint>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::dpapi {

inline constexpr std::uint32_t kErrorSuccess = win32::kErrorSuccess;
inline constexpr std::uint32_t kErrorPathNotFound = win32::kErrorPathNotFound;
inline constexpr std::uint32_t kErrorAccessDenied = win32::kErrorAccessDenied;
inline constexpr std::uint32_t kErrorNotEnoughMemory = win32::kErrorNotEnoughMemory;
inline constexpr std::uint32_t kErrorInvalidData = win32::kErrorInvalidData;
inline constexpr std::uint32_t kErrorGenFailure = win32::kErrorGenFailure;
inline constexpr std::uint32_t kErrorInvalidParameter = win32::kErrorInvalidParameter;
inline constexpr std::uint32_t kErrorDiskFull = win32::kErrorDiskFull;
inline constexpr std::uint32_t kNteBadKey = 0x80090003u;        // NTE_BAD_KEY
inline constexpr std::uint32_t kNteBadData = 0x80090005u;       // NTE_BAD_DATA
inline constexpr std::uint32_t kNteBadKeyState = 0x8009000Bu;   // NTE_BAD_KEY_STATE
inline constexpr std::uint32_t kNteFail = 0x80090020u;          // NTE_FAIL

}  // namespace platform::dpapi
