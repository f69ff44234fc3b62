#pragma once
// What both detection phases share: the phase budget, the candidates the phase
// collects and the verify coordinator that walks them, best first, until the first
// one is verified (it goes to the result collector). When the walk ends, the
// phase is over. Held by std::shared_ptr (the verify coordinator holds it weakly).

#include <memory>

#include "sockets/JInet/Cda/ICdaPhase.h"
#include "sockets/JInet/Verify/IVerifyListener.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

class QvTickClock;

namespace sockets::jinet {

class JVerifyCoordinator;

class JCdaPhaseCoordinatorBase : public jscheduler::JTimeoutHelper,
                                 public ICdaPhase,
                                 public IVerifyListener,
                                 public std::enable_shared_from_this<JCdaPhaseCoordinatorBase>
{
public:
    ~JCdaPhaseCoordinatorBase() override;

    void setConfig(std::shared_ptr<JInetConfig> config) override;
    void setSpecStore(std::shared_ptr<IConnectionSpecStore>) override {}
    void setAuthProvider(std::shared_ptr<JAuthProvider> provider) override;
    void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId) override;
    void setListener(ICdaPhaseListener* listener) override { _listener = listener; }
    void setResultCollector(ISpecCollector* collector) override;
    void setProtocol(std::shared_ptr<IJInetProtocol> protocol) override;

    // --- IVerifyListener: the walk is over, and so is the phase.
    void verifyFinished() override;

    const JSpecCollector& getCandidates() const { return _candidates; }

protected:
    // The budgets read the tick clock (null: the system clock).
    explicit JCdaPhaseCoordinatorBase(std::shared_ptr<QvTickClock> tickClock);

    // Logs "Detected %u connections to %s, source: %s", ranks the candidates with
    // the protocol's ranker and verifies them under what is left of the budget.
    void verifyCandidates();
    // The budget's remaining milliseconds, 0 once spent.
    uint32 remainingMs() const;
    void cancelVerify();
    void tellListener();

    const std::shared_ptr<IJInetProtocol>& getProtocol() const { return _protocol; }
    const std::shared_ptr<JAddress>& getTarget() const { return _target; }
    JSpecCollector& candidates() { return _candidates; }

private:
    ICdaPhaseListener* _listener = nullptr;
    std::shared_ptr<JAddress> _target;
    std::shared_ptr<IJInetProtocol> _protocol;
    JSpecCollector _candidates;
    std::shared_ptr<JVerifyCoordinator> _verifier;
};

} // namespace sockets::jinet
