#pragma once
// The Windows numbers that the shell-folder stand-ins answer: HRESULTs for the
// calls that return one, Win32 errors for the others.

#include <cstdint>

namespace platform::shell {

inline constexpr std::int32_t kSOk = 0;
inline constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);        // E_FAIL
inline constexpr std::int32_t kEInvalidArg = static_cast<std::int32_t>(0x80070057u);  // E_INVALIDARG

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;            // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kErrorPathNotFound = 3;            // ERROR_PATH_NOT_FOUND
inline constexpr std::uint32_t kErrorAccessDenied = 5;            // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorGenFailure = 31;             // ERROR_GEN_FAILURE
inline constexpr std::uint32_t kErrorInvalidParameter = 87;       // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kErrorDiskFull = 112;              // ERROR_DISK_FULL
inline constexpr std::uint32_t kErrorFilenameExceedsRange = 206;  // ERROR_FILENAME_EXCED_RANGE
inline constexpr std::uint32_t kErrorDirectory = 267;             // ERROR_DIRECTORY: not a folder

// HRESULT_FROM_WIN32.
constexpr std::int32_t hresultFromWin32(std::uint32_t error)
{
    return error == 0 ? kSOk : static_cast<std::int32_t>(0x80070000u | (error & 0xFFFFu));
}

// The Linux edge of the folder calls: errno to the Win32 error that the same
// failure gives on Windows; unknown numbers give kErrorGenFailure.
std::uint32_t win32ErrorFromErrno(int error);

}  // namespace platform::shell
