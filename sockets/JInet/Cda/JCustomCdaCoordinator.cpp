/*
 * Drives a custom detection run as three phases chained through listener callbacks. start launches
 * discovery, discoveryFinished starts the detect processor, detectionFinished sorts the candidates
 * and starts verification, and the relay's verifyFinished ends the run. One JTimeoutHelper timeout
 * bounds the whole run, and each phase gets only the budget still left. The _running flag gates
 * the callbacks, so reports after cancel, timeout or the end are dropped. The proxy collector and
 * detect processor are remade on each start, while the script collector, verify coordinator and
 * candidate collector last as long as the coordinator.
 */
#include "sockets/JInet/Cda/JCustomCdaCoordinator.h"

#include <memory>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Cda/ICdaListener.h"
#include "sockets/JInet/Detect/JDetectProcessor.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Protocol/IJInetProtocol.h"
#include "sockets/JInet/Sniff/ICdaProgressListener.h"
#include "sockets/JInet/Sniff/JProxyResolver.h"
#include "sockets/JInet/Sniff/JScriptCollector.h"
#include "sockets/JInet/Sniff/JUserProxySniffer.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/JVerifyCoordinator.h"

namespace sockets::jinet {
namespace {

// These function names tag the debug log messages of the matching methods.
constexpr const QvChar* kStartFunction = u"sockets::jinet::JCustomCdaCoordinator::start()";
constexpr const QvChar* kDetectionFinishedFunction = u"sockets::jinet::JCustomCdaCoordinator::detectionFinished()";
constexpr const QvChar* kVerifyFinishedFunction = u"sockets::jinet::JCustomCdaCoordinator::verifyFinished()";
constexpr const QvChar* kTimeoutFunction = u"sockets::jinet::JCustomCdaCoordinator::handleTimeout()";

} // namespace

// The verify coordinator holds its listener weakly: this relay, owned by the
// coordinator, is that listener.
class JCustomCdaCoordinator::VerifyRelay final : public IVerifyListener
{
public:
    explicit VerifyRelay(JCustomCdaCoordinator& owner) : _owner(owner) {}
    // Forwards to the private _verifyFinished, which itself ignores the call when no run is
    // active.
    void verifyFinished() override { _owner._verifyFinished(); }

private:
    JCustomCdaCoordinator& _owner;
};

void JCustomCdaCoordinator::JForceVerifyPolicy::prepare(const std::shared_ptr<JConnectionSpec>&,
                                                        const std::shared_ptr<JSpecExtra>& extra)
{
    // A null extra is left alone, and the spec itself is never changed.
    if (extra) extra->ping = false;
}

JCustomCdaCoordinator::JCustomCdaCoordinator(std::shared_ptr<JInetConfig> config,
                                             std::shared_ptr<IJInetProtocol> protocol,
                                             std::shared_ptr<JAuthProvider> authProvider,
                                             std::shared_ptr<QvTickClock> tickClock)
    : JTimeoutHelper(tickClock), _config(std::move(config)), _protocol(std::move(protocol)),
      _tickClock(tickClock),
      _clock(tickClock ? tickClock : QvTickClock::system()), _verifyRelay(std::make_shared<VerifyRelay>(*this)),
      _scripts(std::make_shared<JScriptCollector>()), _verify(std::make_shared<JVerifyCoordinator>(tickClock))
{
    // This wiring is done once, because discovery and the script collector are not remade per run.
    // The script collector reports back to this object, shares discovery's director and resolver,
    // and is the collector discovery hands scripts to.
    _discovery.setListener(this);
    _scripts->setEventListener(this);
    _scripts->setDirector(&_discovery.getDirector());
    _scripts->setResolver(_discovery.getResolver());
    _discovery.setScriptCollector(_scripts);
    // The first set of run parts exists before any start, so getProxyCollector and setTarget
    // always have objects to use.
    _makeRunParts();

    _verify->setConfig(_config);
    _verify->setContinueAfterSuccess(true);
    _verify->setPolicy(std::make_shared<JForceVerifyPolicy>());
    _verify->setListener(_verifyRelay);
    // Verification reads from the same collector that detection fills, so it sees the detected
    // candidates without a copy.
    _verify->setSource(&_candidates);
    // The aliasing constructor points at the protocol's spec compiler interface while sharing
    // ownership of _protocol, which keeps the protocol alive as long as the compiler is held.
    _verify->setSpecCompiler(std::shared_ptr<ISpecCompiler>(_protocol, &_protocol->asSpecCompiler()));
    _verify->setAuthProvider(std::move(authProvider));
}

void JCustomCdaCoordinator::_makeRunParts()
{
    // The new collector and processor replace those of the last run, so a processor that has
    // already reported once is never reused.
    _proxies = std::make_unique<JProxyCollector>();
    _proxies->setConfig(_config);
    _discovery.setProxyCollector(_proxies.get());
    _detect = std::make_shared<JDetectProcessor>(_tickClock);
    _detect->setConfig(_config);
    _detect->setWaitForAll(true);
    _detect->setListener(this);
    _detect->setSpecCollector(&_candidates);
    _detect->setCandidateGenerator(&_protocol->asCandidateGenerator());
    // A fresh processor knows nothing, so the stored target, server identity and ports are copied
    // in; before setTarget these are null.
    _detect->setTarget(_target, _serverId);
    _detect->setPorts(_ports);
    // Proxies found during discovery go straight to the detect processor.
    _proxies->setListener(_detect);
}

JCustomCdaCoordinator::~JCustomCdaCoordinator()
{
    // Stops the timeout and every phase before the members that they report into are destroyed.
    _stopAll();
}

void JCustomCdaCoordinator::setListeners(ICdaListener* cdaListener, ICdaProgressListener* progressListener,
                                         ISpecCollector* results)
{
    _cdaListener = cdaListener;
    _progressListener = progressListener;
    _verify->setResultCollector(results);
}

void JCustomCdaCoordinator::setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId)
{
    _target = target;
    _serverId = serverId;
    // The values are also stored so that _makeRunParts can hand them to the next run's fresh
    // processor.
    _detect->setTarget(target, serverId);
    _verify->setTarget(std::move(target), std::move(serverId));
}

