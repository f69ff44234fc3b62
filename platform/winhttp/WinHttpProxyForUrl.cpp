/*
 * Keeps every open session in one process-wide table guarded by a mutex, and answers proxy
 * questions against it. winHttpOpen checks the access type and files the agent under a new handle.
 * winHttpGetProxyForUrl checks the handle and arguments, converts both URLs to native text,
 * downloads the script, evaluates it under the table's current limits and copies the answer's HTTP
 * proxies into the caller's info. A handle must come from winHttpOpen and must not have been
 * closed; the evaluation limits are shared by all sessions.
 */
#include "platform/winhttp/WinHttpProxyForUrl.h"

#include <map>
#include <mutex>

#include "platform/text/NativeText.h"
#include "platform/win32/Win32ErrorCodes.h"
#include "platform/winhttp/ProxyAnswer.h"
#include "platform/winhttp/ProxyScriptFetcher.h"
#include "platform/winhttp/WinHttpErrors.h"

namespace platform::winhttp {

namespace {

// The data filed under one open session's handle.
struct SessionRecord
{
    std::u16string agent;
};

// The open sessions by handle, and the evaluation limits.
class SessionTable
{
public:
    // A function-local static is built once, on the first call, and that is thread-safe since
    // C++11, so concurrent first calls share one table.
    static SessionTable& instance()
    {
        static SessionTable table;
        return table;
    }

    WinHttpHandle open(SessionRecord record)
    {
        std::lock_guard guard(_lock);
        // Handles count up from 1, so 0 (no session) is never handed out, and a closed handle is
        // not handed out again unless the counter wraps.
        const WinHttpHandle handle = ++_lastHandle;
        _sessions.emplace(handle, std::move(record));
        return handle;
    }

    bool isOpen(WinHttpHandle handle) const
    {
        std::lock_guard guard(_lock);
        return _sessions.count(handle) != 0;
    }

    bool close(WinHttpHandle handle)
    {
        std::lock_guard guard(_lock);
        // erase answers how many entries went, so closing an unknown or already closed handle
        // answers false.
        return _sessions.erase(handle) != 0;
    }

    ProxyScriptLimits limits() const
    {
        std::lock_guard guard(_lock);
        // A copy is answered, so an evaluation keeps the limits it started with even if a test
        // swaps them meanwhile.
        return _limits;
    }

    ProxyScriptLimits exchangeLimits(const ProxyScriptLimits& limits)
    {
        std::lock_guard guard(_lock);
        const ProxyScriptLimits previous = _limits;
        _limits = limits;
        return previous;
    }

private:
    // Mutable so the const readers can lock it; it guards the counter, the sessions and the
    // limits.
    mutable std::mutex _lock;
    WinHttpHandle _lastHandle = 0;
    std::map<WinHttpHandle, SessionRecord> _sessions;
    ProxyScriptLimits _limits;
};

}  // namespace

std::uint32_t winHttpOpen(std::u16string_view agent, std::uint32_t accessType, std::u16string_view,
                          std::u16string_view, std::uint32_t, WinHttpHandle& session)
{
    // Cleared first so a rejected call leaves 0, no session.
    session = 0;
    // 0 is the default type; for example, 2 answers ERROR_INVALID_PARAMETER before any session is
    // made. Proxy name, bypass and flags are not read.
    if (accessType != 0 && accessType != kWinHttpAccessTypeNoProxy && accessType != kWinHttpAccessTypeNamedProxy) {
        return win32::kErrorInvalidParameter;
    }
    session = SessionTable::instance().open(SessionRecord{std::u16string(agent)});
    return 0;
}

std::uint32_t winHttpGetProxyForUrl(WinHttpHandle session, std::u16string_view url,
                                    const WinHttpAutoProxyOptions& options, WinHttpProxyInfo& info)
{
    // Reset first so every early return leaves no-proxy access and empty texts.
    info = WinHttpProxyInfo{};
    if (!SessionTable::instance().isOpen(session)) return kErrorWinHttpInvalidHandle;
    std::string targetUrl;
    std::string scriptUrl;
    // Auto-detection alone is not served: the config-URL bit must be set and a URL given. A URL
    // that cannot be converted also counts as a bad parameter.
    if (url.empty() || (options.flags & kWinHttpAutoProxyConfigUrl) == 0 || options.autoConfigUrl.empty() ||
        !text::toNativeText(url, targetUrl) || !text::toNativeText(options.autoConfigUrl, scriptUrl)) {
        return win32::kErrorInvalidParameter;
    }

    std::string script;
    // The fetcher's own error, for example a timeout, is answered unchanged.
    const std::uint32_t downloaded = fetchProxyScript(scriptUrl, kProxyScriptDownloadTimeout, script);
    if (downloaded != 0) return downloaded;

    std::string answer;
    std::string failure;
    const std::uint32_t evaluated = evaluateProxyScript(script, targetUrl, hostOfUrl(targetUrl),
                                                        SessionTable::instance().limits(), answer, failure);
    if (evaluated != 0) return evaluated;

    // Only the answer's HTTP proxies count; when it names none, info stays at no-proxy access, as
    // for DIRECT.
    const std::string proxies = httpProxiesOfScriptAnswer(answer);
    if (!proxies.empty()) {
        info.accessType = kWinHttpAccessTypeNamedProxy;
        info.proxy = text::fromNativeText(proxies);
    }
    return 0;
}

std::uint32_t winHttpCloseHandle(WinHttpHandle session)
{
    return SessionTable::instance().close(session) ? 0 : kErrorWinHttpInvalidHandle;
}

ProxyScriptLimits setProxyScriptLimitsForTesting(const ProxyScriptLimits& limits)
{
    return SessionTable::instance().exchangeLimits(limits);
}

}  // namespace platform::winhttp
