#pragma once
// The Win32 error numbers that the registry stand-in answers, as the registry
// functions of Windows answer them; callers translate them as they would on
// Windows. Linux errors become these numbers in one place only:
// win32ErrorFromErrno.

#include <cstdint>

namespace platform::registry {

using Win32Error = std::uint32_t;

inline constexpr Win32Error kErrorSuccess = 0;
inline constexpr Win32Error kErrorFileNotFound = 2;
inline constexpr Win32Error kErrorTooManyOpenFiles = 4;
inline constexpr Win32Error kErrorAccessDenied = 5;
inline constexpr Win32Error kErrorInvalidHandle = 6;
inline constexpr Win32Error kErrorOutOfMemory = 14;
inline constexpr Win32Error kErrorInvalidParameter = 87;
inline constexpr Win32Error kErrorDiskFull = 112;
inline constexpr Win32Error kErrorBadPathname = 161;
inline constexpr Win32Error kErrorFilenameTooLong = 206;
inline constexpr Win32Error kErrorMoreData = 234;
inline constexpr Win32Error kErrorNoMoreItems = 259;
// The key file of a key is damaged (bad magic, bad checksum, truncated).
inline constexpr Win32Error kErrorBadDatabase = 1009;
inline constexpr Win32Error kErrorRegistryIoFailed = 1016;
// The key behind an open handle has been deleted.
inline constexpr Win32Error kErrorKeyDeleted = 1018;

// Maps an errno value of a file operation of the store to its Win32 number:
// ENOENT/ENOTDIR 2, EACCES/EPERM/EROFS 5, ENOSPC/EDQUOT 112, ENOMEM 14,
// EMFILE/ENFILE 4, ENAMETOOLONG 206, anything else 1016.
Win32Error win32ErrorFromErrno(int errorNumber) noexcept;

}  // namespace platform::registry
