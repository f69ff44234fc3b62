#pragma once
// Where the script sniffers of one owner's discovery report proxy script URLs:
// one JScriptUrlResolver per distinct URL (compared exactly), kept for the
// collector's life, so that each URL is downloaded and evaluated once; a URL
// whose processing was cut short or whose script could not be fetched is
// processed again when it is reported next. The URLs' processors run as tasks
// of the discovery director and their proxies go to the proxy resolver.
// Set everything before the discovery runs. Runs on the scheduler thread.

#include <map>
#include <memory>
#include <vector>

#include "sockets/JInet/Sniff/IScriptSnifferListener.h"
#include "sockets/JInet/Sniff/JScriptUrlResolver.h"

namespace sockets::jinet {

class JScriptCollector final : public IScriptSnifferListener
{
public:
    JScriptCollector() = default;
    JScriptCollector(const JScriptCollector&) = delete;
    JScriptCollector& operator=(const JScriptCollector&) = delete;

    // Optional, not owned.
    void setEventListener(IScriptEventListener* listener) { _eventListener = listener; }
    void setCreators(JScriptUrlResolver::CreatorList creators) { _creators = std::move(creators); }
    // Not owned: the discovery coordinator's director.
    void setDirector(jscheduler::JParallelDirector* director) { _director = director; }
    void setResolver(std::shared_ptr<IDirectSnifferListener> resolver) { _resolver = std::move(resolver); }
    // The URL whose proxy each script is asked for.
    void setTargetUrl(const QvString& url) { _targetUrl = url; }

    // New URL: processed. Running: bits and score merged. Done: its proxies
    // published again with this score and these bits. Cut short: processed again.
    // Without a director nothing is processed.
    void add(const QvString& url, const FidelityScore& score, int32 sourceBits) override;

private:
    IScriptEventListener* _eventListener = nullptr;
    JScriptUrlResolver::CreatorList _creators;
    jscheduler::JParallelDirector* _director = nullptr;
    std::shared_ptr<IDirectSnifferListener> _resolver;
    QvString _targetUrl;
    std::map<QvString, std::unique_ptr<JScriptUrlResolver>> _urls;
};

} // namespace sockets::jinet
