/*
 * Runs a detector as one linear plan of stages. run fills a JPlanContext from the record, the
 * extra and the configuration, lets the subclass add stages through JPlanBuilder, and starts the
 * detector's own stage director under kBudgetMs. The director then calls back as the listener:
 * success reports found, a time-out cancels the connect manager and reports failed, and a failure
 * goes through the overridable stagesFailed. cancel sends a running detector back to idle and
 * reports nothing.
 */
#include "sockets/JInet/Detectors/JLinearDetectorBase.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/Stages/JDetectStageSubmitter.h"

namespace sockets::jinet {
namespace {

// These two ports decide the TLS stage in _wantsSsl.
constexpr uint16 kTlsPort = 443;
constexpr uint16 kHttpPort = 80;

} // namespace

JLinearDetectorBase::JLinearDetectorBase()
{
    // The detector hears its own stages' outcomes; the destructor unhooks itself before
    // cancelling.
    _stageDirector.setListener(this);
}

JLinearDetectorBase::~JLinearDetectorBase()
{
    // The stages still running must not report to a detector that is gone.
    _stageDirector.setListener(nullptr);
    _stageDirector.cancel();
}

// Port 443 always gets TLS and port 80 never does. Any other port, such as 8080, gets TLS only
// when a configuration is set and asks for TLS on direct connections.
bool JLinearDetectorBase::_wantsSsl() const
{
    const uint16 port = getSpec()->targetPort;
    if (port == kTlsPort) return true;
    return port != kHttpPort && getConfig() && getConfig()->useSslForDirect();
}

void JLinearDetectorBase::run(jscheduler::IScheduler& scheduler)
{
    // The run marks itself running too, so a run started other than through the tracker also
    // counts.
    setState(eRunning);
    const QvString description = describe();
    QvDebug::logMessage(1, u"sockets::jinet::JLinearDetectorBase::run()", nullptr, u"Trying %s",
                        description.getText());

    // Stages left over from an earlier plan are dropped before the new plan is built.
    _stageDirector.clearStages();
    const std::shared_ptr<JConnectionSpec>& spec = getSpec();
    // The processor's protocol index overwrites the protocol set by the constructor; an unset
    // index of -1 becomes 255 after the cast.
    spec->protocol = static_cast<uint8>(getProtocolIndex());

    JPlanContext context;
    context.target = getTarget();
    context.serverId = getServerId();
    context.spec = spec;
    context.ping = getExtra()->ping;
    context.submitter = std::make_shared<JDetectStageSubmitter>(description.getText(), _stageDirector);
    context.ssl = _wantsSsl();
    context.byName = spec->byDnsName;
    context.ipv6 = spec->ipv6;
    context.strict = true;

    // Without a configuration the connect manager keeps its current socket creator. A TCP record
    // gets a TCP creator; any other record gets a UDP creator.
    if (const std::shared_ptr<JInetConfig>& config = getConfig()) {
        getConnectManager()->setSocketCreator(spec->isTcpProtocol() ? config->createTcpSocketCreator(false)
                                                                    : config->createUdpSocketCreator());
    }
    JPlanBuilder builder(getConfig(), context);
    builder.setConnectManager(getConnectManager());
    buildPlan(builder);

    // Ping times from an earlier run are cleared, and the stage kinds are read only after
    // buildPlan, so they reflect this plan.
    getExtra()->pingTimes.clear();
    getExtra()->stageKinds = getConnectManager()->getKinds();
    _stageDirector.start(scheduler, kBudgetMs);
}

// Only a running detector goes back to idle; a found or failed one keeps its result. onCancelled
// is empty, so the listener hears nothing.
void JLinearDetectorBase::cancel()
{
    if (getState() == eRunning) setState(eIdle);
    getConnectManager()->cancel();
    _stageDirector.cancel();
}

void JLinearDetectorBase::onSuccess()
{
    reportFound();
}

// The failure goes through the virtual stagesFailed, so proxy detectors can turn chosen failures
// into found.
void JLinearDetectorBase::onFailed(const QvResult& result)
{
    stagesFailed(result);
}

void JLinearDetectorBase::onTimeout()
{
    failAndClose();
}

void JLinearDetectorBase::stagesFailed(const QvResult&)
{
    failAndClose();
}

// The socket is closed before the listener hears of the failure.
void JLinearDetectorBase::failAndClose()
{
    getConnectManager()->cancel();
    reportFailed();
}

} // namespace sockets::jinet
