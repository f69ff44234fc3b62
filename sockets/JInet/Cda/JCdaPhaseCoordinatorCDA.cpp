/*
 * Connects proxy discovery, the proxy collector, the script collector and the detect processor
 * into one phase. Discovery stores proxies in the collector, which passes them to the processor,
 * and the processor writes candidates into the base's collector. When the processor reports
 * detection finished, discovery is cancelled, the proxies are saved and the base verifies the
 * candidates.
 */
#include "sockets/JInet/Cda/JCdaPhaseCoordinatorCDA.h"

#include "sockets/JInet/Detect/JDetectProcessor.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Protocol/ICandidateGenerator.h"
#include "sockets/JInet/Protocol/IJInetProtocol.h"
#include "sockets/JInet/Sniff/JProxyResolver.h"
#include "sockets/JInet/Sniff/JScriptCollector.h"

namespace sockets::jinet {

JCdaPhaseCoordinatorCDA::JCdaPhaseCoordinatorCDA(std::shared_ptr<QvTickClock> tickClock)
    : JCdaPhaseCoordinatorBase(tickClock), _scripts(std::make_shared<JScriptCollector>()),
      _processor(std::make_shared<JDetectProcessor>(tickClock))
{
    // Scripts found by discovery are fetched through discovery's own director and resolver.
    _scripts->setDirector(&_discovery.getDirector());
    _scripts->setResolver(_discovery.getResolver());
    _discovery.setScriptCollector(_scripts);
    _discovery.setListener(this);
    _discovery.setProxyCollector(&_proxyCollector);
    _processor->setListener(this);
    _processor->setSpecCollector(&candidates());
    _proxyCollector.setListener(_processor);
}

JCdaPhaseCoordinatorCDA::~JCdaPhaseCoordinatorCDA()
{
    _discovery.cancel();
}

void JCdaPhaseCoordinatorCDA::setSnifferCreators(
    std::shared_ptr<const JProxyDiscoveryCoordinator::SnifferCreatorList> creators)
{
    _discovery.setSnifferCreators(std::move(creators));
}

void JCdaPhaseCoordinatorCDA::setPorts(const std::vector<uint32>& ports)
{
    _processor->setPorts(ports);
}

void JCdaPhaseCoordinatorCDA::setConfig(std::shared_ptr<JInetConfig> config)
{
    _proxyCollector.setConfig(config);
    _processor->setConfig(config);
    // A null configuration leaves the script creators and product URL as they were, while the
    // other parts still receive null.
    if (config) {
        _scripts->setCreators(config->getScriptProcessorCreators());
        _scripts->setTargetUrl(config->getProductUrl());
    }
    JCdaPhaseCoordinatorBase::setConfig(std::move(config));
}

void JCdaPhaseCoordinatorCDA::setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId)
{
    _processor->setTarget(target, serverId);
    JCdaPhaseCoordinatorBase::setTarget(std::move(target), std::move(serverId));
}

void JCdaPhaseCoordinatorCDA::setProtocol(std::shared_ptr<IJInetProtocol> protocol)
{
    _processor->setCandidateGenerator(protocol ? &protocol->asCandidateGenerator() : nullptr);
    JCdaPhaseCoordinatorBase::setProtocol(std::move(protocol));
}

QvString JCdaPhaseCoordinatorCDA::getName() const
{
    return _discovery.getSourceNames();
}

void JCdaPhaseCoordinatorCDA::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // Candidates from a previous start are dropped before the budget begins.
    candidates().clear();
    startTimeout(scheduler, budgetMs);
    _processor->start(scheduler, remainingMs());
    // Both are started with what remains of the same phase budget.
    _discovery.start(scheduler, remainingMs());
}

void JCdaPhaseCoordinatorCDA::stop()
{
    // Unlike handleTimeout, stop cancels the budget and never calls the listener.
    cancelTimeout();
    _discovery.cancel();
    _processor->stop();
    cancelVerify();
}

void JCdaPhaseCoordinatorCDA::handleTimeout()
{
    _discovery.cancel();
    _processor->stop();
    cancelVerify();
    // The budget already fired, so only the workers are stopped before the listener is told.
    tellListener();
}

void JCdaPhaseCoordinatorCDA::discoveryFinished()
{
    _proxyCollector.saveToRegistry();
    // Proxies are saved before the processor hears that discovery ended.
    _processor->proxyDiscoveryFinished();
}

void JCdaPhaseCoordinatorCDA::detectionFinished()
{
    // Detection can end while discovery is still running, so discovery is cancelled and the
    // proxies are saved again before verifying.
    _discovery.cancel();
    _proxyCollector.saveToRegistry();
    verifyCandidates();
}

} // namespace sockets::jinet
