#pragma once
// The Win32 error numbers that the crash stand-in answers, signed as its calls
// answer them; errno values become them in CrashDumpWriter's write path, on top
// of the shared translation (Win32ErrorFromErrno).

#include <cstdint>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::crash {

inline constexpr int32_t kErrorSuccess = static_cast<int32_t>(win32::kErrorSuccess);
inline constexpr int32_t kErrorInvalidHandle = static_cast<int32_t>(win32::kErrorInvalidHandle);
inline constexpr int32_t kErrorNotEnoughMemory = static_cast<int32_t>(win32::kErrorNotEnoughMemory);
inline constexpr int32_t kErrorWriteFault = static_cast<int32_t>(win32::kErrorWriteFault);
inline constexpr int32_t kErrorInvalidParameter = static_cast<int32_t>(win32::kErrorInvalidParameter);
inline constexpr int32_t kErrorDiskFull = static_cast<int32_t>(win32::kErrorDiskFull);
inline constexpr int32_t kErrorNoSystemResources = static_cast<int32_t>(win32::kErrorNoSystemResources);

} // namespace platform::crash
