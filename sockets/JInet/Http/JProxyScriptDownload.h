#pragma once
// The proxy script download of the WinHTTP stand-in (platform/winhttp): the
// library's own HTTP client, a JHttpDataRedirectCoordinator, on a scheduler of
// its own that the calling thread turns until the download ends or its time is
// up. It follows the coordinator's redirects (three at most), checks the
// certificate and host name of "https" URLs through the configuration's TLS
// connector, caps the body at the coordinator's limit (under 1 MiB) and never
// answers an authentication challenge: a 401 or 407 is a failed download.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace sockets::jinet {

class JInetConfig;

class JProxyScriptDownload
{
public:
    // The configuration gives the address resolver and the TLS connector; null
    // resolves with the system's resolver and fetches no "https" URL.
    explicit JProxyScriptDownload(std::shared_ptr<JInetConfig> config);

    // Blocks the calling thread (never a scheduler's thread): 0 and the body,
    // ERROR_WINHTTP_TIMEOUT (12002) when the time ran out, or
    // ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT (12167) for any other failure.
    std::uint32_t fetch(const std::string& url, std::chrono::milliseconds timeout, std::string& script) const;

    // Makes the WinHTTP stand-in download its scripts with this configuration
    // (held weakly: once it is gone, downloads fail; null as for the
    // constructor); replaces any fetcher installed before.
    static void install(const std::shared_ptr<JInetConfig>& config);

private:
    std::shared_ptr<JInetConfig> _config;
};

} // namespace sockets::jinet
