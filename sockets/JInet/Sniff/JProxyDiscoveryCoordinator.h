#pragma once
// One owner's proxy discovery: each run asks every sniffer creator of the list
// for its task and runs them all at once, with the lookups and script tasks they
// cause, on one director under one budget. Direct sniffers report to the
// coordinator's proxy resolver, which feeds the proxy collector; script sniffers
// report to the script collector.
//
// A run ends with exactly one discoveryFinished (every task finished, or the
// budget spent), unless it is cancelled first. Lookups that failed or did not
// end are forgotten at the end of each run, so the next run tries them again.
// Used on the scheduler thread of the runs.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/IParallelDirectorListener.h"
#include "sockets/JScheduler/JParallelDirector.h"

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class IProxyCollector;
class IProxyDiscoveryListener;
class IProxySnifferCreator;
class IScriptSnifferListener;
class JProxyResolver;

class JProxyDiscoveryCoordinator final : public jscheduler::IParallelDirectorListener
{
public:
    using SnifferCreatorList = std::vector<std::shared_ptr<IProxySnifferCreator>>;

    JProxyDiscoveryCoordinator();
    ~JProxyDiscoveryCoordinator() override;
    JProxyDiscoveryCoordinator(const JProxyDiscoveryCoordinator&) = delete;
    JProxyDiscoveryCoordinator& operator=(const JProxyDiscoveryCoordinator&) = delete;

    // Not owned: the owner outlives the runs.
    void setListener(IProxyDiscoveryListener* listener) { _listener = listener; }
    // Set before each run.
    void setSnifferCreators(std::shared_ptr<const SnifferCreatorList> creators) { _creators = std::move(creators); }
    // Not owned; handed to the resolver.
    void setProxyCollector(IProxyCollector* collector);
    // Where the script sniffers report; none: their reports are dropped.
    void setScriptCollector(std::shared_ptr<IScriptSnifferListener> collector);

    // Drops tasks left pending by an earlier run, queues one task per creator
    // (a creator that fails adds none) and starts them all under the budget.
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Cancels the budget and every running task; the listener is not told.
    void cancel();
    // The creators' names joined by ";" in list order; "(none)" without any.
    QvString getSourceNames() const;

    // For the script collector's wiring: its tasks join this director, the
    // proxies of its scripts go to this resolver.
    jscheduler::JParallelDirector& getDirector() { return _director; }
    const std::shared_ptr<JProxyResolver>& getResolver() const { return _resolver; }

    void onFinished(int32 flag) override;
    void onTimeout() override;
    void onRoom() override {}

private:
    void _endRun();

    IProxyDiscoveryListener* _listener = nullptr;
    std::shared_ptr<const SnifferCreatorList> _creators;
    jscheduler::JParallelDirector _director;
    std::shared_ptr<IScriptSnifferListener> _scriptCollector;
    std::shared_ptr<JProxyResolver> _resolver;
};

} // namespace sockets::jinet
