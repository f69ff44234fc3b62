/*
 * Runs the HTTP CONNECT handshake as a connect stage over a socket that an earlier stage opened.
 * onSocketReady builds the "host:port" text through tunnelHost and sets up the CONNECT request and
 * a JHttp11BasicPolicy on the owned JHttpAuthCoordinator. It then starts the coordinator with the
 * host's remaining time budget. The coordinator calls back onComplete, onFailed or onTimedOut, and
 * each of these ends the stage with one report. cancel stops the base stage first and then the
 * coordinator.
 */
#include "sockets/JInet/Connect/JHttpProxyConnectorStageOrlo.h"

#include <new>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JHttp/JHttp11Policy.h"
#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JHttp/JHttpResponse.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/Stages/IStageHost.h"
#include "sockets/ServerDomainSuffix.h"

namespace sockets::jinet {

namespace {

constexpr int32 kBadRequest = 400;
constexpr uint32 kUnboundedMs = 0x7fffffff;

} // namespace

JHttpProxyConnectorStageOrlo::JHttpProxyConnectorStageOrlo() : JConnectStageBase(JStageKind::eHttpProxy)
{
    // The coordinator's callbacks reach this stage only through this registration, so it has to
    // happen before any start.
    _coordinator.setListener(this);
}

void JHttpProxyConnectorStageOrlo::setAddressOptions(bool byName, bool strict)
{
    _byName = byName;
    _strict = strict;
}

QvString JHttpProxyConnectorStageOrlo::tunnelHost(const JAddress& target, bool byName, bool strict,
                                                  const QvString& domainSuffix)
{
    const jscheduler::Ipv4Address ipv4 = target.getInitialIpv4Address();
    if (byName) {
        if (target.getHostName().getLength() != 0) return target.getHostName();
        if (ipv4 == 0) return QvString();
        QvString dashed = jscheduler::JDnsUtil::ipv4ToString(ipv4);
        dashed.replaceAll(u".", u"-");
        dashed += domainSuffix;
        return dashed;
    }
    if (ipv4 != 0) return jscheduler::JDnsUtil::ipv4ToString(ipv4);
    return strict ? QvString() : target.getHostName();
}

void JHttpProxyConnectorStageOrlo::onSocketReady()
{
    // Without a configuration the built-in server domain suffix is used.
    const QvString suffix = _config ? _config->getDomainSuffix() : QvString(kServerDomainSuffixWide);
    QvString target =
        getTargetAddress() ? tunnelHost(*getTargetAddress(), _byName, _strict, suffix) : QvString();
    // An empty host text fails the stage before any request is built or written.
    if (target.getLength() == 0) {
        reportFailure(QvResult::makeError(QvError::eNotFound, u"No host", QV_LOCATION));
        return;
    }
    target += u":";
    target += QvString(getTargetPort());

    _coordinator.request().setTarget(target);
    _coordinator.request().setMethod(u"CONNECT");
    // nothrow turns an allocation failure into a null pointer, which is reported as eNoMemory
    // instead of throwing out of the socket callback.
    std::shared_ptr<jhttp::JHttp11BasicPolicy> policy(new (std::nothrow) jhttp::JHttp11BasicPolicy(target));
    if (!policy) {
        reportFailure(QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION));
        return;
    }
    policy->setAccept(QvString());
    policy->setConnection(QvString());
    policy->setProxyConnection(u"Keep-Alive");
    _coordinator.setPolicy(policy);
    _coordinator.setAuthenticator(_authenticator);
    _coordinator.setConnectManager(getConnectManager());
    // onComplete reads Content-Length only after this drain of the final answer's body.
    _coordinator.setDrainFinalBody(true);

    // Any negative budget, including -1 when there is no host, becomes kUnboundedMs, the largest
    // int32 value in milliseconds.
    const int32 remaining = getHost() != nullptr ? getHost()->getRemainingMs() : -1;
    _coordinator.start(*getScheduler(), remaining < 0 ? kUnboundedMs : static_cast<uint32>(remaining));
}

void JHttpProxyConnectorStageOrlo::cancel()
{
    JConnectStageBase::cancel();
    _coordinator.cancel();
}

void JHttpProxyConnectorStageOrlo::onComplete(jhttp::JHttpResponse& response)
{
    if (_responseListener != nullptr) _responseListener->onResponse(response);
    // Absent or unreadable counts as 0; after the drain only a length that is not
    // positive can be left, and a negative one is no tunnel.
    QvString text;
    int32 length = 0;
    if (jhttp::JHttpHeaderInterpreter(response.headers()).get(u"Content-Length", text) && text.toInt32(length).failed())
        length = 0;
    // Any value other than zero fails, for example 12 or -5.
    if (length != 0) {
        reportFailure(QvResult::makeError(QvNetworkError::eConnectError, u"Proxy handshake error", QV_LOCATION));
        return;
    }
    reportComplete();
}

void JHttpProxyConnectorStageOrlo::onFailed(const QvResult& result, jhttp::JHttpResponse& response)
{
    if (_responseListener != nullptr) _responseListener->onResponse(response);
    QvResult failure(result);
    // Only the code changes for a 400; the exchange's message text is kept. Every other status
    // passes through with the exchange's own code.
    if (response.getStatusCode() == kBadRequest) failure.setCode(QvError::eNotFound);
    reportFailure(failure);
}

void JHttpProxyConnectorStageOrlo::onTimedOut()
{
    reportTimeout();
}

} // namespace sockets::jinet
