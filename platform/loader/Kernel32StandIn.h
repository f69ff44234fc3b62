#pragma once
// The entry points of the stand-in "KERNEL32.DLL" that the runtime binds at run
// time. Each keeps the Windows function's meaning and answers 0 or a Win32
// error in place of a BOOL and the thread's last error.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::loader::kernel32 {

// "IsWow64Process" for the calling process: true for a 32-bit process on a
// 64-bit processor (the Linux counterpart of WOW64), else false.
using IsWow64ProcessFunction = std::uint32_t (*)(bool& isWow64);
std::uint32_t isWow64Process(bool& isWow64);

// "WTSGetActiveConsoleSessionId" (platform/security/Sessions.h).
using WtsGetActiveConsoleSessionIdFunction = std::uint32_t (*)();
std::uint32_t wtsGetActiveConsoleSessionId();

// "GetVolumePathNamesForVolumeNameW": Linux names no volume by a GUID path, so
// every volume name answers ERROR_INVALID_NAME (123) and no paths.
using GetVolumePathNamesForVolumeNameFunction = std::uint32_t (*)(std::string_view volumeName,
                                                                  std::vector<std::string>& paths);
std::uint32_t getVolumePathNamesForVolumeName(std::string_view volumeName, std::vector<std::string>& paths);

// "GlobalFree" (platform/memory/GlobalMemory.h): frees the blocks that other
// stand-ins hand out; answers null.
using GlobalFreeFunction = void* (*)(void* block);

}  // namespace platform::loader::kernel32
