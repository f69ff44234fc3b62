/*
 * Adapts the custom coordinator to an ICustomCdaListener. start builds the target address and
 * server identity from the texts, and the coordinator then reports back to this runner as CDA
 * listener, progress listener and result collector. Each report is turned into flat forms, such as
 * type numbers and ConnectionSpec, and passed on only while a listener is set. Across a run the
 * runner gathers the sources of the verified records and whether a Dynamic-only record was
 * verified. It hands these to the listener at the end, with the proxy sources and the candidate
 * count.
 */
#include "sockets/JInet/Cda/JCustomCdaRunner.h"

#include <new>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Address/JAddressDigest.h"
#include "sockets/JInet/Cda/JCustomCdaConfig.h"
#include "sockets/JInet/Cda/JCustomCdaCoordinator.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {
namespace {

constexpr const QvChar* kSubmitSpecFunction = u"sockets::jinet::JCustomCdaRunner::submitSpec()";
constexpr const QvChar* kHandleCdaFinishedFunction = u"sockets::jinet::JCustomCdaRunner::handleCdaFinished()";

// The first history word of a record found by the Dynamic (TCP table) source alone.
constexpr uint32 kDynamicOnly = JDetectorsHistory::kDynamic;

// The flat form of a record with its plan's stage kinds.
std::shared_ptr<ConnectionSpec> flatSpec(const JConnectionSpec& spec, const JSpecExtra* extra)
{
    std::shared_ptr<ConnectionSpec> flat = spec.toConnectionSpec();
    // Stage kinds come only from the extra; without one, the flat record keeps what
    // toConnectionSpec gave it.
    if (flat && extra != nullptr) flat->stageKinds = extra->stageKinds;
    return flat;
}

// ConnectionSpec::kProxyHttp, kProxySocks or kProxyNone.
int32 flatType(JProxyType type)
{
    // A temporary JProxyDef lets an endpoint's type use the same mapping to flat numbers as a
    // proxy definition.
    JProxyDef def;
    def.type = type;
    return def.getFlatType();
}

} // namespace

JCustomCdaRunner::JCustomCdaRunner(std::shared_ptr<JInetConfig> config, std::shared_ptr<IJInetProtocol> protocol,
                                   std::shared_ptr<JAuthProvider> authProvider,
                                   std::shared_ptr<QvTickClock> tickClock)
    : _config(config), _customConfig(std::make_shared<JCustomCdaConfig>()),
      _coordinator(std::make_unique<JCustomCdaCoordinator>(config, std::move(protocol), std::move(authProvider),
                                                           std::move(tickClock)))
{
    // The custom configuration shares the library configuration, so its build methods have
    // creators to pick from.
    _customConfig->setConfig(std::move(config));
    // This runner fills all three roles, so every report of the coordinator comes back here.
    _coordinator->setListeners(this, this, this);
}

JCustomCdaRunner::~JCustomCdaRunner() = default;

void JCustomCdaRunner::start(QvResult& result, jscheduler::IScheduler& scheduler, uint32 budgetMs,
                             const QvString& addressText, const QvString& hostName, const std::vector<uint32>& ports,
                             std::shared_ptr<ICustomCdaListener> listener)
{
    jscheduler::Ipv4Address ipv4 = 0;
    // Address text that does not parse gives 0 rather than failing the start.
    if (jscheduler::JDnsUtil::ipFromString(addressText, ipv4).failed()) ipv4 = 0;

    std::shared_ptr<JAddress> target;
    std::shared_ptr<QvMemStore> serverId;
    try {
        target = std::make_shared<JAddress>(_config->getAddressResolver(), hostName, ipv4, jscheduler::Ipv6Address{});
        serverId = std::make_shared<QvMemStore>();
    } catch (const std::bad_alloc&) {
        // Nothing has been changed yet, so a run that is already going is left as it was.
        result = QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        return;
    }
    // A server identity that cannot be made would give the gateway a wrong one.
    const QvResult digested = digestAddressTexts({target->getHostOrAddress()}, *serverId);
    if (digested.failed()) {
        result = QvResult::propagateError(digested, QV_LOCATION);
        return;
    }

    // The previous run is cancelled and the per-run state is reset only once the target and
    // identity are ready, so a failing start leaves the running one alone.
    _coordinator->cancel();
    _listener = std::move(listener);
    _specSources = JDetectorsHistory();
    _dpdUseful = false;
    _coordinator->setTarget(std::move(target), std::move(serverId));
    _coordinator->setPorts(ports);
    _coordinator->start(scheduler, budgetMs, *_customConfig);
    result = QvResult(QvError::eNoError);
}

