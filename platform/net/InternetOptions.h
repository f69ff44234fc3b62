#pragma once
// InternetQueryOptionA for the per-connection options (INTERNET_OPTION_PER_CONNECTION_OPTION)
// of "WININET.DLL": the browser's proxy settings of the default connection.
//
// The settings live where the browser keeps them, in the registry stand-in's
// "Internet Settings" key of the current user
// (Software\Microsoft\Windows\CurrentVersion\Internet Settings): "ProxyEnable"
// (non-zero: the proxy is in use) and "ProxyServer" (the proxy text). The
// machine's proxy environment variables and desktop settings are not read.
//
// Like the other stand-ins it answers the Win32 error number (0 for success) in
// place of a BOOL and the thread's last error.

#include <cstdint>

namespace platform::net {

inline constexpr std::uint32_t kInternetOptionPerConnectionOption = 75;   // INTERNET_OPTION_PER_CONNECTION_OPTION
inline constexpr std::uint32_t kPerConnFlags = 1;                        // INTERNET_PER_CONN_FLAGS
inline constexpr std::uint32_t kPerConnProxyServer = 2;                  // INTERNET_PER_CONN_PROXY_SERVER
inline constexpr std::uint32_t kProxyTypeDirect = 1;                     // PROXY_TYPE_DIRECT
inline constexpr std::uint32_t kProxyTypeProxy = 2;                      // PROXY_TYPE_PROXY
inline constexpr std::uint32_t kErrorInternetInvalidOption = 12009;      // ERROR_INTERNET_INVALID_OPTION

// One option of the list: the caller sets option; the call fills number (flags)
// or text (a UTF-8 text from platform::memory::globalAlloc that the caller frees
// with globalFree, or null when there is none).
struct PerConnectionOption
{
    std::uint32_t option = 0;
    std::uint32_t number = 0;
    char* text = nullptr;
};

// The option list; size must be sizeof(PerConnectionOptionList) and connection
// null (the default connection: no dial-up connections exist here).
struct PerConnectionOptionList
{
    std::uint32_t size = sizeof(PerConnectionOptionList);
    const char* connection = nullptr;
    std::uint32_t optionCount = 0;
    std::uint32_t optionError = 0;
    PerConnectionOption* options = nullptr;
};

// With no handle and option 75 over a PerConnectionOptionList of *bufferLength
// bytes: fills kPerConnFlags (kProxyTypeDirect, plus kProxyTypeProxy while
// "ProxyEnable" is not 0) and kPerConnProxyServer ("ProxyServer"; null when it
// is missing or empty) and answers 0. A missing key reads as no proxy settings.
// 87 for a null buffer or length, a list of the wrong size, a connection name or
// no options; 87 with optionError set to its index for an option other than
// these two (texts filled before it are freed again); 12009 for another option
// or a handle; 8 when a text cannot be allocated; the registry's error when a
// value cannot be read.
std::uint32_t internetQueryOption(void* internet, std::uint32_t option, void* buffer, std::uint32_t* bufferLength);
using InternetQueryOptionFunction = std::uint32_t (*)(void* internet, std::uint32_t option, void* buffer,
                                                      std::uint32_t* bufferLength);

}  // namespace platform::net
