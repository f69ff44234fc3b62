/*
 * Keeps the process-wide fetcher in an InjectedFunction and downloads through it. A body over
 * kMaxProxyScriptBytes, or any error other than a timeout, becomes 12167, and every failure leaves
 * script empty.
 */
#include "platform/winhttp/ProxyScriptFetcher.h"

#include <utility>

#include "platform/net/InjectedFunction.h"
#include "platform/winhttp/WinHttpErrors.h"

namespace platform::winhttp {

namespace {

net::InjectedFunction<ProxyScriptFetcher>& installedFetcher()
{
    static net::InjectedFunction<ProxyScriptFetcher> fetcher;
    return fetcher;
}

}  // namespace

ProxyScriptFetcher setProxyScriptFetcher(ProxyScriptFetcher fetcher)
{
    return installedFetcher().exchange(std::move(fetcher));
}

std::uint32_t fetchProxyScript(const std::string& url, std::chrono::milliseconds timeout, std::string& script)
{
    script.clear();
    // The fetcher runs from this local copy.
    const ProxyScriptFetcher fetcher = installedFetcher().get();
    if (!fetcher) return kErrorWinHttpUnableToDownloadScript;
    const std::uint32_t error = fetcher(url, timeout, script);
    if (error == 0 && script.size() > kMaxProxyScriptBytes) {
        script.clear();
        return kErrorWinHttpUnableToDownloadScript;
    }
    // A fetcher may leave part of a body behind on failure, so callers must not see it.
    if (error != 0) script.clear();
    return error == 0 || error == kErrorWinHttpTimeout ? error : kErrorWinHttpUnableToDownloadScript;
}

}  // namespace platform::winhttp
