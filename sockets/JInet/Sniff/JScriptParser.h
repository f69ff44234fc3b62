#pragma once
// The script processor that downloads the script itself and scans its text
// (JScriptTextScan.h): a PAC script for its PROXY and SOCKS words (only while
// the scan is on), an INS file for its proxy keys, following its redirects to
// the next file (four at most). The download never sends credentials and
// checks the server's certificate for "https" (JHttpDataRedirectCoordinator).
//
// A failed or timed-out download finishes incomplete; an invalid URL, a script
// processed to its end (also one that names nothing) finishes complete.
// Runs on the scheduler thread.

#include <memory>
#include <string>
#include <vector>

#include "sockets/JHttp/IHttpDataListener.h"
#include "sockets/JInet/Http/IHttpRedirectListener.h"
#include "sockets/JInet/Sniff/JScriptProcessorBase.h"

namespace sockets::jinet {

class JHttpDataRedirectCoordinator;
class JInetConfig;
class JSocketConnectManager;

class JScriptParser final : public JScriptProcessorBase,
                            public jhttp::IHttpDataListener,
                            public IHttpRedirectListener
{
public:
    static constexpr int32 kMaxInsRedirects = 4;

    // The configuration gives the download its resolver and TLS connector.
    JScriptParser(std::shared_ptr<JInetConfig> config, bool pacScanEnabled);
    ~JScriptParser() override;

    void start(jscheduler::IScheduler& scheduler) override;
    void cancel() override;

    void onData(jhttp::JHttpResponse& response, QvMemStore& body) override;
    void onDataFailed(const QvResult& result, jhttp::JHttpResponse& response) override;
    void onDataTimedOut() override;
    void onRedirect(const QvString& location, int32 statusCode) override;
    void onRedirectLimit() override;

private:
    // false when the URL is invalid (logged).
    bool _startDownload(const QvString& url);
    void _scanPac(const std::string& text);
    // true when an INS redirect started the next download.
    bool _processIns(const std::string& text);
    void _end(bool complete);

    std::shared_ptr<JInetConfig> _config;
    bool _pacScanEnabled;
    std::shared_ptr<JSocketConnectManager> _connectManager;
    // Every download of this start, the current one last: a finished one is
    // kept until the processor goes, as its own call may still be running.
    std::vector<std::shared_ptr<JHttpDataRedirectCoordinator>> _downloads;
    jscheduler::IScheduler* _scheduler = nullptr;
    int32 _insRedirects = 0;
    bool _running = false;
};

} // namespace sockets::jinet
