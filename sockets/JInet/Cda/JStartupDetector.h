#pragma once
// Makes the one candidate of a startup detection from the known record of its source:
// score {300, 1}, the source's history bit with the stored history word, the stored
// origin as source. A record whose target port is not among the gateway ports is
// ignored; a proxy record gets its proxy's addresses from a lookup of the stored host
// text first (a name also becomes the proxy's host name). The listener is told once
// per start, unless stop comes first. Runs on the scheduler thread of start.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/JDnsResolveHelper.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

namespace sockets::jinet {

class ISpecCollector;
class IStartupDetectListener;
class IStartupDetectSource;
class JConnectionSpec;
class JInetConfig;

class JStartupDetector final : public jscheduler::JTimeoutHelper, public jscheduler::JDnsResolveHelper
{
public:
    // The budget reads the tick clock (null: the system clock).
    explicit JStartupDetector(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JStartupDetector() override;

    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    // Neither is owned; both outlive the detector's run.
    void setListener(IStartupDetectListener* listener) { _listener = listener; }
    void setSink(ISpecCollector* sink) { _sink = sink; }
    void setSource(std::shared_ptr<IStartupDetectSource> source) { _source = std::move(source); }
    void setPorts(const std::vector<uint32>& ports) { _ports = ports; }

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Ends the run without telling the listener.
    void stop();

    // --- JTimeoutHelper: the budget is spent before the lookup answered.
    void handleTimeout() override;
    // --- the proxy's lookup
    void onQueryDone(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6) override;
    void onQueryFailed(const QvResult& result) override;

private:
    void _submit();
    void _end();

    std::shared_ptr<JInetConfig> _config;
    IStartupDetectListener* _listener = nullptr;
    ISpecCollector* _sink = nullptr;
    std::shared_ptr<IStartupDetectSource> _source;
    std::vector<uint32> _ports;
    std::shared_ptr<JConnectionSpec> _spec;
    jscheduler::IScheduler* _scheduler = nullptr; // of the start; not owned
};

} // namespace sockets::jinet
