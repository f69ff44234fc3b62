#pragma once
// The full connection detection ("FULL CDA"): walks the gateway address pool one
// address at a time, running a single-address detection on each; the first address
// that leaves a verified record in the result collector ends the run. When every
// address of a pass failed, it pauses 30000 ms and starts the next pass with the
// tried marks cleared, until its budget is spent. The listener hears once per start
// how it ended, unless stop comes first; it must not destroy the coordinator from
// within that call. Runs on the scheduler thread of start.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Cda/ICdaListener.h"
#include "sockets/JInet/Cda/JSingleAddressCdaCoordinator.h"
#include "sockets/JScheduler/JMinTimeoutHelper.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

namespace sockets::jinet {

class JAddressPool;

class JCdaCoordinator final : public jscheduler::JTimeoutHelper,
                              public jscheduler::JMinTimeoutHelper,
                              public ICdaListener
{
public:
    static constexpr uint32 kPauseMs = 30000;

    // The budgets, and the elapsed time of a success, read the tick clock (null: the
    // system clock).
    explicit JCdaCoordinator(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JCdaCoordinator() override;

    // Neither is owned; both outlive the runs.
    void setListener(ICdaListener* listener) { _listener = listener; }
    void setPool(JAddressPool* pool) { _pool = pool; }
    void setConfig(std::shared_ptr<JInetConfig> config);
    void setSpecStore(std::shared_ptr<IConnectionSpecStore> store);
    void setAuthProvider(std::shared_ptr<JAuthProvider> provider);
    void setPorts(const std::vector<uint32>& ports);
    // Not owned; outlives the runs.
    void setResultCollector(JSpecCollector* collector);
    void setProtocol(std::shared_ptr<IJInetProtocol> protocol);
    // The sniffers of the detection phases; unset: the configuration's.
    void setSnifferCreators(std::shared_ptr<const JProxyDiscoveryCoordinator::SnifferCreatorList> creators)
    {
        _single.setSnifferCreators(std::move(creators));
    }

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Ends the run without telling the listener.
    void stop();

    // --- ICdaListener: one address's run ended.
    void handleCdaFinished(const std::shared_ptr<JAddress>& address) override;
    // --- JTimeoutHelper: the budget is spent.
    void handleTimeout() override;
    // --- JMinTimeoutHelper: the pause is over.
    void handleMinTimeout() override;

private:
    void _runNextAddress();
    void _report(const std::shared_ptr<JAddress>& address);

    ICdaListener* _listener = nullptr;
    JAddressPool* _pool = nullptr;
    std::shared_ptr<JInetConfig> _config;
    JSpecCollector* _resultCollector = nullptr;
    int32 _failedAddresses = 0;
    uint32 _budgetMs = 0;
    jscheduler::IScheduler* _scheduler = nullptr;
    JSingleAddressCdaCoordinator _single;
};

} // namespace sockets::jinet
