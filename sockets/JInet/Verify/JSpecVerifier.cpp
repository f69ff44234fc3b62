/*
 * Runs one verification of a candidate. start either reports the candidate verified at once, or
 * arms the budget timer and starts a connector: the plain connect director or the auth-resolving
 * one. The connector's callbacks or the timer's expiry then end the attempt. These steps share the
 * choices made in setSpec (which connector, whether an auth retry remains) and the description
 * built in start. The connector pointer is cleared before every report, so a later cancel finds
 * nothing to cancel.
 */
#include "sockets/JInet/Verify/JSpecVerifier.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/ISpecCompiler.h"
#include "sockets/JInet/Connect/JAuthResolveConnector.h"
#include "sockets/JInet/Connect/JConnectDirector.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JInet/Interface/JUdpSocketCreator.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/IVerifySpecListener.h"

namespace sockets::jinet {
namespace {

constexpr const QvChar* kLogFunction = u"sockets::jinet::JSpecVerifier";

bool isProxyMethod(uint32 method)
{
    return method == ConnectionSpec::kMethodHttpProxy || method == ConnectionSpec::kMethodTransparentHttpProxy;
}

void logCandidate(const QvChar* format, const QvString& description)
{
    QvDebug::logMessage(1, kLogFunction, nullptr, format, description.getText());
}

} // namespace

JSpecVerifier::JSpecVerifier(std::shared_ptr<QvTickClock> tickClock) : JTimeoutHelper(tickClock), _tickClock(tickClock)
{
}

JSpecVerifier::~JSpecVerifier() = default;

void JSpecVerifier::setSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra)
{
    _spec = spec ? std::move(spec) : std::make_shared<JConnectionSpec>();
    _extra = extra ? std::move(extra) : std::make_shared<JSpecExtra>();
    const bool proxyMethod = isProxyMethod(_spec->method);
    // challengeStatus is either 0 or not, so at most one of the two flags is true. A non-proxy
    // method leaves both false.
    _useAuthResolver = proxyMethod && _extra->challengeStatus != 0;
    _retryWithAuth = proxyMethod && _extra->challengeStatus == 0;
}

void JSpecVerifier::setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId)
{
    _target = std::move(target);
    _serverId = std::move(serverId);
}

void JSpecVerifier::_buildDescription()
{
    const QvChar* protocol = _specCompiler ? _specCompiler->getName() : u"";
    const QvString target = _target ? _target->toString() : QvString();
    const QvChar* addressing = _spec->byDnsName ? u"dns" : u"ip";
    const QvChar* family = _spec->ipv6 ? u"6" : u"4";
    const QvString history = _spec->history.toCode();
    if (_spec->proxy.type != eProxyNone) {
        _description.format(u"%s %s:%hu [%s(%s<%s/%s>)], method=%s stage=%s source=[%s]", protocol,
                            target.getText(), _spec->targetPort, _spec->proxy.toString().getText(),
                            proxyTypeName(_spec->proxy.type), addressing, family, connectionMethodName(_spec->method),
                            specSourceName(_spec->source), history.getText());
    } else {
        _description.format(u"%s %s:%hu <%s/%s>, method=%s stage=%s source=[%s]", protocol, target.getText(),
                            _spec->targetPort, addressing, family, connectionMethodName(_spec->method),
                            specSourceName(_spec->source), history.getText());
    }
}

void JSpecVerifier::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // Without setSpec, start works on an empty candidate and an empty extra record instead of null
    // pointers.
    if (!_spec) setSpec(nullptr, nullptr);
    _buildDescription();
    // An already verified candidate returns before the timer is armed, so no timeout is left
    // pending.
    if (_extra->ping) {
        logCandidate(u"Already verified: %s", _description);
        if (const auto listener = _lockListener()) listener->verified();
        return;
    }

    // A budget of 45000 ms runs as 30000 ms; a smaller budget is kept as it is.
    startTimeout(scheduler, std::min(budgetMs, kMaxBudgetMs));
    std::shared_ptr<IConnector> connector = _useAuthResolver ? _createAuthResolver() : _createDirector();
    logCandidate(u"Verifying: %s", _description);
    _startConnector(std::move(connector));
}

