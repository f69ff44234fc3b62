#pragma once
// Turns one script URL into scored proxies: it runs every script processor on
// the URL (JCombinedScriptProcessor) and keeps each proxy they find with the
// larger of the score deltas given to it. When they are done it hands every
// proxy to the proxy resolver with the URL's score changed by its delta and the
// URL's source bits.
//
// States: new, running, done, and retry when the processing was cut short
// (budget, cancel) or a processor could not fetch the script: what was found is
// published all the same, and the next report of the URL processes it again.
// Runs on the scheduler thread.

#include <map>
#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Sniff/IScriptProcessorListener.h"
#include "sockets/JInet/Values/FidelityScore.h"

namespace sockets::jscheduler {
class JParallelDirector;
}

namespace sockets::jinet {

class IDirectSnifferListener;
class IScriptEventListener;
class IScriptProcessorCreator;
class JCombinedScriptProcessor;

class JScriptUrlResolver final : public IScriptProcessorListener
{
public:
    enum class State
    {
        eNew,
        eRunning,
        eDone,
        eRetry,
    };
    using CreatorList = std::vector<std::shared_ptr<IScriptProcessorCreator>>;

    JScriptUrlResolver(const QvString& url, const FidelityScore& score, int32 sourceBits,
                       std::shared_ptr<IDirectSnifferListener> proxyResolver);
    ~JScriptUrlResolver() override;
    JScriptUrlResolver(const JScriptUrlResolver&) = delete;
    JScriptUrlResolver& operator=(const JScriptUrlResolver&) = delete;

    // Optional, not owned.
    void setEventListener(IScriptEventListener* listener) { _eventListener = listener; }
    // Makes one processor per creator (a creator that fails adds none) and
    // submits them, combined, to the director. Forgets the proxies of an earlier
    // processing.
    void start(const CreatorList& creators, jscheduler::JParallelDirector& director, const QvString& targetUrl);
    // A new report of the URL while running: the bits are ORed and the score
    // merged (the higher kept, hits added).
    void merge(const FidelityScore& score, int32 sourceBits);
    // A new report once done: every proxy again with that score and those bits.
    void republish(const FidelityScore& score, int32 sourceBits) const;
    // The URL's report becomes this one (before processing it again).
    void reset(const FidelityScore& score, int32 sourceBits);

    State getState() const { return _state; }

    void processorStarted() override {}
    void processorFinished(bool complete) override;
    void proxyFound(const JProxyEndpoint& endpoint, int32 scoreDelta) override;

private:
    void _publish(const FidelityScore& score, int32 sourceBits) const;

    const QvString _url;
    FidelityScore _score;
    int32 _sourceBits;
    std::shared_ptr<IDirectSnifferListener> _proxyResolver;
    IScriptEventListener* _eventListener = nullptr;
    std::map<JProxyEndpoint, int32> _deltas;
    std::shared_ptr<JCombinedScriptProcessor> _processor;
    State _state = State::eNew;
};

} // namespace sockets::jinet
