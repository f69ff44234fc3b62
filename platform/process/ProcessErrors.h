#pragma once
// The Windows numbers that the process stand-ins answer: Win32 errors as the
// thread's last error would hold them after the Windows call, the wait codes
// of WaitForSingleObject and the exit code of a running process.

#include <cstdint>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::process {

inline constexpr std::uint32_t kErrorSuccess = win32::kErrorSuccess;
inline constexpr std::uint32_t kErrorFileNotFound = win32::kErrorFileNotFound;
inline constexpr std::uint32_t kErrorPathNotFound = win32::kErrorPathNotFound;
inline constexpr std::uint32_t kErrorTooManyOpenFiles = win32::kErrorTooManyOpenFiles;
inline constexpr std::uint32_t kErrorAccessDenied = win32::kErrorAccessDenied;
inline constexpr std::uint32_t kErrorInvalidHandle = win32::kErrorInvalidHandle;
inline constexpr std::uint32_t kErrorNotEnoughMemory = win32::kErrorNotEnoughMemory;
inline constexpr std::uint32_t kErrorGenFailure = win32::kErrorGenFailure;
inline constexpr std::uint32_t kErrorSharingViolation = win32::kErrorSharingViolation;
inline constexpr std::uint32_t kErrorNotSupported = win32::kErrorNotSupported;
inline constexpr std::uint32_t kErrorInvalidParameter = win32::kErrorInvalidParameter;
inline constexpr std::uint32_t kErrorBadExeFormat = win32::kErrorBadExeFormat;
inline constexpr std::uint32_t kErrorFilenameExceedsRange = win32::kErrorFilenameExcedRange;
inline constexpr std::uint32_t kErrorDirectory = win32::kErrorDirectory;  // bad working folder
inline constexpr std::uint32_t kErrorNoUnicodeTranslation = 1113;         // ERROR_NO_UNICODE_TRANSLATION
inline constexpr std::uint32_t kErrorCantResolveFilename = win32::kErrorCantResolveFilename;

// GetExitCodeProcess of a process that has not ended.
inline constexpr std::uint32_t kStillActive = 259;  // STILL_ACTIVE

// WaitForSingleObject.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;    // INFINITE
inline constexpr std::uint32_t kWaitObject0 = 0;           // WAIT_OBJECT_0
inline constexpr std::uint32_t kWaitTimeout = 258;         // WAIT_TIMEOUT
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;  // WAIT_FAILED

// The Linux edge for every process call: the shared errno translation, with
// the answers of the Windows process calls on top: a missing program is
// kErrorFileNotFound, fork without room for another process
// kErrorNotEnoughMemory, no such process kErrorInvalidParameter as
// OpenProcess answers.
std::uint32_t processErrorFromErrno(int error);

}  // namespace platform::process
