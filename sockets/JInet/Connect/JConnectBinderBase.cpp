/*
 * Drives one connect request. acquire starts the limit and asks the record provider, and
 * specAcquired passes the record and the time left to the coordinator. The coordinator answers
 * through connected or connectionFailed, which either end the request or, at most once for each
 * kind of retry, ask the provider again for the failing address. _finished blocks every report
 * after the first one and after cancel. Most setters only forward to the coordinator, which the
 * binder shares and cancels on destruction.
 */
#include "sockets/JInet/Connect/JConnectBinderBase.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/IConnectionSpecProvider.h"
#include "sockets/JInet/Connect/ISocketConnectListener.h"
#include "sockets/JInet/Connect/JConnectCoordinatorBase.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kFailureFunction = u"sockets::jinet::JConnectBinderBase::handleConnectionFailed()";
}

JConnectBinderBase::JConnectBinderBase(std::shared_ptr<QvTickClock> tickClock,
                                       std::shared_ptr<JConnectCoordinatorBase> coordinator)
    : JTimeoutHelper(std::move(tickClock)), _coordinator(std::move(coordinator))
{
}

JConnectBinderBase::~JConnectBinderBase()
{
    // A coordinator that outlives the binder still has its directors and timers stopped here.
    _coordinator->cancel();
}

void JConnectBinderBase::setVerbose(bool verbose)
{
    _coordinator->setVerbose(verbose);
}

void JConnectBinderBase::setText(const QvString& text)
{
    _text = text;
    _coordinator->setLogPrefix(text);
}

void JConnectBinderBase::setConfig(std::shared_ptr<JInetConfig> config)
{
    _coordinator->setConfig(std::move(config));
}

void JConnectBinderBase::setAuthProvider(std::shared_ptr<JAuthProvider> authProvider)
{
    _coordinator->setAuthProvider(std::move(authProvider));
}

void JConnectBinderBase::setSpecProvider(std::shared_ptr<IConnectionSpecProvider> specProvider)
{
    _specProvider = std::move(specProvider);
}

void JConnectBinderBase::setNoSsl(bool noSsl)
{
    _coordinator->setNoSsl(noSsl);
}

void JConnectBinderBase::setTcpCreatorFlag(bool flag)
{
    _coordinator->setTcpCreatorFlag(flag);
}

void JConnectBinderBase::setServerIdOf(const JAddress& address)
{
    std::shared_ptr<QvMemBlock> fingerprint;
    if (_specProvider) _specProvider->findAddressGroup(address, fingerprint);
    _coordinator->setServerId(std::move(fingerprint));
}

void JConnectBinderBase::acquire(jscheduler::IScheduler& scheduler, uint32 limitMs)
{
    // A new request clears the retry marks; the retries themselves go through requestForTarget,
    // which keeps them.
    _retried = {};
    // The limit is restarted, not added to the one before.
    cancelTimeout();
    startTimeout(scheduler, limitMs);
    // shared_from_this requires the binder to be owned by a std::shared_ptr.
    _specProvider->acquire(scheduler, shared_from_this());
}

void JConnectBinderBase::acquireForTarget(const std::shared_ptr<JAddress>& address, bool byDnsName,
                                          jscheduler::IScheduler& scheduler, uint32 limitMs)
{
    _retried = {};
    requestForTarget(address, byDnsName, scheduler, limitMs);
}

void JConnectBinderBase::requestForTarget(const std::shared_ptr<JAddress>& address, bool byDnsName,
                                          jscheduler::IScheduler& scheduler, uint32 limitMs)
{
    cancelTimeout();
    startTimeout(scheduler, limitMs);
    _specProvider->acquireForTarget(address, byDnsName, scheduler, shared_from_this());
}

void JConnectBinderBase::cancel()
{
    _finished = true;
    cancelTimeout();
    if (_specProvider && getScheduler()) _specProvider->cancel(*getScheduler(), *this);
    _coordinator->cancel();
}

