/*
 * One resolver per script URL. start() combines the processors made by the creators, listens to
 * that combination and submits it to the director; proxyFound() collects a delta per endpoint, and
 * processorFinished() records the outcome and publishes. merge(), republish() and reset() let the
 * owner fold later reports of the same URL in, by state.
 */
#include "sockets/JInet/Sniff/JScriptUrlResolver.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Sniff/IDirectSnifferListener.h"
#include "sockets/JInet/Sniff/IScriptProcessorCreator.h"
#include "sockets/JInet/Sniff/JCombinedScriptProcessor.h"
#include "sockets/JScheduler/JParallelDirector.h"

namespace sockets::jinet {

JScriptUrlResolver::JScriptUrlResolver(const QvString& url, const FidelityScore& score, int32 sourceBits,
                                       std::shared_ptr<IDirectSnifferListener> proxyResolver)
    : _url(url), _score(score), _sourceBits(sourceBits), _proxyResolver(std::move(proxyResolver))
{
}

JScriptUrlResolver::~JScriptUrlResolver()
{
    // Detaches itself from a processor the director may still hold.
    if (_processor) _processor->setListener(nullptr);
}

void JScriptUrlResolver::start(const CreatorList& creators, jscheduler::JParallelDirector& director,
                               const QvString& targetUrl)
{
    // A restart detaches the earlier processor, so its late reports cannot mix into the new run.
    if (_processor) _processor->setListener(nullptr);
    _deltas.clear();
    _processor = std::make_shared<JCombinedScriptProcessor>();
    _processor->setListener(this);
    for (const std::shared_ptr<IScriptProcessorCreator>& creator : creators) {
        std::shared_ptr<IScriptProcessor> processor;
        // Null creators, failing creators and successes without a processor add nothing; an empty
        // combination is still submitted.
        if (!creator || creator->create(processor) != QvError::eNoError || !processor) continue;
        processor->setUrl(_url);
        processor->setTargetUrl(targetUrl);
        processor->setEventListener(_eventListener);
        _processor->addProcessor(processor);
    }
    // Set before submitting, because finish reports outside eRunning are ignored.
    _state = State::eRunning;
    director.submitTask(_processor);
}

void JScriptUrlResolver::merge(const FidelityScore& score, int32 sourceBits)
{
    _sourceBits |= sourceBits;
    _score += score;
}

void JScriptUrlResolver::republish(const FidelityScore& score, int32 sourceBits) const
{
    _publish(score, sourceBits);
}

void JScriptUrlResolver::reset(const FidelityScore& score, int32 sourceBits)
{
    _score = score;
    _sourceBits = sourceBits;
}

void JScriptUrlResolver::processorFinished(bool complete)
{
    // A late or repeated finish report is ignored.
    if (_state != State::eRunning) return;
    _state = complete ? State::eDone : State::eRetry;
    _publish(_score, _sourceBits);
}

void JScriptUrlResolver::proxyFound(const JProxyEndpoint& endpoint, int32 scoreDelta)
{
    const auto [entry, inserted] = _deltas.try_emplace(endpoint, scoreDelta);
    // The larger delta wins: -25 and then -20 for one endpoint keeps -20.
    if (!inserted && scoreDelta > entry->second) entry->second = scoreDelta;
}

void JScriptUrlResolver::_publish(const FidelityScore& score, int32 sourceBits) const
{
    if (!_proxyResolver) return;
    const JDetectorsHistory history(static_cast<uint32>(sourceBits), 0);
    for (const auto& [endpoint, delta] : _deltas) {
        FidelityScore adjusted = score;
        // Each endpoint gets its own adjusted copy; the base score is left unchanged.
        adjusted.adjust(delta);
        _proxyResolver->resolve(endpoint, adjusted, history);
    }
}

} // namespace sockets::jinet
