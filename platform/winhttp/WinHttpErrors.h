#pragma once
// The WinHTTP error numbers that the proxy script stand-in answers.

#include <cstdint>

namespace platform::winhttp {

inline constexpr std::uint32_t kErrorWinHttpTimeout = 12002;                 // ERROR_WINHTTP_TIMEOUT
inline constexpr std::uint32_t kErrorWinHttpBadAutoProxyScript = 12166;      // ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT
inline constexpr std::uint32_t kErrorWinHttpUnableToDownloadScript = 12167;  // ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT
inline constexpr std::uint32_t kErrorWinHttpInvalidHandle = 6;               // ERROR_INVALID_HANDLE

}  // namespace platform::winhttp