void JConnectBinderBase::specAcquired(const std::shared_ptr<JConnectionSpec>& spec)
{
    // A record that arrives after cancel or after the report is dropped.
    if (_finished || !getScheduler()) return;
    // The time left is read before the limit is cancelled: a 10000 ms limit with the record coming
    // at 3000 ms gives the coordinator 7000 ms.
    const uint32 limitMs = remainingMs();
    cancelTimeout();
    runWithSpec(spec, *getScheduler(), limitMs);
}

void JConnectBinderBase::specFailed(const QvResult& result)
{
    if (_finished) return;
    cancelTimeout();
    fail(result);
}

void JConnectBinderBase::handleTimeout()
{
    if (_finished) return;
    // The record request is withdrawn before the failure is reported.
    if (getScheduler()) _specProvider->cancel(*getScheduler(), *this);
    fail(QvResult(QvError::eTimeout, u"ConnSpec acqusition timeout"));
}

void JConnectBinderBase::runWithSpec(const std::shared_ptr<JConnectionSpec>& spec, jscheduler::IScheduler& scheduler,
                                     uint32 limitMs)
{
    // Kept so a later failure knows whether the host name was already used.
    _byDnsName = spec->byDnsName;
    _coordinator->setListener(std::static_pointer_cast<ISocketConnectionListener>(shared_from_this()));
    _coordinator->setSpec(spec);
    _coordinator->setSpecCompiler(_specProvider->getSpecCompiler());
    _coordinator->start(scheduler, limitMs);
}

void JConnectBinderBase::fail(const QvResult& result)
{
    // Set before the listener hears, so any later outcome is ignored.
    _finished = true;
    result.logInfo(u"%s", _text.getText());
    if (_listener) _listener->failed(result.getCode());
}

void JConnectBinderBase::connected(const std::shared_ptr<jscheduler::JSocket>& socket, int32 index)
{
    if (_finished) return;
    // Only the first connected socket reaches the listener.
    _finished = true;
    if (_listener) _listener->connected(socket, index);
}

void JConnectBinderBase::connectionFailed(int32 code, int32 index)
{
    if (_finished || !getScheduler()) return;
    // Kept alive through the report: the listener may drop its last reference.
    const auto self = shared_from_this();
    // Index -1, from a timeout or a give-up, finds no address, so neither retry runs.
    const std::shared_ptr<JAddress> address = index >= 0 ? _coordinator->getAddress(index) : nullptr;
    // Each retry runs once per request: a provider may answer with the record that just
    // failed, and a proxy asked again and again with refused credentials may lock the account.
    const bool authFailed = code == QvNetworkError::eAuthError;
    if (address && authFailed && !_retried.credentials) {
        // Another record may carry other credentials.
        _retried.credentials = true;
        QvDebug::logMessage(0, kFailureFunction, nullptr, u"authentication failure");
        // The retry gets only the time left of the original limit.
        requestForTarget(address, false, *getScheduler(), remainingMs());
    } else if (address && !authFailed && !_byDnsName && !_retried.byDnsName) {
        // The gateway may be reachable by its host name only.
        _retried.byDnsName = true;
        QvDebug::logMessage(0, kFailureFunction, nullptr, u"possible no-DNS failure");
        requestForTarget(address, true, *getScheduler(), remainingMs());
    } else {
        // The record given for the refused credentials did not get through either (the
        // store forgets refused credentials, so it may have none to offer): the request
        // ends for its credentials.
        const int32 reported = _retried.credentials ? static_cast<int32>(QvNetworkError::eAuthError) : code;
        QvDebug::logMessage(0, kFailureFunction, nullptr, u"connect failure, code=%u", reported);
        _finished = true;
        if (_listener) _listener->failed(reported);
    }
}

uint32 JConnectBinderBase::remainingMs() const
{
    const int32 remaining = getDeadline().getRemainingMs();
    // A deadline already past gives a negative remainder, which is clamped to 0.
    return remaining > 0 ? static_cast<uint32>(remaining) : 0;
}

} // namespace sockets::jinet
