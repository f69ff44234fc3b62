#pragma once
// The Win32 error numbers that the registry stand-in answers, as the registry
// functions of Windows answer them; callers translate them as they would on
// Windows. Linux errors become these numbers in registryErrorFromErrno only.

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::registry {

using Win32Error = win32::Win32Error;

inline constexpr Win32Error kErrorSuccess = win32::kErrorSuccess;
inline constexpr Win32Error kErrorFileNotFound = win32::kErrorFileNotFound;
inline constexpr Win32Error kErrorTooManyOpenFiles = win32::kErrorTooManyOpenFiles;
inline constexpr Win32Error kErrorAccessDenied = win32::kErrorAccessDenied;
inline constexpr Win32Error kErrorInvalidHandle = win32::kErrorInvalidHandle;
inline constexpr Win32Error kErrorOutOfMemory = win32::kErrorOutOfMemory;
inline constexpr Win32Error kErrorInvalidParameter = win32::kErrorInvalidParameter;
inline constexpr Win32Error kErrorDiskFull = win32::kErrorDiskFull;
inline constexpr Win32Error kErrorBadPathname = 161;       // ERROR_BAD_PATHNAME
inline constexpr Win32Error kErrorFilenameTooLong = win32::kErrorFilenameExcedRange;
inline constexpr Win32Error kErrorMoreData = 234;          // ERROR_MORE_DATA
inline constexpr Win32Error kErrorNoMoreItems = 259;       // ERROR_NO_MORE_ITEMS
// The key file of a key is damaged (bad magic, bad checksum, truncated).
inline constexpr Win32Error kErrorBadDatabase = 1009;      // ERROR_BADDB
inline constexpr Win32Error kErrorRegistryIoFailed = 1016; // ERROR_REGISTRY_IO_FAILED
// The key behind an open handle has been deleted.
inline constexpr Win32Error kErrorKeyDeleted = 1018;       // ERROR_KEY_DELETED

// The Linux edge of the store's file operations: the shared errno translation,
// with the answers of the Windows registry functions on top: a missing key
// (ENOENT, ENOTDIR) is kErrorFileNotFound, no memory kErrorOutOfMemory, and a
// failed read or write (EIO, or an errno without a Win32 counterpart)
// kErrorRegistryIoFailed.
Win32Error registryErrorFromErrno(int errorNumber) noexcept;

}  // namespace platform::registry
