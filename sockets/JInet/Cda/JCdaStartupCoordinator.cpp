/*
 * Runs the startup detection. A detector loads one known record into _candidates, either the last
 * good record or the manual setting, and a task director verifies that record at pool addresses,
 * one task per address. A second address is tried only after kNextAddressMs, and only when the
 * pool holds more than one. The first success submits the record to the result collector. Every
 * end path goes through _report, which tells the listener at most once per start.
 */
#include "sockets/JInet/Cda/JCdaStartupCoordinator.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddressPool.h"
#include "sockets/JInet/Cda/ICdaStartupListener.h"
#include "sockets/JInet/Cda/JEmptyAddress.h"
#include "sockets/JInet/Cda/JStartupDetectSources.h"
#include "sockets/JInet/Cda/JStartupVerifyTask.h"
#include "sockets/JInet/Protocol/IJInetProtocol.h"
#include "sockets/JInet/Verify/JSpecVerifier.h"

namespace sockets::jinet {

JCdaStartupCoordinator::JCdaStartupCoordinator(std::shared_ptr<QvTickClock> tickClock)
    : JTimeoutHelper(tickClock), JMinTimeoutHelper(tickClock), _tickClock(tickClock), _detector(tickClock),
      _director(tickClock)
{
    // The detector writes into _candidates; the director reports through onFinished and onTimeout.
    _detector.setListener(this);
    _detector.setSink(&_candidates);
    _director.setListener(this);
}

JCdaStartupCoordinator::~JCdaStartupCoordinator()
{
    // stop cancels the timers and the workers but never calls the listener.
    stop();
}

void JCdaStartupCoordinator::setConfig(std::shared_ptr<JInetConfig> config)
{
    _manualSettings.setConfig(config);
    _detector.setConfig(config);
    _config = std::move(config);
}

void JCdaStartupCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    _scheduler = &scheduler;
    // Cleared so a new start can report again and does not reuse an old success.
    _reported = false;
    _verified = false;
    _candidates.clear();
    QvDebug::logMessage(1, u"sockets::jinet::JCdaStartupCoordinator::start()", nullptr,
                        u"Started CDA Startup, address count = %u, allotted time = %ums",
                        _pool != nullptr ? _pool->getAddressCount() : 0u, budgetMs);
    JTimeoutHelper::startTimeout(scheduler, budgetMs);

    _manualSettings.read();
    std::shared_ptr<JStartupDetectSourceBase> source;
    // With CDA in use the last good record is loaded; otherwise the manually set one is.
    if (_manualSettings.useCda()) {
        source = std::make_shared<JStartupLastGoodSource>();
    } else {
        source = std::make_shared<JStartupManualSource>();
    }
    source->setProtocolIndex(_protocol ? _protocol->getProtocolIndex() : -1);
    source->setStore(_specStore);
    _detector.setSource(source);
    _detector.start(scheduler, _remainingMs());
}

void JCdaStartupCoordinator::startupDetectFinished()
{
    if (_candidates.count() == 0) {
        _report(nullptr);
        return;
    }
    _verified = false;
    // The next-address timer only runs when there is a second address to try.
    if (_pool != nullptr && _pool->getAddressCount() > 1) JMinTimeoutHelper::startTimeout(*_scheduler, kNextAddressMs);
    if (_startNextTask()) {
        _director.start(*_scheduler, _remainingMs());
    } else {
        _report(nullptr);
    }
}

bool JCdaStartupCoordinator::_startNextTask()
{
    std::shared_ptr<JAddress> address;
    std::shared_ptr<QvMemBlock> fingerprint;
    if (_pool == nullptr || !_pool->takeCurrent(address, fingerprint)) return false;
    // Advanced right away so the next call takes the following address.
    _pool->advance(true);

    const auto task = std::make_shared<JStartupVerifyTask>(address, _tickClock);
    JSpecVerifier& verifier = task->getVerifier();
    verifier.setTarget(address, fingerprint);
    verifier.setConfig(_config);
    verifier.setSpecCompiler(_protocol ? std::shared_ptr<ISpecCompiler>(_protocol, &_protocol->asSpecCompiler())
                                       : nullptr);
    verifier.setAuthProvider(_authProvider);
    const JSpecCollector::Entry& candidate = _candidates.getEntry(0);
    // Every task verifies the same first candidate, only at a different address.
    verifier.setSpec(candidate.spec, candidate.extra);
    task->setListener(this);
    _director.submitTask(task);
    return true;
}

void JCdaStartupCoordinator::handleMinTimeout()
{
    // The timer is not restarted here; with no address left, nothing is submitted.
    if (_startNextTask()) _director.resume();
}

void JCdaStartupCoordinator::startupVerified(const std::shared_ptr<JAddress>& address)
{
    _verifiedAddress = address;
    _verified = true;
    // Stops any further address from being submitted once one has worked.
    JMinTimeoutHelper::cancelTimeout();
}

void JCdaStartupCoordinator::onFinished(int32)
{
    if (_verified) {
        const JSpecCollector::Entry& candidate = _candidates.getEntry(0);
        // Only a verified record reaches the result collector.
        if (_resultCollector != nullptr) _resultCollector->submitSpec(candidate.spec, candidate.extra);
        _report(_verifiedAddress);
        return;
    }
    // A pending next address keeps the run going.
    if (!isTimeoutPending()) _report(nullptr);
}

void JCdaStartupCoordinator::onTimeout()
{
    JMinTimeoutHelper::cancelTimeout();
    // The director's own timeout ends the run with an empty address.
    _report(nullptr);
}

void JCdaStartupCoordinator::handleTimeout()
{
    JMinTimeoutHelper::cancelTimeout();
    _detector.stop();
    _director.cancel();
    _report(nullptr);
}

void JCdaStartupCoordinator::stop()
{
    JTimeoutHelper::cancelTimeout();
    JMinTimeoutHelper::cancelTimeout();
    _detector.stop();
    _director.cancel();
}

void JCdaStartupCoordinator::_report(std::shared_ptr<JAddress> address)
{
    // Several paths can end the run, so only the first one reaches the listener.
    if (_reported) return;
    _reported = true;
    JTimeoutHelper::cancelTimeout();
    if (_listener != nullptr) _listener->handleCdaStartupFinished(address ? address : makeEmptyAddress(_config));
}

uint32 JCdaStartupCoordinator::_remainingMs() const
{
    const int32 remaining = JTimeoutHelper::getDeadline().getRemainingMs();
    // A passed deadline gives 0 instead of a huge unsigned value.
    return remaining < 0 ? 0 : static_cast<uint32>(remaining);
}

} // namespace sockets::jinet