void JCustomCdaRunner::cancel()
{
    _coordinator->cancel();
}

void JCustomCdaRunner::handleCdaFinished(const std::shared_ptr<JAddress>&)
{
    QvDebug::logMessage(0, kHandleCdaFinishedFunction, nullptr, u"%s", kHandleCdaFinishedFunction);
    if (!_listener) return;
    // If the statistics cannot be allocated, the listener still gets cdaCompleted, but with a null
    // pointer.
    std::shared_ptr<ICustomCdaListener::CdaStat> stat(new (std::nothrow) ICustomCdaListener::CdaStat());
    if (stat) {
        stat->proxySources = _coordinator->getProxyCollector().getCombinedHistory();
        stat->specSources = _specSources;
        // The count is of detected candidates, not of verified records.
        stat->candidateCount = static_cast<uint32>(_coordinator->getCandidates().count());
        stat->dpdUseful = _dpdUseful;
    }
    _listener->cdaCompleted(std::move(stat));
}

void JCustomCdaRunner::cdaStarted()
{
    if (_listener) _listener->cdaStarted();
}

void JCustomCdaRunner::scriptDownloaded(const QvString& scriptUrl, const QvString& scriptText)
{
    if (_listener) _listener->scriptDownloaded(scriptUrl, scriptText);
}

void JCustomCdaRunner::scriptProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint)
{
    if (_listener) _listener->scriptProxyFound(scriptUrl, flatType(endpoint.type), endpoint.toSpacedString());
}

void JCustomCdaRunner::winHttpProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint)
{
    if (_listener) _listener->winHttpProxyFound(scriptUrl, flatType(endpoint.type), endpoint.toSpacedString());
}

void JCustomCdaRunner::proxyFound(const JProxyDef& proxy, const JDetectorsHistory& history)
{
    if (_listener) _listener->proxyFound(proxy.getFlatType(), proxy.host, proxy.ipv4, proxy.ipv6, proxy.port, history);
}

void JCustomCdaRunner::proxyDiscoveryFinished()
{
    if (_listener) _listener->proxyDiscoveryFinished();
}

void JCustomCdaRunner::candidateDetected(const std::shared_ptr<JConnectionSpec>& spec,
                                         const std::shared_ptr<JSpecExtra>& extra)
{
    if (_listener && spec) _listener->candidateDetected(flatSpec(*spec, extra.get()));
}

void JCustomCdaRunner::candidatesReported()
{
    if (_listener) _listener->candidatesReported();
}

void JCustomCdaRunner::submitSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra)
{
    if (!spec) return;
    QvDebug::logMessage(0, kSubmitSpecFunction, nullptr, u"protocol %u, server port %u, proxy %u, source 0x%X",
                        static_cast<uint32>(spec->protocol), static_cast<uint32>(spec->targetPort),
                        static_cast<uint32>(spec->proxy.type), spec->history.getFirst());
    std::shared_ptr<ConnectionSpec> flat = flatSpec(*spec, extra.get());
    // Only verified records carry round-trip times; candidates passed on through candidateDetected
    // do not.
    if (flat && extra) flat->roundTripTimes = extra->pingTimes;
    // The sources build up by OR across every verified record of the run and are reset only by
    // start.
    _specSources |= spec->history;
    // Once a record whose first history word is Dynamic alone has been verified, this stays true
    // until the next start.
    _dpdUseful = _dpdUseful || spec->history.getFirst() == kDynamicOnly;
    if (_listener) _listener->specVerified(std::move(flat));
}

} // namespace sockets::jinet
