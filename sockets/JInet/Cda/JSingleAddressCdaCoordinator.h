#pragma once
// Connection detection against one gateway address: the manual phase when the
// manual settings are enabled, then the detection phase unless they are to be used
// alone, one after the other under one budget. The first phase that leaves a
// verified record in the result collector ends the run with success; without one,
// the run fails once every phase has ended. The listener hears the target address
// once per start, unless stop comes first. Runs on the scheduler thread of start.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Cda/ICdaPhaseListener.h"
#include "sockets/JInet/Cda/JManualSettings.h"
#include "sockets/JInet/Sniff/JProxyDiscoveryCoordinator.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

class QvMemBlock;

namespace sockets::jinet {

class ICdaListener;
class ICdaPhase;
class IConnectionSpecStore;
class IJInetProtocol;
class JAddress;
class JAuthProvider;
class JInetConfig;
class JSpecCollector;

class JSingleAddressCdaCoordinator final : public jscheduler::JTimeoutHelper, public ICdaPhaseListener
{
public:
    // The budgets of the run and of its phases read the tick clock (null: the system clock).
    explicit JSingleAddressCdaCoordinator(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JSingleAddressCdaCoordinator() override;

    // Not owned; outlives the runs.
    void setListener(ICdaListener* listener) { _listener = listener; }
    void setConfig(std::shared_ptr<JInetConfig> config);
    void setSpecStore(std::shared_ptr<IConnectionSpecStore> store) { _specStore = std::move(store); }
    void setAuthProvider(std::shared_ptr<JAuthProvider> provider) { _authProvider = std::move(provider); }
    void setPorts(const std::vector<uint32>& ports) { _ports = ports; }
    // Not owned; outlives the runs.
    void setResultCollector(JSpecCollector* collector) { _resultCollector = collector; }
    void setProtocol(std::shared_ptr<IJInetProtocol> protocol) { _protocol = std::move(protocol); }
    void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId);
    // The sniffers of the detection phase's discovery; unset: the configuration's.
    void setSnifferCreators(std::shared_ptr<const JProxyDiscoveryCoordinator::SnifferCreatorList> creators)
    {
        _snifferCreators = std::move(creators);
    }

    // Rereads the manual settings, builds the phases and runs the first.
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Ends the run without telling the listener.
    void stop();

    const std::shared_ptr<JAddress>& getTarget() const { return _target; }

    // --- ICdaPhaseListener
    void phaseFinished() override;
    // --- JTimeoutHelper: the budget is spent.
    void handleTimeout() override;

private:
    void _appendPhase(const std::shared_ptr<ICdaPhase>& phase);
    void _runCurrentPhase();
    void _finish(const QvChar* format);
    void _stopCurrentPhase();
    // Phases are let go from a posted task: the one that ends a run is still on the stack.
    void _releasePhases();

    std::shared_ptr<QvTickClock> _tickClock;
    ICdaListener* _listener = nullptr;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<IConnectionSpecStore> _specStore;
    std::shared_ptr<JAuthProvider> _authProvider;
    std::shared_ptr<IJInetProtocol> _protocol;
    JSpecCollector* _resultCollector = nullptr;
    std::shared_ptr<JAddress> _target;
    std::shared_ptr<QvMemBlock> _serverId;
    std::vector<uint32> _ports;
    std::shared_ptr<const JProxyDiscoveryCoordinator::SnifferCreatorList> _snifferCreators;
    JManualSettings _manualSettings;
    std::vector<std::shared_ptr<ICdaPhase>> _phases;
    std::size_t _current = 0;
    jscheduler::IScheduler* _scheduler = nullptr;
};

} // namespace sockets::jinet
