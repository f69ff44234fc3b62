#pragma once
// The startup detection ("CDA Startup"): the one known record (the LastGood record,
// or the first manual entry when the manual settings are to be used alone) becomes a
// candidate (JStartupDetector) that is verified at the pool's addresses, one task
// per address, the second started 1000 ms after the first when the first has not
// verified by then; no third. The first verified task cancels the other; its record
// goes to the result collector and its address is reported. Otherwise an empty
// address is reported. The listener hears once per start, unless stop comes first;
// it must not destroy the coordinator from within that call. Runs on the scheduler
// thread of start.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Cda/IStartupDetectListener.h"
#include "sockets/JInet/Cda/IStartupVerifyListener.h"
#include "sockets/JInet/Cda/JManualSettings.h"
#include "sockets/JInet/Cda/JStartupDetector.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "sockets/JScheduler/IParallelDirectorListener.h"
#include "sockets/JScheduler/JMinTimeoutHelper.h"
#include "sockets/JScheduler/JParallelDirector.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

namespace sockets::jinet {

class ICdaStartupListener;
class IConnectionSpecStore;
class IJInetProtocol;
class JAddress;
class JAddressPool;
class JAuthProvider;

class JCdaStartupCoordinator final : public jscheduler::JTimeoutHelper,
                                     public jscheduler::JMinTimeoutHelper,
                                     public IStartupDetectListener,
                                     public IStartupVerifyListener,
                                     public jscheduler::IParallelDirectorListener
{
public:
    static constexpr uint32 kNextAddressMs = 1000;

    // The budgets read the tick clock (null: the system clock).
    explicit JCdaStartupCoordinator(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JCdaStartupCoordinator() override;

    // The listener, pool and result collector are not owned; they outlive the run.
    void setListener(ICdaStartupListener* listener) { _listener = listener; }
    void setPool(JAddressPool* pool) { _pool = pool; }
    void setConfig(std::shared_ptr<JInetConfig> config);
    void setSpecStore(std::shared_ptr<IConnectionSpecStore> store) { _specStore = std::move(store); }
    void setAuthProvider(std::shared_ptr<JAuthProvider> provider) { _authProvider = std::move(provider); }
    void setPorts(const std::vector<uint32>& ports) { _detector.setPorts(ports); }
    void setResultCollector(ISpecCollector* collector) { _resultCollector = collector; }
    // The record compiler of the verifications, and the protocol index of the known record.
    void setProtocol(std::shared_ptr<IJInetProtocol> protocol) { _protocol = std::move(protocol); }

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Ends the run without telling the listener.
    void stop();

    // --- IStartupDetectListener
    void startupDetectFinished() override;
    // --- IStartupVerifyListener
    void startupVerified(const std::shared_ptr<JAddress>& address) override;
    // --- IParallelDirectorListener
    void onFinished(int32 flag) override;
    void onTimeout() override;
    void onRoom() override {}
    // --- JTimeoutHelper: the budget is spent.
    void handleTimeout() override;
    // --- JMinTimeoutHelper: time for the next address.
    void handleMinTimeout() override;

private:
    bool _startNextTask();
    void _report(std::shared_ptr<JAddress> address);
    uint32 _remainingMs() const;

    std::shared_ptr<QvTickClock> _tickClock;
    bool _verified = false;
    bool _reported = false;
    ICdaStartupListener* _listener = nullptr;
    JAddressPool* _pool = nullptr;
    ISpecCollector* _resultCollector = nullptr;
    std::shared_ptr<IConnectionSpecStore> _specStore;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<JAuthProvider> _authProvider;
    std::shared_ptr<IJInetProtocol> _protocol;
    JStartupDetector _detector;
    JSpecCollector _candidates;
    std::shared_ptr<JAddress> _verifiedAddress;
    jscheduler::JParallelDirector _director;
    JManualSettings _manualSettings;
    jscheduler::IScheduler* _scheduler = nullptr;
};

} // namespace sockets::jinet
