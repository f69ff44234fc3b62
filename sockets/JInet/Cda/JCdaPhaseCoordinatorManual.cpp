/*
 * Feeds the manual detector's output into the base's candidates and verifies them when the
 * detector reports done. Stop and the budget timeout both halt the detector and the verifier, but
 * only the timeout tells the listener.
 */
#include "sockets/JInet/Cda/JCdaPhaseCoordinatorManual.h"

#include "sockets/JInet/Protocol/IJInetProtocol.h"

namespace sockets::jinet {

JCdaPhaseCoordinatorManual::JCdaPhaseCoordinatorManual(std::shared_ptr<QvTickClock> tickClock)
    : JCdaPhaseCoordinatorBase(tickClock), _detector(tickClock)
{
    _detector.setSink(&candidates());
    _detector.setListener(this);
}

JCdaPhaseCoordinatorManual::~JCdaPhaseCoordinatorManual()
{
    _detector.stop();
}

void JCdaPhaseCoordinatorManual::setConfig(std::shared_ptr<JInetConfig> config)
{
    _detector.setConfig(config);
    JCdaPhaseCoordinatorBase::setConfig(std::move(config));
}

void JCdaPhaseCoordinatorManual::setSpecStore(std::shared_ptr<IConnectionSpecStore> store)
{
    _detector.setSpecStore(std::move(store));
}

void JCdaPhaseCoordinatorManual::setProtocol(std::shared_ptr<IJInetProtocol> protocol)
{
    // Without a protocol, the detector gets index -1.
    _detector.setProtocolIndex(protocol ? protocol->getProtocolIndex() : -1);
    JCdaPhaseCoordinatorBase::setProtocol(std::move(protocol));
}

QvString JCdaPhaseCoordinatorManual::getName() const
{
    return QvString(u"Manual");
}

void JCdaPhaseCoordinatorManual::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // Candidates from a previous start are cleared before the budget starts.
    candidates().clear();
    startTimeout(scheduler, budgetMs);
    _detector.start(scheduler, remainingMs());
}

void JCdaPhaseCoordinatorManual::stop()
{
    cancelTimeout();
    _detector.stop();
    cancelVerify();
}

void JCdaPhaseCoordinatorManual::handleTimeout()
{
    // The budget already fired, so it is not cancelled here.
    _detector.stop();
    cancelVerify();
    tellListener();
}

void JCdaPhaseCoordinatorManual::manualDetectFinished()
{
    // Verification uses what remains of this phase's budget.
    verifyCandidates();
}

} // namespace sockets::jinet
