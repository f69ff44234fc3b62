#pragma once
// The Windows numbers that the process stand-ins answer: Win32 errors as the
// thread's last error would hold them after the Windows call, the wait codes
// of WaitForSingleObject and the exit code of a running process.

#include <cstdint>

namespace platform::process {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;           // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kErrorPathNotFound = 3;           // ERROR_PATH_NOT_FOUND
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;       // ERROR_TOO_MANY_OPEN_FILES
inline constexpr std::uint32_t kErrorAccessDenied = 5;           // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorInvalidHandle = 6;          // ERROR_INVALID_HANDLE
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;        // ERROR_NOT_ENOUGH_MEMORY
inline constexpr std::uint32_t kErrorGenFailure = 31;            // ERROR_GEN_FAILURE
inline constexpr std::uint32_t kErrorSharingViolation = 32;      // ERROR_SHARING_VIOLATION
inline constexpr std::uint32_t kErrorNotSupported = 50;          // ERROR_NOT_SUPPORTED
inline constexpr std::uint32_t kErrorInvalidParameter = 87;      // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kErrorBadExeFormat = 193;         // ERROR_BAD_EXE_FORMAT
inline constexpr std::uint32_t kErrorFilenameExceedsRange = 206; // ERROR_FILENAME_EXCED_RANGE
inline constexpr std::uint32_t kErrorDirectory = 267;            // ERROR_DIRECTORY: bad working folder
inline constexpr std::uint32_t kErrorNoUnicodeTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION
inline constexpr std::uint32_t kErrorCantResolveFilename = 1921;   // ERROR_CANT_RESOLVE_FILENAME

// GetExitCodeProcess of a process that has not ended.
inline constexpr std::uint32_t kStillActive = 259;  // STILL_ACTIVE

// WaitForSingleObject.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;    // INFINITE
inline constexpr std::uint32_t kWaitObject0 = 0;           // WAIT_OBJECT_0
inline constexpr std::uint32_t kWaitTimeout = 258;         // WAIT_TIMEOUT
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;  // WAIT_FAILED

// The Linux edge for every process call: errno to the Win32 error that the
// same failure gives on Windows (a missing program is kErrorFileNotFound, a
// folder or a file without execute permission kErrorAccessDenied, a file the
// kernel cannot run kErrorBadExeFormat, no such process kErrorInvalidParameter
// as OpenProcess answers). Unknown numbers give kErrorGenFailure.
std::uint32_t win32ErrorFromErrno(int error);

}  // namespace platform::process
