/*
 * Keeps one resolver per reported URL in _urls and, from the resolver's state, lets a repeated
 * report restart it, republish its proxies or merge into it.
 */
#include "sockets/JInet/Sniff/JScriptCollector.h"

namespace sockets::jinet {

void JScriptCollector::add(const QvString& url, const FidelityScore& score, int32 sourceBits)
{
    // Without a director no resolver is made, so a URL reported before setDirector is not
    // remembered.
    if (_director == nullptr) return;
    auto found = _urls.find(url);
    if (found == _urls.end()) {
        auto resolver = std::make_unique<JScriptUrlResolver>(url, score, sourceBits, _resolver);
        resolver->setEventListener(_eventListener);
        found = _urls.emplace(url, std::move(resolver)).first;
        // Started only after the map holds it, so the map owns it while it runs.
        found->second->start(_creators, *_director, _targetUrl);
        return;
    }
    JScriptUrlResolver& known = *found->second;
    switch (known.getState()) {
    case JScriptUrlResolver::State::eDone:
        known.republish(score, sourceBits);
        break;
    case JScriptUrlResolver::State::eRetry:
    case JScriptUrlResolver::State::eNew:
        // Reset to this report's score and bits, dropping the earlier ones, before starting again.
        known.reset(score, sourceBits);
        known.start(_creators, *_director, _targetUrl);
        break;
    case JScriptUrlResolver::State::eRunning:
        known.merge(score, sourceBits);
        break;
    }
}

} // namespace sockets::jinet