std::shared_ptr<IConnector> JSpecVerifier::_createDirector() const
{
    auto director = std::make_shared<JConnectDirector>();
    // Protocol 255 (none) counts as TCP, since only index 2 selects UDP. Without a configuration,
    // the creators are built directly with null arguments.
    if (_spec->isTcpProtocol()) {
        director->setSocketCreator(_config ? _config->createTcpSocketCreator(false)
                                           : std::make_shared<JTcpSocketCreator>(false, nullptr));
    } else {
        director->setSocketCreator(_config ? _config->createUdpSocketCreator()
                                           : std::make_shared<JUdpSocketCreator>(nullptr));
    }
    director->setSpec(_spec, _extra);
    director->setNoSsl(false);
    director->setLogging(false, QvString());
    director->setPing(true);
    return director;
}

std::shared_ptr<IConnector> JSpecVerifier::_createAuthResolver() const
{
    auto resolver = std::make_shared<JAuthResolveConnector>(_tickClock);
    resolver->setSpec(_spec, _extra);
    return resolver;
}

void JSpecVerifier::_startConnector(std::shared_ptr<IConnector> connector)
{
    connector->init(_target, 0, _serverId);
    connector->setConfig(_config);
    connector->setSpecCompiler(_specCompiler);
    connector->setAuthProvider(_authProvider);
    connector->setListener(weak_from_this());
    // The connector is stored before it is started, so a callback arriving during start finds it
    // and clears it.
    _connector = connector;
    // The auth retry reuses the same deadline and gets only what the first attempt left. A
    // negative remaining time hands the connector the full 30000 ms.
    const int32 remaining = getDeadline().getRemainingMs();
    connector->start(*getScheduler(), remaining < 0 ? kMaxBudgetMs : static_cast<uint32>(remaining));
}

void JSpecVerifier::cancel()
{
    cancelTimeout();
    // The connector is taken out of the member before cancel, so its cancelled callback has
    // nothing left to clear and no outcome is reported.
    if (const std::shared_ptr<IConnector> connector = std::move(_connector)) {
        _connector.reset();
        connector->cancel();
    }
}

void JSpecVerifier::connected(uint32, const std::shared_ptr<jscheduler::JSocket>&)
{
    // self keeps this verifier alive while the listener runs, since the listener may drop the last
    // outside reference. finished keeps the connector alive until the callback returns.
    const auto self = weak_from_this().lock();
    cancelTimeout();
    const std::shared_ptr<IConnector> finished = std::move(_connector);
    _connector.reset();
    _extra->ping = true;
    logCandidate(u"Verified: %s", _description);
    if (const auto listener = _lockListener()) listener->verified();
}

void JSpecVerifier::failed(uint32, const QvResult& result)
{
    const auto self = weak_from_this().lock();
    const std::shared_ptr<IConnector> finished = std::move(_connector);
    _connector.reset();
    // Only the first eAuthError of a proxy that had not yet asked for authentication is retried.
    // Clearing the flag means a second failure is reported. The timer keeps running across the
    // retry.
    if (result.getCode() == QvNetworkError::eAuthError && _retryWithAuth) {
        _retryWithAuth = false;
        _startConnector(_createAuthResolver());
        return;
    }
    cancelTimeout();
    result.logInfo(u"Failed: %s", _description.getText());
    if (const auto listener = _lockListener()) listener->verifyFailed(result);
}

void JSpecVerifier::cancelled(uint32)
{
    // This only drops the connector; no outcome goes to the listener.
    _connector.reset();
}

void JSpecVerifier::timedOut(uint32)
{
    const auto self = weak_from_this().lock();
    cancelTimeout();
    const std::shared_ptr<IConnector> finished = std::move(_connector);
    _connector.reset();
    logCandidate(u"Timeout: %s", _description);
    if (const auto listener = _lockListener()) listener->verifyTimedOut();
}

void JSpecVerifier::handleTimeout()
{
    const auto self = weak_from_this().lock();
    // The timer has already fired, so unlike the other outcomes this path does not call
    // cancelTimeout. The connector's cancelled callback reports nothing, which leaves
    // verifyTimedOut as the only outcome.
    if (const std::shared_ptr<IConnector> connector = std::move(_connector)) {
        _connector.reset();
        connector->cancel();
    }
    if (const auto listener = _lockListener()) listener->verifyTimedOut();
}

} // namespace sockets::jinet
