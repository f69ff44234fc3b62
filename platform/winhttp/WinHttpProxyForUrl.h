#pragma once
// WinHttpOpen, WinHttpGetProxyForUrl and WinHttpCloseHandle: the part of WinHTTP
// that evaluates a proxy auto-configuration script for one URL.
//
// WinHttpGetProxyForUrl downloads the script named by the options through the
// installed fetcher (ProxyScriptFetcher.h: the socket library's HTTP client,
// which never sends credentials, whatever the auto-logon option says) within
// 30 seconds, runs it in a fresh sandbox (ProxyScriptSandbox.h) and asks
// FindProxyForURL(url, host). Like the other stand-ins, the functions answer the
// Win32 error in place of a BOOL and the last error; the proxy list comes back
// in the caller's WinHttpProxyInfo, which owns its texts (nothing to GlobalFree).
// Sessions may be used from any thread; each call blocks its caller.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/winhttp/ProxyScriptSandbox.h"

namespace platform::winhttp {

// HINTERNET of a session; 0 is no session.
using WinHttpHandle = std::uintptr_t;

inline constexpr std::uint32_t kWinHttpAccessTypeNoProxy = 1;     // WINHTTP_ACCESS_TYPE_NO_PROXY
inline constexpr std::uint32_t kWinHttpAccessTypeNamedProxy = 3;  // WINHTTP_ACCESS_TYPE_NAMED_PROXY
inline constexpr std::uint32_t kWinHttpAutoProxyAutoDetect = 1;   // WINHTTP_AUTOPROXY_AUTO_DETECT
inline constexpr std::uint32_t kWinHttpAutoProxyConfigUrl = 2;    // WINHTTP_AUTOPROXY_CONFIG_URL
inline constexpr std::chrono::milliseconds kProxyScriptDownloadTimeout{30000};

struct WinHttpAutoProxyOptions
{
    std::uint32_t flags = 0;
    std::uint32_t autoDetectFlags = 0;
    std::u16string autoConfigUrl;
    // Kept for the callers' sake: credentials are never sent for a script.
    bool autoLogonIfChallenged = false;
};

struct WinHttpProxyInfo
{
    std::uint32_t accessType = kWinHttpAccessTypeNoProxy;
    std::u16string proxy;        // "host:port; host:port", empty for DIRECT
    std::u16string proxyBypass;  // always empty: scripts decide per URL
};

// WinHttpOpen: 0 and a new session; ERROR_INVALID_PARAMETER (87) for an access
// type other than 0 (default), 1 (no proxy) or 3 (named proxy).
using WinHttpOpenFunction = std::uint32_t (*)(std::u16string_view agent, std::uint32_t accessType,
                                              std::u16string_view proxyName, std::u16string_view proxyBypass,
                                              std::uint32_t flags, WinHttpHandle& session);
std::uint32_t winHttpOpen(std::u16string_view agent, std::uint32_t accessType, std::u16string_view proxyName,
                          std::u16string_view proxyBypass, std::uint32_t flags, WinHttpHandle& session);

// WinHttpGetProxyForUrl: 0 with the proxies in info (accessType 3 and the list,
// or 1 and an empty list when the script names no HTTP proxy, as for DIRECT);
// ERROR_INVALID_HANDLE (6) for an unknown session; ERROR_INVALID_PARAMETER (87)
// for an empty URL, no configuration URL or flags without
// WINHTTP_AUTOPROXY_CONFIG_URL; ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT (12167)
// when the script cannot be downloaded; ERROR_WINHTTP_TIMEOUT (12002) when the
// download ran out of time; ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT (12166) when the
// script fails (ProxyScriptSandbox.h). info is reset on every failure.
using WinHttpGetProxyForUrlFunction = std::uint32_t (*)(WinHttpHandle session, std::u16string_view url,
                                                        const WinHttpAutoProxyOptions& options,
                                                        WinHttpProxyInfo& info);
std::uint32_t winHttpGetProxyForUrl(WinHttpHandle session, std::u16string_view url,
                                    const WinHttpAutoProxyOptions& options, WinHttpProxyInfo& info);

// WinHttpCloseHandle: 0, or ERROR_INVALID_HANDLE (6) for an unknown session.
using WinHttpCloseHandleFunction = std::uint32_t (*)(WinHttpHandle session);
std::uint32_t winHttpCloseHandle(WinHttpHandle session);

// The limits every later evaluation runs under (the defaults of
// ProxyScriptLimits unless a test sets others); answers the previous ones.
ProxyScriptLimits setProxyScriptLimitsForTesting(const ProxyScriptLimits& limits);

}  // namespace platform::winhttp
