#pragma once
// Where the WinHTTP stand-in gets proxy scripts from. The platform layer has no
// HTTP client of its own: the socket library installs its download (redirects
// followed, TLS checked, no credentials sent, size capped) at start-up, and
// tests install theirs. Without one, every script fails to download.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::winhttp {

// The largest script a fetcher hands over; a longer body is a failed download.
inline constexpr std::size_t kMaxProxyScriptBytes = 1024u * 1024u;

// Downloads url within timeout: 0 and the body, ERROR_WINHTTP_TIMEOUT (12002)
// when the time ran out, or ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT (12167) for
// any other failure. Called on the thread that asked WinHTTP, which it may block.
using ProxyScriptFetcher =
    std::function<std::uint32_t(const std::string& url, std::chrono::milliseconds timeout, std::string& script)>;

// Installs the fetcher (empty removes it) and answers the one before.
ProxyScriptFetcher setProxyScriptFetcher(ProxyScriptFetcher fetcher);

// Downloads through the installed fetcher; 12167 when none is installed.
std::uint32_t fetchProxyScript(const std::string& url, std::chrono::milliseconds timeout, std::string& script);

}  // namespace platform::winhttp