void JCustomCdaCoordinator::setPorts(const std::vector<uint32>& ports)
{
    _ports = ports;
    _detect->setPorts(ports);
}

void JCustomCdaCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs,
                                  const JCustomCdaConfig& customConfig)
{
    // The previous run is stopped before its parts are replaced, so its processor cannot report
    // into the new run.
    _stopAll();
    _makeRunParts();
    _scheduler = &scheduler;
    _candidates.clear();
    _running = true;
    // The timeout is armed before any phase starts, because _remainingMs reads its deadline for
    // every phase.
    startTimeout(scheduler, budgetMs);
    _startTick = _clock->getTickCount();
    QvDebug::logMessage(1, kStartFunction, nullptr, u"Started Custom CDA, target address = %s, allotted time = %u ms",
                        (_target ? _target->toString() : QvString()).getText(), budgetMs);
    if (_progressListener != nullptr) _progressListener->cdaStarted();

    customConfig.buildSnifferCreators(_snifferCreators);
    if (const auto& userProxy = customConfig.getUserProxy())
        _snifferCreators.push_back(std::make_shared<JUserProxySnifferCreator>(*userProxy));
    JCustomCdaConfig::ScriptProcessorCreatorList processors;
    customConfig.buildScriptProcessorCreators(processors);
    _scripts->setCreators(std::move(processors));
    _scripts->setTargetUrl(_config->getProductUrl());
    // Discovery gets its own shared, read-only copy of the list rather than a reference to the
    // member.
    _discovery.setSnifferCreators(std::make_shared<const JCustomCdaConfig::SnifferCreatorList>(_snifferCreators));
    _detect->setNoDirect(!customConfig.isDirectEnabled());

    // Example: with a 30000 ms budget, discovery gets nearly all of it, and whatever remains when
    // discovery ends goes to detection, then to verification.
    _discovery.start(scheduler, _remainingMs());
}

