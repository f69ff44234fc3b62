/*
 * Runs one connection attempt. start fills a plan context from the spec, the settings and the
 * config, and has the spec compiler build the plan's stages into the stage director through the
 * submitters. It then runs them under the budget, or reports the compile failure at once. The
 * stage director's outcomes come back through the IStageDirectorListener methods and go on to the
 * listener with the cookie. Ping times and proxy challenges go into the optional JSpecExtra. The
 * connect manager is made once in the constructor and serves every restart.
 */
#include "sockets/JInet/Connect/JConnectDirector.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JHttp/JHttpResponse.h"
#include "sockets/JInet/Auth/IAuthFactory.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Connect/ISpecCompiler.h"
#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/Stages/JPingStageSubmitter.h"
#include "sockets/JScheduler/Stages/JSimpleStageSubmitter.h"

namespace sockets::jinet {
namespace {

// A spec whose target port equals this gets a TLS stage even when the config does not ask for TLS
// on direct connections.
constexpr uint16 kTlsPort = 443;
// Only ping-time measurements of this kind are recorded; any other kind is dropped.
constexpr uint32 kPingTimeMeasurement = 1;

} // namespace

JConnectDirector::JConnectDirector() : _connectManager(std::make_shared<JSocketConnectManager>())
{
    // The stage director reports to this director through onSuccess, onFailed, onCancelled and
    // onTimeout.
    _stageDirector.setListener(this);
}

JConnectDirector::~JConnectDirector() = default;

void JConnectDirector::setSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra)
{
    _spec = std::move(spec);
    _extra = std::move(extra);
}

void JConnectDirector::setSocketCreator(std::shared_ptr<jscheduler::IJSocketCreator> creator)
{
    _connectManager->setSocketCreator(std::move(creator));
}

void JConnectDirector::setLogging(bool verbose, const QvString& prefix)
{
    _verbose = verbose;
    _logPrefix = prefix;
}

// The checks run in order: noSsl always wins, then port 443, then the config. For example, port
// 8080 with no config gives false.
bool JConnectDirector::_wantsSsl() const
{
    if (_noSsl) return false;
    if (_spec && _spec->targetPort == kTlsPort) return true;
    return getConfig() && getConfig()->useSslForDirect();
}

void JConnectDirector::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // Clearing first means a restart builds its plan from scratch instead of appending to the old
    // stages.
    _stageDirector.clearStages();

    JPlanContext context;
    context.ssl = _wantsSsl();
    context.ping = _ping;
    context.byName = _spec && _spec->byDnsName;
    context.strict = false;
    context.ipv6 = _spec && _spec->ipv6;
    context.target = getTarget();
    context.serverId = getServerId();
    context.responseListener = this;
    context.spec = _spec;
    context.submitter = std::make_shared<JSimpleStageSubmitter>(_stageDirector);
    // The ping submitter also registers this director, so ping times reach onPingTime.
    context.pingSubmitter = std::make_shared<JPingStageSubmitter>(_stageDirector, this);
    // A proxy authenticator is made only when the spec's auth status is nonzero and a provider is
    // set. It is keyed by the proxy's spaced address text.
    if (_spec && _spec->authInfo.status != 0 && getAuthProvider()) {
        context.proxyAuthenticator =
            _spec->authInfo.createAuthenticator(*getAuthProvider(), _spec->proxy.toSpacedString());
    }

    JPlanBuilder builder(getConfig(), context);
    builder.setConnectManager(_connectManager);
    if (_verbose) {
        QvDebug::logMessage(1, u"sockets::jinet::JConnectDirector::start()", nullptr, u"%sCreating %s socket%s",
                            _logPrefix.getText(), connectionMethodName(_spec ? _spec->method : 0),
                            _noSsl ? u" for SSL" : u"");
    }

    QvResult compiled = getSpecCompiler()
                            ? getSpecCompiler()->compile(builder)
                            : QvResult::makeError(QvError::eNotInitialized, u"No spec compiler", QV_LOCATION);
    // The stage kinds are copied before the result is checked, so the extra record also holds them
    // after a failed compile.
    if (_extra) _extra->stageKinds = _connectManager->getKinds();
    if (compiled.succeeded()) {
        _stageDirector.start(scheduler, budgetMs);
    } else {
        // This runs inside start, so the listener can hear failed before start returns.
        onFailed(compiled);
    }
}

void JConnectDirector::cancel()
{
    _stageDirector.cancel();
}

void JConnectDirector::onSuccess()
{
    // The local strong reference keeps the director alive while the listener runs, even if the
    // listener drops it.
    const auto self = weak_from_this().lock();
    // The extra record's ping flag is set only on a success of a plan that included the ping.
    if (_ping && _extra) _extra->ping = true;
    // On success the connect manager is not cancelled, so the socket it hands out stays open.
    if (const auto listener = lockListener()) listener->connected(getCookie(), _connectManager->getSocket());
}

void JConnectDirector::onFailed(const QvResult& result)
{
    const auto self = weak_from_this().lock();
    // The manager is cancelled before the listener hears the failure, so the socket is already
    // closed by then.
    _connectManager->cancel();
    if (const auto listener = lockListener()) listener->failed(getCookie(), result);
}

void JConnectDirector::onCancelled()
{
    const auto self = weak_from_this().lock();
    _connectManager->cancel();
    if (const auto listener = lockListener()) listener->cancelled(getCookie());
}

void JConnectDirector::onTimeout()
{
    const auto self = weak_from_this().lock();
    _connectManager->cancel();
    if (const auto listener = lockListener()) listener->timedOut(getCookie());
}

void JConnectDirector::onPingTime(uint32 measurement, uint64 elapsedMs)
{
    // The elapsed time is narrowed to 32 bits.
    if (measurement == kPingTimeMeasurement && _extra) _extra->pingTimes.push_back(static_cast<uint32>(elapsedMs));
}

void JConnectDirector::onResponse(jhttp::JHttpResponse& response)
{
    // Each HTTP answer of the plan passes its status and headers, and the extra record decides
    // what to keep.
    if (_extra) _extra->captureChallenges(response.getStatusCode(), response.headers());
}

} // namespace sockets::jinet
