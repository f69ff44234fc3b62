/*
 * Downloads a proxy script for the platform WinHTTP layer using the library's own HTTP client.
 * fetch parses the URL and sets up a private scheduler, a TCP connect manager and a data
 * coordinator that follows redirects and reports to a DownloadOutcome. It then runs that scheduler
 * on the calling thread until the outcome has ended or a deadline passes. install registers a
 * fetcher callback that builds a new downloader for each request from a weakly held configuration.
 */
#include "sockets/JInet/Http/JProxyScriptDownload.h"

#include <algorithm>

#include "platform/winhttp/ProxyScriptFetcher.h"
#include "platform/winhttp/WinHttpErrors.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JHttp/IHttpDataListener.h"
#include "sockets/JHttp/JHttp11Policy.h"
#include "sockets/JHttp/JHttpUrl.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Http/JHttpDataRedirectCoordinator.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JScheduler/JScheduler.h"

namespace sockets::jinet {

namespace {

// One scheduler turn: short, so that work triggered from other threads (name
// resolution) is picked up soon.
constexpr uint32 kTurnMs = 5;

// Listener that records only the first end of a download: the body with code 0, or a WinHTTP error
// code for a failure or a timeout.
class DownloadOutcome final : public jhttp::IHttpDataListener
{
public:
    void onData(jhttp::JHttpResponse&, QvMemStore& body) override
    {
        script.assign(reinterpret_cast<const char*>(body.getData()), body.getSize());
        _end(0);
    }
    void onDataFailed(const QvResult&, jhttp::JHttpResponse&) override
    {
        _end(platform::winhttp::kErrorWinHttpUnableToDownloadScript);
    }
    void onDataTimedOut() override { _end(platform::winhttp::kErrorWinHttpTimeout); }

    bool ended = false;
    // Starts as the timeout code, so a download that the loop abandons at its deadline without any
    // callback reports a timeout.
    std::uint32_t error = platform::winhttp::kErrorWinHttpTimeout;
    std::string script;

private:
    void _end(std::uint32_t answer)
    {
        // Later callbacks are ignored, so a failure arriving after the body cannot overwrite a
        // success.
        if (ended) return;
        ended = true;
        error = answer;
    }
};

} // namespace

JProxyScriptDownload::JProxyScriptDownload(std::shared_ptr<JInetConfig> config) : _config(std::move(config)) {}

std::uint32_t JProxyScriptDownload::fetch(const std::string& url, std::chrono::milliseconds timeout,
                                          std::string& script) const
{
    script.clear();
    const QvString urlText(url.c_str());
    const jhttp::JHttpUrlParser parsed(urlText);
    if (!parsed.isValid()) return platform::winhttp::kErrorWinHttpUnableToDownloadScript;

    // Keeps the coordinator's budget between 1 and 0x7fffffff ms: a timeout of 0 or -5 ms becomes
    // 1 ms, and a huge one still fits in uint32.
    const auto budgetMs = static_cast<uint32>(std::clamp<std::int64_t>(timeout.count(), 1, 0x7fffffff));
    jscheduler::JScheduler scheduler;
    auto manager = std::make_shared<JSocketConnectManager>(std::make_shared<JTcpSocketCreator>(false, nullptr));
    auto coordinator = std::make_shared<JHttpDataRedirectCoordinator>();
    DownloadOutcome outcome;
    coordinator->setConnectManager(manager);
    coordinator->setListener(&outcome);
    coordinator->setUrl(urlText);
    if (_config) coordinator->setConfig(_config);
    coordinator->setPolicy(std::make_shared<jhttp::JHttp11BasicPolicy>(parsed.hostPortText()));
    coordinator->start(scheduler, budgetMs);

    // The coordinator's own budget ends the download; the loop's deadline only
    // guards against a budget that never fires.
    const auto deadline = std::chrono::steady_clock::now() + timeout + std::chrono::seconds(1);
    while (!outcome.ended && std::chrono::steady_clock::now() < deadline) scheduler.runOnce(kTurnMs);

    // Both are cancelled while outcome is still alive, because the coordinator holds a pointer to
    // it; this also stops a download the loop gave up on.
    coordinator->cancel();
    manager->cancel();
    // On failure, script stays empty from the clear at the start.
    if (outcome.error == 0) script = std::move(outcome.script);
    return outcome.error;
}

void JProxyScriptDownload::install(const std::shared_ptr<JInetConfig>& config)
{
    std::weak_ptr<JInetConfig> weakConfig = config;
    const bool withConfig = config != nullptr;
    platform::winhttp::setProxyScriptFetcher(
        [weakConfig, withConfig](const std::string& url, std::chrono::milliseconds timeout, std::string& script) {
            const std::shared_ptr<JInetConfig> config = weakConfig.lock();
            // withConfig separates a fetcher installed with a null configuration, which still
            // downloads with the system resolver, from one whose configuration has since been
            // destroyed, which fails.
            if (withConfig && !config) return platform::winhttp::kErrorWinHttpUnableToDownloadScript;
            return JProxyScriptDownload(config).fetch(url, timeout, script);
        });
}

} // namespace sockets::jinet
