#pragma once
// The Windows numbers that the shell-folder stand-ins answer: HRESULTs for the
// calls that return one, Win32 errors for the others.

#include <cstdint>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::shell {

inline constexpr std::int32_t kSOk = 0;
inline constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);        // E_FAIL
inline constexpr std::int32_t kEInvalidArg = static_cast<std::int32_t>(0x80070057u);  // E_INVALIDARG

inline constexpr std::uint32_t kErrorSuccess = win32::kErrorSuccess;
inline constexpr std::uint32_t kErrorFileNotFound = win32::kErrorFileNotFound;
inline constexpr std::uint32_t kErrorPathNotFound = win32::kErrorPathNotFound;
inline constexpr std::uint32_t kErrorAccessDenied = win32::kErrorAccessDenied;
inline constexpr std::uint32_t kErrorGenFailure = win32::kErrorGenFailure;
inline constexpr std::uint32_t kErrorInvalidParameter = win32::kErrorInvalidParameter;
inline constexpr std::uint32_t kErrorDiskFull = win32::kErrorDiskFull;
inline constexpr std::uint32_t kErrorFilenameExceedsRange = win32::kErrorFilenameExcedRange;
inline constexpr std::uint32_t kErrorDirectory = win32::kErrorDirectory;  // not a folder

// HRESULT_FROM_WIN32.
constexpr std::int32_t hresultFromWin32(std::uint32_t error)
{
    return error == 0 ? kSOk : static_cast<std::int32_t>(0x80070000u | (error & 0xFFFFu));
}

// The Linux edge of the folder calls: the shared errno translation, with the
// answers of the Windows folder calls on top: a missing folder is
// kErrorFileNotFound, a loop of links kErrorPathNotFound.
std::uint32_t shellErrorFromErrno(int error);

}  // namespace platform::shell
