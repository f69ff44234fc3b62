#pragma once
// The proxy resolver of a discovery coordinator: the direct sniffers (and the
// proxy scripts) hand it the proxies they name; it looks each distinct endpoint
// (type, host text, port) up once, as a task of the coordinator's director, and
// hands the resolved proxy with every report's score and sources to the
// collector.
//
// Endpoints that resolved stay known for the resolver's life: their later
// reports are published from the stored answer. An endpoint whose lookup failed
// or never ended (budget spent, cancelled) is forgotten when the run ends
// (forgetUnresolved), so that the next run looks it up again. Used on the
// scheduler thread of the runs.

#include <map>
#include <memory>

#include "sockets/JInet/Sniff/IDirectSnifferListener.h"

namespace sockets::jscheduler {
class JParallelDirector;
}

namespace sockets::jinet {

class IProxyCollector;
class JProxyResolveHolder;

class JProxyResolver final : public IDirectSnifferListener
{
public:
    JProxyResolver();
    ~JProxyResolver() override;
    JProxyResolver(const JProxyResolver&) = delete;
    JProxyResolver& operator=(const JProxyResolver&) = delete;

    // Neither is owned. The director outlives the resolver's runs; the collector may
    // change between runs: every endpoint known so far publishes to the new one.
    void setDirector(jscheduler::JParallelDirector* director) { _director = director; }
    void setCollector(IProxyCollector* collector);

    // A new endpoint gets its lookup task on the director (started at once while
    // the director runs); a known one merges the report, published at once when
    // its lookup has found an address.
    void resolve(const JProxyEndpoint& endpoint, const FidelityScore& score,
                 const JDetectorsHistory& history) override;

    // Drops every endpoint without an address (failed, pending or cancelled).
    void forgetUnresolved();

    // Endpoints known now.
    std::size_t getEndpointCount() const { return _holders.size(); }

private:
    jscheduler::JParallelDirector* _director = nullptr;
    IProxyCollector* _collector = nullptr;
    std::map<JProxyEndpoint, std::shared_ptr<JProxyResolveHolder>> _holders;
};

} // namespace sockets::jinet
