#pragma once
// The detection phase: proxy discovery and the detect processor run side by side
// (direct detectors from the start, proxy detectors as discovery reports proxies);
// the proxy scripts that discovery finds are downloaded and evaluated with the
// configuration's script processors, for the product URL;
// the discovered proxies are stored in the registry when discovery finishes and
// again when detection does; then the detected candidates are ranked and verified.

#include <memory>

#include "sockets/JInet/Cda/JCdaPhaseCoordinatorBase.h"
#include "sockets/JInet/Detect/IDetectProcessorListener.h"
#include "sockets/JInet/Sniff/IProxyDiscoveryListener.h"
#include "sockets/JInet/Sniff/JProxyCollector.h"
#include "sockets/JInet/Sniff/JProxyDiscoveryCoordinator.h"

namespace sockets::jinet {

class JDetectProcessor;
class JScriptCollector;

class JCdaPhaseCoordinatorCDA final : public JCdaPhaseCoordinatorBase,
                                      public IProxyDiscoveryListener,
                                      public IDetectProcessorListener
{
public:
    explicit JCdaPhaseCoordinatorCDA(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JCdaPhaseCoordinatorCDA() override;

    // Before start: what discovery runs and which gateway ports are detected.
    void setSnifferCreators(std::shared_ptr<const JProxyDiscoveryCoordinator::SnifferCreatorList> creators);
    void setPorts(const std::vector<uint32>& ports);

    void setConfig(std::shared_ptr<JInetConfig> config) override;
    void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId) override;
    void setProtocol(std::shared_ptr<IJInetProtocol> protocol) override;
    // The sniffers' names joined by ";".
    QvString getName() const override;
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override;
    void stop() override;

    // --- JTimeoutHelper: the phase budget is spent.
    void handleTimeout() override;
    // --- IProxyDiscoveryListener
    void discoveryFinished() override;
    // --- IDetectProcessorListener
    void detectionFinished() override;

    const JProxyCollector& getProxyCollector() const { return _proxyCollector; }

private:
    JProxyCollector _proxyCollector;
    std::shared_ptr<JScriptCollector> _scripts;
    JProxyDiscoveryCoordinator _discovery;
    // Shared: the proxy collector holds it weakly as its listener.
    std::shared_ptr<JDetectProcessor> _processor;
};

} // namespace sockets::jinet