void JCustomCdaCoordinator::cancel()
{
    // _running is cleared, and _finish is not called, so the CDA listener is not told of this end.
    _running = false;
    _stopAll();
}

void JCustomCdaCoordinator::scriptDownloaded(const QvString& scriptUrl, const QvString& scriptText)
{
    if (_running && _progressListener != nullptr) _progressListener->scriptDownloaded(scriptUrl, scriptText);
}

void JCustomCdaCoordinator::scriptProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint)
{
    if (_running && _progressListener != nullptr) _progressListener->scriptProxyFound(scriptUrl, endpoint);
}

void JCustomCdaCoordinator::winHttpProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint)
{
    if (_running && _progressListener != nullptr) _progressListener->winHttpProxyFound(scriptUrl, endpoint);
}

void JCustomCdaCoordinator::discoveryFinished()
{
    if (!_running) return;
    if (_progressListener != nullptr) {
        // Proxies are reported in rank order, each with the history of the sources that found it.
        _proxies->forEachByRank([this](const JProxyDef& proxy, const FidelityScore&, const JDetectorsHistory& history) {
            _progressListener->proxyFound(proxy, history);
        });
        _progressListener->proxyDiscoveryFinished();
    }
    // The processor is started first, then told that discovery is over, so it can begin on the
    // proxies it already holds.
    _detect->start(*_scheduler, _remainingMs());
    _detect->proxyDiscoveryFinished();
}

void JCustomCdaCoordinator::detectionFinished()
{
    if (!_running) return;
    QvDebug::logMessage(1, kDetectionFinishedFunction, nullptr, u"Detected %u connections to %s, source: %s",
                        static_cast<uint32>(_candidates.count()),
                        (_target ? _target->toString() : QvString()).getText(),
                        _discovery.getSourceNames().getText());
    if (_progressListener != nullptr) {
        for (const JSpecCollector::Entry& entry : _candidates.getEntries())
            _progressListener->candidateDetected(entry.spec, entry.extra);
        _progressListener->candidatesReported();
    }
    // Sorting by the protocol's ranker after the report means verification goes in rank order,
    // while progress saw the detection order.
    _candidates.sort(_protocol->asSpecRanker());
    _verify->start(*_scheduler, _remainingMs());
}

void JCustomCdaCoordinator::_verifyFinished()
{
    if (!_running) return;
    // The timer is cancelled so it cannot fire after the run has ended normally.
    cancelTimeout();
    QvDebug::logMessage(1, kVerifyFinishedFunction, nullptr, u"Custom CDA finished, ellapsed time = %u ms",
                        _clock->getTickCount() - _startTick);
    _finish();
}

void JCustomCdaCoordinator::handleTimeout()
{
    if (!_running) return;
    // Whichever phase is active is stopped. Unlike cancel, the run still ends through _finish, so
    // the CDA listener hears of it.
    _discovery.cancel();
    _detect->stop();
    _verify->cancel();
    QvDebug::logMessage(1, kTimeoutFunction, nullptr, u"Custom CDA timeout");
    _finish();
}

void JCustomCdaCoordinator::_stopAll()
{
    cancelTimeout();
    _discovery.cancel();
    _detect->stop();
    _verify->cancel();
}

void JCustomCdaCoordinator::_finish()
{
    // The flag is cleared before the listener is told, so any later reports from the parts are
    // ignored.
    _running = false;
    if (_cdaListener != nullptr) _cdaListener->handleCdaFinished(_target);
}

uint32 JCustomCdaCoordinator::_remainingMs() const
{
    const int32 remaining = getDeadline().getRemainingMs();
    // A negative remainder clamps to 0. For example, -5 gives 0, so a phase started late gets no
    // budget rather than a huge unsigned value.
    return remaining > 0 ? static_cast<uint32>(remaining) : 0;
}

} // namespace sockets::jinet
