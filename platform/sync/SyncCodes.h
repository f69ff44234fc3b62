#pragma once
// Win32 numbers answered by the kernel-object and thread stand-ins. They stay
// as Windows defines them: the runtime maps them to its result codes.

#include <cstdint>

namespace platform::sync {

// Answers of the waits.
inline constexpr uint32_t kWaitObject0 = 0x00000000;
inline constexpr uint32_t kWaitAbandoned0 = 0x00000080;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

// A time-out that never expires.
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Most objects one wait accepts.
inline constexpr uint32_t kMaximumWaitObjects = 64;

// Longest object name, prefix included.
inline constexpr uint32_t kMaximumNameLength = 260;

// Win32 error numbers.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorFilenameExceedsRange = 206;
inline constexpr uint32_t kErrorNotOwner = 288;
inline constexpr uint32_t kErrorTooManyPosts = 298;
inline constexpr uint32_t kErrorInvalidThreadId = 1444;

// What a wait answered: the wait code and, with kWaitFailed, the Win32 error.
struct WaitResult
{
    uint32_t code = kWaitFailed;
    uint32_t error = kErrorSuccess;
};

} // namespace platform::sync
