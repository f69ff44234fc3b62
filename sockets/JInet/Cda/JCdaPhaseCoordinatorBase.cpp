/*
 * Wires the phase's candidate collector into a shared verify coordinator and forwards
 * configuration, credentials, target, collector and protocol to it. A subclass fills the
 * candidates and then calls verifyCandidates. The verifier's verifyFinished then cancels the phase
 * budget and tells the phase listener.
 */
#include "sockets/JInet/Cda/JCdaPhaseCoordinatorBase.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Cda/ICdaPhaseListener.h"
#include "sockets/JInet/Protocol/IJInetProtocol.h"
#include "sockets/JInet/Protocol/ISpecRanker.h"
#include "sockets/JInet/Verify/JVerifyCoordinator.h"

namespace sockets::jinet {

JCdaPhaseCoordinatorBase::JCdaPhaseCoordinatorBase(std::shared_ptr<QvTickClock> tickClock)
    : JTimeoutHelper(tickClock), _verifier(std::make_shared<JVerifyCoordinator>(tickClock))
{
    // The verifier walks this object's candidates, which is why the destructor cancels it first.
    _verifier->setSource(&_candidates);
}

JCdaPhaseCoordinatorBase::~JCdaPhaseCoordinatorBase()
{
    _verifier->cancel();
}

void JCdaPhaseCoordinatorBase::setConfig(std::shared_ptr<JInetConfig> config)
{
    _verifier->setConfig(std::move(config));
}

void JCdaPhaseCoordinatorBase::setAuthProvider(std::shared_ptr<JAuthProvider> provider)
{
    _verifier->setAuthProvider(std::move(provider));
}

void JCdaPhaseCoordinatorBase::setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId)
{
    // A copy is kept here for the detection log message.
    _target = target;
    _verifier->setTarget(std::move(target), std::move(serverId));
}

void JCdaPhaseCoordinatorBase::setResultCollector(ISpecCollector* collector)
{
    _verifier->setResultCollector(collector);
}

void JCdaPhaseCoordinatorBase::setProtocol(std::shared_ptr<IJInetProtocol> protocol)
{
    _protocol = std::move(protocol);
    // The compiler is a facet of the protocol object: it shares the protocol's ownership.
    _verifier->setSpecCompiler(
        _protocol ? std::shared_ptr<ISpecCompiler>(_protocol, &_protocol->asSpecCompiler()) : nullptr);
}

void JCdaPhaseCoordinatorBase::verifyFinished()
{
    cancelTimeout();
    tellListener();
}

void JCdaPhaseCoordinatorBase::verifyCandidates()
{
    QvDebug::logMessage(1, u"sockets::jinet::JCdaPhaseCoordinatorBase::verifyCandidates()", nullptr,
                        u"Detected %u connections to %s, source: %s", static_cast<uint32>(_candidates.count()),
                        (_target ? _target->toString() : QvString()).getText(), getName().getText());
    // Without a protocol, the candidates are verified in collection order.
    if (_protocol) _candidates.sort(_protocol->asSpecRanker());
    // weak_from_this is only non-empty when this object is owned by a std::shared_ptr.
    _verifier->setListener(weak_from_this());
    _verifier->start(*getScheduler(), remainingMs());
}

uint32 JCdaPhaseCoordinatorBase::remainingMs() const
{
    const int32 remaining = getDeadline().getRemainingMs();
    // A deadline already past gives a negative value, which is clamped so it never wraps as
    // unsigned.
    return remaining < 0 ? 0 : static_cast<uint32>(remaining);
}

void JCdaPhaseCoordinatorBase::cancelVerify()
{
    _verifier->cancel();
}

void JCdaPhaseCoordinatorBase::tellListener()
{
    // Called from verifyFinished and from the subclasses' budget timeouts.
    if (_listener != nullptr) _listener->phaseFinished();
}

} // namespace sockets::jinet
