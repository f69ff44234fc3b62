#pragma once
// The manual phase: the hand-entered connection methods of the protocol become the
// candidates (JManualDetector), which are then verified like detected ones.

#include "sockets/JInet/Cda/IManualDetectListener.h"
#include "sockets/JInet/Cda/JCdaPhaseCoordinatorBase.h"
#include "sockets/JInet/Cda/JManualDetector.h"

namespace sockets::jinet {

class JCdaPhaseCoordinatorManual final : public JCdaPhaseCoordinatorBase, public IManualDetectListener
{
public:
    explicit JCdaPhaseCoordinatorManual(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JCdaPhaseCoordinatorManual() override;

    void setConfig(std::shared_ptr<JInetConfig> config) override;
    void setSpecStore(std::shared_ptr<IConnectionSpecStore> store) override;
    void setProtocol(std::shared_ptr<IJInetProtocol> protocol) override;
    // "Manual".
    QvString getName() const override;
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override;
    // Also ends the budget and the lookups of the manual detector.
    void stop() override;

    // --- JTimeoutHelper: the phase budget is spent.
    void handleTimeout() override;
    // --- IManualDetectListener
    void manualDetectFinished() override;

private:
    JManualDetector _detector;
};

} // namespace sockets::jinet
