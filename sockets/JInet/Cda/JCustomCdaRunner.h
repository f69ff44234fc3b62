#pragma once
// The wizard's custom detection runner: each start runs one JCustomCdaCoordinator
// against the given gateway and turns its progress into the flat events of the
// caller's ICustomCdaListener, ending with a CdaStat. The sources of the verified
// records count per run. Everything runs on the scheduler thread given to start.

#include <memory>
#include <vector>

#include "sockets/JInet/Cda/ICdaListener.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Sniff/ICdaProgressListener.h"
#include "sockets/JInet/Sniff/ICustomCdaRunner.h"
#include "sockets/JInet/Verify/ISpecCollector.h"

class QvTickClock;

namespace sockets::jinet {

class IJInetProtocol;
class JAuthProvider;
class JCustomCdaCoordinator;
class JInetConfig;

class JCustomCdaRunner final : public ICustomCdaRunner,
                               public ICdaListener,
                               public ICdaProgressListener,
                               public ISpecCollector
{
public:
    // The timers read the tick clock (null: the system clock).
    JCustomCdaRunner(std::shared_ptr<JInetConfig> config, std::shared_ptr<IJInetProtocol> protocol,
                     std::shared_ptr<JAuthProvider> authProvider, std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JCustomCdaRunner() override;
    JCustomCdaRunner(const JCustomCdaRunner&) = delete;
    JCustomCdaRunner& operator=(const JCustomCdaRunner&) = delete;

    // --- ICustomCdaRunner
    std::shared_ptr<JCustomCdaConfig> getConfig() override { return _customConfig; }
    void start(QvResult& result, jscheduler::IScheduler& scheduler, uint32 budgetMs, const QvString& addressText,
               const QvString& hostName, const std::vector<uint32>& ports,
               std::shared_ptr<ICustomCdaListener> listener) override;
    void cancel() override;

    // --- ICdaListener: builds the CdaStat for the caller.
    void handleCdaFinished(const std::shared_ptr<JAddress>& address) override;

    // --- ICdaProgressListener: passed on in the caller's flat form.
    void cdaStarted() override;
    void scriptDownloaded(const QvString& scriptUrl, const QvString& scriptText) override;
    void scriptProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint) override;
    void winHttpProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint) override;
    void proxyFound(const JProxyDef& proxy, const JDetectorsHistory& history) override;
    void proxyDiscoveryFinished() override;
    void candidateDetected(const std::shared_ptr<JConnectionSpec>& spec,
                           const std::shared_ptr<JSpecExtra>& extra) override;
    void candidatesReported() override;

    // --- ISpecCollector: a verified record.
    void submitSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra) override;

private:
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<JCustomCdaConfig> _customConfig;
    std::unique_ptr<JCustomCdaCoordinator> _coordinator;
    std::shared_ptr<ICustomCdaListener> _listener;
    JDetectorsHistory _specSources;
    bool _dpdUseful = false;
};

} // namespace sockets::jinet
