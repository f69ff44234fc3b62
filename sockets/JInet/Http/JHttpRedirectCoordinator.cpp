/*
 * Fetches a URL over HTTP or HTTPS and follows redirects. start resets the redirect count and
 * calls _navigate, which parses the URL and starts a DNS query. onQueryDone then adds connect,
 * optional TLS and send/receive stages to the director and starts them with the time left in the
 * budget. onSuccess delivers a 200, follows 301, 302, 303 and 307 through _followRedirect back
 * into _navigate, and fails on any other status. cancel, fail and both time-out paths cancel any
 * pending resolution first.
 */
#include "sockets/JInet/Http/JHttpRedirectCoordinator.h"

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JHttp/JHttpUrl.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/ISocketConnectManager.h"
#include "sockets/JInet/Connect/ISslConnectorFactory.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JNewServerId.h"
#include "sockets/JInet/Http/IHttpRedirectListener.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {

namespace {

// Every failure made here is an eHTTPError with a short text.
QvResult redirectFailure(const QvChar* text)
{
    return QvResult::makeError(QvNetworkError::eHTTPError, text, QV_LOCATION);
}

} // namespace

// Any resolution still pending on the scheduler given to start is cancelled; before start there is
// no scheduler and nothing is cancelled.
JHttpRedirectCoordinator::~JHttpRedirectCoordinator()
{
    if (_scheduler != nullptr) JDnsResolveHelper::cancel(*_scheduler);
}

// The budget starts once for the whole chain of hops, so each hop's director gets only what is
// left.
void JHttpRedirectCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    _scheduler = &scheduler;
    _startBudget(scheduler, budgetMs);
    _redirectCount = 0;
    _navigate(_url);
}

void JHttpRedirectCoordinator::_navigate(const QvString& url)
{
    const jhttp::JHttpUrlParser parsed(url);
    // An invalid URL fails at once, with no resolution started.
    if (!parsed.isValid()) {
        fail(redirectFailure(u"Bad URL"));
        return;
    }
    _request.setTarget(parsed.pathText());
    _hopUrl = url;
    // The policy was made for the first URL; a hop to another host names its own.
    _hopHost = _redirectCount > 0 ? parsed.hostPortText() : QvString();
    _host = parsed.getHost();
    _port = parsed.getPort();
    _scheme = parsed.getScheme();
    // Resolution goes on in onQueryDone or onQueryFailed; only a failure to start it fails here.
    const QvResult started = resolve(_host, *_scheduler);
    if (started.failed()) fail(started);
}

void JHttpRedirectCoordinator::onQueryFailed(const QvResult& result)
{
    clear();
    fail(result);
}

void JHttpRedirectCoordinator::onQueryDone(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6)
{
    // The previous hop's connection and stages are dropped before this hop's stages are added.
    clear();
    if (_connectManager) _connectManager->close();
    _director.clearStages();
    QvResult result = _addConnectStages(ipv4, ipv6);
    if (result.succeeded()) {
        // Every hop sends GET.
        _request.setMethod(u"GET");
        result = _addSendReceiveStages();
    }
    if (result.failed()) {
        fail(result);
        return;
    }
    const int32 remaining = _remainingMs();
    // When no time remains, the director is started with 0.
    _director.start(*_scheduler, remaining > 0 ? static_cast<uint32>(remaining) : 0);
}

