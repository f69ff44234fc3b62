#pragma once
// DetectAutoProxyUrl: the URL of the network's proxy auto-configuration script,
// as WPAD discovery (DNS, then DHCP) finds it.
//
// The discovery itself is a detector behind a seam: by default the DNS and DHCP
// search of WpadSearch.h, which answers ERROR_INTERNET_AUTODETECTION_FAILED when
// it finds nothing; tests install their own detector or point the search at
// fixtures. Like the Windows call it answers through an 8-bit buffer of the caller's
// size; the answer is the thread's last error as Windows would leave it (0 for
// success).

#include <cstdint>
#include <functional>
#include <string>

namespace platform::net {

inline constexpr std::uint32_t kAutoProxyDetectTypeDhcp = 1;   // PROXY_AUTO_DETECT_TYPE_DHCP
inline constexpr std::uint32_t kAutoProxyDetectTypeDnsA = 2;   // PROXY_AUTO_DETECT_TYPE_DNS_A
inline constexpr std::uint32_t kErrorInternetAutodetectionFailed = 12180;   // ERROR_INTERNET_AUTODETECTION_FAILED

// 0 with the URL, NUL-terminated, in url; the detector's Win32 error; or
// ERROR_INVALID_PARAMETER (87) for a null buffer, a length of 0 or no detection
// flag, ERROR_INSUFFICIENT_BUFFER (122) when the URL and its NUL do not fit in
// urlLength bytes. The buffer holds an empty text after every failure.
std::uint32_t detectAutoProxyUrl(char* url, std::uint32_t urlLength, std::uint32_t detectFlags);
using DetectAutoProxyUrlFunction = std::uint32_t (*)(char* url, std::uint32_t urlLength, std::uint32_t detectFlags);

// A detector answers 0 and the URL (which may be empty), or a Win32 error. Tests
// inject one; an empty detector restores the default. Answers the previous one
// (empty when it was the default). Safe to call while a detection runs: that
// detection keeps the detector it started with.
using AutoProxyDetector = std::function<std::uint32_t(std::uint32_t detectFlags, std::string& url)>;
AutoProxyDetector setAutoProxyDetectorForTesting(AutoProxyDetector detector);

}  // namespace platform::net
