#pragma once
// Win32 error numbers as the stand-ins answer them, where Windows would leave
// them as the thread's last error. They keep their Windows values inside the
// system; Linux errno values become them in Win32ErrorFromErrno only.

#include <cstdint>

namespace platform::win32 {

using Win32Error = std::uint32_t;

inline constexpr Win32Error kErrorSuccess = 0;
inline constexpr Win32Error kErrorFileNotFound = 2;            // ERROR_FILE_NOT_FOUND
inline constexpr Win32Error kErrorPathNotFound = 3;            // ERROR_PATH_NOT_FOUND
inline constexpr Win32Error kErrorTooManyOpenFiles = 4;        // ERROR_TOO_MANY_OPEN_FILES
inline constexpr Win32Error kErrorAccessDenied = 5;            // ERROR_ACCESS_DENIED
inline constexpr Win32Error kErrorInvalidHandle = 6;           // ERROR_INVALID_HANDLE
inline constexpr Win32Error kErrorNotEnoughMemory = 8;         // ERROR_NOT_ENOUGH_MEMORY
inline constexpr Win32Error kErrorInvalidData = 13;            // ERROR_INVALID_DATA
inline constexpr Win32Error kErrorOutOfMemory = 14;            // ERROR_OUTOFMEMORY
inline constexpr Win32Error kErrorNotSameDevice = 17;          // ERROR_NOT_SAME_DEVICE
inline constexpr Win32Error kErrorNoMoreFiles = 18;            // ERROR_NO_MORE_FILES
inline constexpr Win32Error kErrorWriteFault = 29;             // ERROR_WRITE_FAULT
inline constexpr Win32Error kErrorGenFailure = 31;             // ERROR_GEN_FAILURE
inline constexpr Win32Error kErrorSharingViolation = 32;       // ERROR_SHARING_VIOLATION
inline constexpr Win32Error kErrorNotSupported = 50;           // ERROR_NOT_SUPPORTED
inline constexpr Win32Error kErrorFileExists = 80;             // ERROR_FILE_EXISTS
inline constexpr Win32Error kErrorInvalidParameter = 87;       // ERROR_INVALID_PARAMETER
inline constexpr Win32Error kErrorDiskFull = 112;              // ERROR_DISK_FULL
inline constexpr Win32Error kErrorInsufficientBuffer = 122;     // ERROR_INSUFFICIENT_BUFFER
inline constexpr Win32Error kErrorModNotFound = 126;           // ERROR_MOD_NOT_FOUND
inline constexpr Win32Error kErrorNegativeSeek = 131;          // ERROR_NEGATIVE_SEEK
inline constexpr Win32Error kErrorDirNotEmpty = 145;           // ERROR_DIR_NOT_EMPTY
inline constexpr Win32Error kErrorBusy = 170;                  // ERROR_BUSY
inline constexpr Win32Error kErrorAlreadyExists = 183;         // ERROR_ALREADY_EXISTS
inline constexpr Win32Error kErrorBadExeFormat = 193;          // ERROR_BAD_EXE_FORMAT
inline constexpr Win32Error kErrorFilenameExcedRange = 206;    // ERROR_FILENAME_EXCED_RANGE
inline constexpr Win32Error kErrorFileTooLarge = 223;          // ERROR_FILE_TOO_LARGE
inline constexpr Win32Error kErrorDirectory = 267;             // ERROR_DIRECTORY
inline constexpr Win32Error kErrorNoAccess = 998;              // ERROR_NOACCESS
inline constexpr Win32Error kErrorIoDevice = 1117;             // ERROR_IO_DEVICE
inline constexpr Win32Error kErrorNoSystemResources = 1450;    // ERROR_NO_SYSTEM_RESOURCES
inline constexpr Win32Error kErrorCantResolveFilename = 1921;  // ERROR_CANT_RESOLVE_FILENAME

}  // namespace platform::win32