QvResult JHttpRedirectCoordinator::_addConnectStages(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6)
{
    // A literal IPv4 host gets an empty name, so it is reached by number. Otherwise the name is
    // kept. Each family contributes its first result, or zero or an empty address when it returned
    // none.
    const bool numericIpv4 = jscheduler::JDnsUtil::isIpv4Address(_host).getCode() == QvStatus::eYes;
    auto address = std::make_shared<JAddress>(_config ? _config->getAddressResolver() : nullptr,
                                              numericIpv4 ? QvString() : _host, ipv4.empty() ? 0 : ipv4.front(),
                                              ipv6.empty() ? jscheduler::Ipv6Address{} : ipv6.front());
    auto connect = std::make_shared<JDirectConnectorStage>(false, ipv4.empty(), true);
    connect->setTarget(address, _port);
    connect->setConnectManager(_connectManager);
    _director.addStage(connect);
    // Any scheme other than exactly "https" uses only the connect stage.
    if (_scheme != u"https") return QvResult(QvError::eNoError);

    // https is spoken over TLS with the certificate checked against the URL's host,
    // never in the clear.
    const std::shared_ptr<ISslConnectorFactory> factory = _config ? _config->getSslConnectorFactory() : nullptr;
    // A missing factory or connector fails the hop; there is no fallback to plain HTTP.
    if (!factory) return redirectFailure(u"No TLS connector for https");
    std::shared_ptr<JConnectorStageBase> tls;
    // Each hop gets a new server identity block.
    const QvResult made = factory->createConnector(newServerIdBlock(), _host, tls);
    if (made.failed()) return QvResult::errorReturned(made, QV_LOCATION);
    if (!tls) return redirectFailure(u"No TLS connector for https");
    tls->setConnectManager(_connectManager);
    _director.addStage(tls);
    return QvResult(QvError::eNoError);
}

void JHttpRedirectCoordinator::onSuccess()
{
    const int32 status = _response.getStatusCode();
    // The timeout is cancelled first, then the response is copied before releaseBody, and the
    // listener gets the copy.
    if (status == 200) {
        cancelTimeout();
        jhttp::JHttpResponse copy = _response;
        releaseBody();
        if (_listener != nullptr) _listener->onComplete(copy);
        return;
    }
    if (status == 301 || status == 302 || status == 303 || status == 307) {
        _followRedirect();
        return;
    }
    // Any other status, such as 404 or 308, cancels the connection and fails with that status.
    if (_connectManager) _connectManager->cancel();
    _failWithStatus();
}

void JHttpRedirectCoordinator::_followRedirect()
{
    // The limit is checked before counting, so at most kMaxRedirects redirects are followed; the
    // one after that calls onRedirectLimit and fails.
    if (_connectManager) _connectManager->close();
    releaseBody();
    if (_redirectCount >= kMaxRedirects) {
        if (_redirectListener != nullptr) _redirectListener->onRedirectLimit();
        fail(redirectFailure(u"Maximum number of redirects exceeded"));
        return;
    }
    ++_redirectCount;
    QvString location;
    // A redirect without a Location header fails.
    if (!jhttp::JHttpHeaderInterpreter(_response.headers()).get(u"Location", location)) {
        fail(redirectFailure(u"Malformed HTTP redirect"));
        return;
    }
    if (_redirectListener != nullptr) _redirectListener->onRedirect(location, _response.getStatusCode());
    // Location is resolved against the URL of the hop that answered, so a relative location stays
    // on that hop's host.
    _navigate(jhttp::JHttpUrlParser(_hopUrl).resolveReference(location));
}

void JHttpRedirectCoordinator::_cancelResolution()
{
    if (_scheduler != nullptr) JDnsResolveHelper::cancel(*_scheduler);
}

// cancel, fail and handleTimeout each cancel resolution first, then defer to the base.
void JHttpRedirectCoordinator::cancel()
{
    _cancelResolution();
    JHttpCoordinatorBase::cancel();
}

void JHttpRedirectCoordinator::fail(const QvResult& result)
{
    _cancelResolution();
    JHttpCoordinatorBase::fail(result);
}

void JHttpRedirectCoordinator::handleTimeout()
{
    _cancelResolution();
    JHttpCoordinatorBase::handleTimeout();
}

void JHttpRedirectCoordinator::onTimeout()
{
    // The connection is cancelled as well before the base handles the time-out.
    if (_connectManager) _connectManager->cancel();
    _cancelResolution();
    JHttpCoordinatorBase::onTimeout();
}

} // namespace sockets::jinet
