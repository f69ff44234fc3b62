/*
 * Keeps one holder per distinct endpoint in a map: resolve merges a report into a known holder or
 * creates one and queues its lookup; forgetUnresolved prunes the map after a run.
 */
#include "sockets/JInet/Sniff/JProxyResolver.h"

#include "sockets/JInet/Sniff/JProxyResolveHolder.h"
#include "sockets/JInet/Sniff/JProxyResolveTask.h"
#include "sockets/JScheduler/JParallelDirector.h"

namespace sockets::jinet {

JProxyResolver::JProxyResolver() = default;

JProxyResolver::~JProxyResolver() = default;

void JProxyResolver::setCollector(IProxyCollector* collector)
{
    _collector = collector;
    for (const auto& [endpoint, holder] : _holders) holder->setCollector(collector);
}

void JProxyResolver::resolve(const JProxyEndpoint& endpoint, const FidelityScore& score,
                             const JDetectorsHistory& history)
{
    const auto known = _holders.find(endpoint);
    if (known != _holders.end()) {
        known->second->addReport(score, history);
        return;
    }
    const auto holder = std::make_shared<JProxyResolveHolder>(endpoint, _collector, score, history);
    _holders.emplace(endpoint, holder);
    // Without a director the holder is kept but no lookup runs, so it stays unresolved until
    // forgotten.
    if (_director != nullptr) _director->submitTask(holder->getTask());
}

void JProxyResolver::forgetUnresolved()
{
    // Holders without an address leave the map, so the next report of their endpoint starts a new
    // lookup.
    std::erase_if(_holders, [](const auto& item) { return !item.second->isResolved(); });
}

} // namespace sockets::jinet
