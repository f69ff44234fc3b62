#pragma once
// The Win32 error numbers that the crash stand-in answers, and the one place
// where errno values become them.

#include <cerrno>
#include <cstdint>

namespace platform::crash {

inline constexpr int32_t kErrorSuccess = 0;
inline constexpr int32_t kErrorInvalidHandle = 6;       // ERROR_INVALID_HANDLE
inline constexpr int32_t kErrorNotEnoughMemory = 8;     // ERROR_NOT_ENOUGH_MEMORY
inline constexpr int32_t kErrorWriteFault = 29;         // ERROR_WRITE_FAULT
inline constexpr int32_t kErrorInvalidParameter = 87;   // ERROR_INVALID_PARAMETER
inline constexpr int32_t kErrorDiskFull = 112;          // ERROR_DISK_FULL
inline constexpr int32_t kErrorNoSystemResources = 1450; // ERROR_NO_SYSTEM_RESOURCES

constexpr int32_t win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return kErrorSuccess;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EINVAL: return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case EAGAIN: return kErrorNoSystemResources;
    default: return kErrorWriteFault;
    }
}

} // namespace platform::crash
