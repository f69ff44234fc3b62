#pragma once
// The Windows error numbers that the data-protection stand-in answers, as the
// thread's last error after a failed CryptProtectData or CryptUnprotectData
// would hold them. Win32 errors are small numbers, CryptoAPI errors HRESULTs.

#include <cstdint>

namespace platform::dpapi {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorPathNotFound = 3;          // ERROR_PATH_NOT_FOUND
inline constexpr std::uint32_t kErrorAccessDenied = 5;          // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;       // ERROR_NOT_ENOUGH_MEMORY
inline constexpr std::uint32_t kErrorInvalidData = 13;          // ERROR_INVALID_DATA
inline constexpr std::uint32_t kErrorGenFailure = 31;           // ERROR_GEN_FAILURE
inline constexpr std::uint32_t kErrorInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kErrorDiskFull = 112;            // ERROR_DISK_FULL
inline constexpr std::uint32_t kNteBadKey = 0x80090003u;        // NTE_BAD_KEY
inline constexpr std::uint32_t kNteBadData = 0x80090005u;       // NTE_BAD_DATA
inline constexpr std::uint32_t kNteBadKeyState = 0x8009000Bu;   // NTE_BAD_KEY_STATE
inline constexpr std::uint32_t kNteFail = 0x80090020u;          // NTE_FAIL

// The Linux edge for the file operations of the key files: errno to the
// Win32 error that the same failure gives on Windows.
std::uint32_t win32ErrorFromErrno(int error);

}  // namespace platform::dpapi
