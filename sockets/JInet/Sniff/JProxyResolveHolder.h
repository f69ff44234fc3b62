#pragma once
// One distinct proxy endpoint of the resolver: it gathers the reports that come
// while its lookup runs and, once the lookup has found an address, hands every
// report to the collector as a resolved proxy. A failed lookup publishes nothing.

#include <memory>

#include "sockets/JInet/Sniff/IProxyResolveListener.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Values/FidelityScore.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class IProxyCollector;
class JProxyResolveTask;

class JProxyResolveHolder final : public IProxyResolveListener
{
public:
    // The collector is not owned (the resolver points its holders at each new one);
    // the holder starts with the first report.
    JProxyResolveHolder(const JProxyEndpoint& endpoint, IProxyCollector* collector, const FidelityScore& score,
                        const JDetectorsHistory& history);
    ~JProxyResolveHolder() override;
    JProxyResolveHolder(const JProxyResolveHolder&) = delete;
    JProxyResolveHolder& operator=(const JProxyResolveHolder&) = delete;

    // Where the reports from now on are published.
    void setCollector(IProxyCollector* collector) { _collector = collector; }

    // The task that resolves the endpoint's host (made here, owned here).
    const std::shared_ptr<JProxyResolveTask>& getTask();

    // A later report: merged into the gathered score and history; once the lookup
    // is done, published at once as it came.
    void addReport(const FidelityScore& score, const JDetectorsHistory& history);

    void onResolved(jscheduler::Ipv4Address ipv4, const jscheduler::Ipv6Address& ipv6) override;
    void onResolveFailed(const QvResult& result) override;

    bool isDone() const { return _done; }
    // Done with at least one address.
    bool isResolved() const;

private:
    void _publish(const FidelityScore& score, const JDetectorsHistory& history) const;

    const JProxyEndpoint _endpoint;
    IProxyCollector* _collector;
    FidelityScore _score;
    JDetectorsHistory _history;
    jscheduler::Ipv4Address _ipv4 = 0;
    jscheduler::Ipv6Address _ipv6{};
    std::shared_ptr<JProxyResolveTask> _task;
    bool _done = false;
};

} // namespace sockets::jinet
