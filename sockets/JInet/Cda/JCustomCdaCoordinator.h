#pragma once
// One custom detection run against one gateway: proxy discovery first, then the
// detect processor (waiting for every detector), then verification of every
// candidate in rank order, all under one budget. Proxies that discovery finds get
// their detectors at once; those wait until detection starts after discovery.
//
// The progress goes to the progress listener, the verified records to the result
// collector and the end (also by budget, never after cancel) to the CDA listener.
// Runs on the scheduler thread given to start; the listeners and the protocol
// outlive the coordinator.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Time/QvTickClock.h"
#include "sockets/JInet/Cda/JCustomCdaConfig.h"
#include "sockets/JInet/Detect/IDetectProcessorListener.h"
#include "sockets/JInet/Sniff/IProxyDiscoveryListener.h"
#include "sockets/JInet/Sniff/IScriptEventListener.h"
#include "sockets/JInet/Sniff/JProxyCollector.h"
#include "sockets/JInet/Sniff/JProxyDiscoveryCoordinator.h"
#include "sockets/JInet/Verify/IVerifyListener.h"
#include "sockets/JInet/Verify/IVerifyPolicy.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

class QvMemBlock;

namespace sockets::jinet {

class ICdaListener;
class ICdaProgressListener;
class IJInetProtocol;
class ISpecCollector;
class JAddress;
class JAuthProvider;
class JDetectProcessor;
class JInetConfig;
class JScriptCollector;
class JVerifyCoordinator;

class JCustomCdaCoordinator final : public jscheduler::JTimeoutHelper,
                                    public IScriptEventListener,
                                    public IProxyDiscoveryListener,
                                    public IDetectProcessorListener
{
public:
    // Verification connects every candidate again, even one whose detector already
    // pinged the gateway.
    class JForceVerifyPolicy final : public IVerifyPolicy
    {
    public:
        void prepare(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JSpecExtra>& extra) override;
    };

    // The budget, the detection waits and the verification budgets read the tick
    // clock (null: the system clock).
    JCustomCdaCoordinator(std::shared_ptr<JInetConfig> config, std::shared_ptr<IJInetProtocol> protocol,
                          std::shared_ptr<JAuthProvider> authProvider,
                          std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JCustomCdaCoordinator() override;
    JCustomCdaCoordinator(const JCustomCdaCoordinator&) = delete;
    JCustomCdaCoordinator& operator=(const JCustomCdaCoordinator&) = delete;

    // Not owned.
    void setListeners(ICdaListener* cdaListener, ICdaProgressListener* progressListener, ISpecCollector* results);
    // Handed to detection and verification.
    void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId);
    void setPorts(const std::vector<uint32>& ports);

    // Starts a run with the sources of the custom configuration.
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs, const JCustomCdaConfig& customConfig);
    // Ends the run; nobody is told.
    void cancel();

    // The proxies of the last run.
    const JProxyCollector& getProxyCollector() const { return *_proxies; }
    const JSpecCollector& getCandidates() const { return _candidates; }

    // --- IScriptEventListener: passed on unchanged.
    void scriptDownloaded(const QvString& scriptUrl, const QvString& scriptText) override;
    void scriptProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint) override;
    void winHttpProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint) override;
    // --- IProxyDiscoveryListener
    void discoveryFinished() override;
    // --- IDetectProcessorListener
    void detectionFinished() override;
    // --- JTimeoutHelper: the run's budget is spent.
    void handleTimeout() override;

private:
    class VerifyRelay;

    // Each run has its own proxies and detect processor (a processor reports once).
    void _makeRunParts();
    void _verifyFinished();
    void _stopAll();
    void _finish();
    uint32 _remainingMs() const;

    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<IJInetProtocol> _protocol;
    std::shared_ptr<QvTickClock> _tickClock; // as given, for the parts made per run
    std::shared_ptr<QvTickClock> _clock;
    ICdaListener* _cdaListener = nullptr;
    ICdaProgressListener* _progressListener = nullptr;
    std::shared_ptr<JAddress> _target;
    std::shared_ptr<QvMemBlock> _serverId;
    std::vector<uint32> _ports;
    JCustomCdaConfig::SnifferCreatorList _snifferCreators;
    // Declared before the parts that report into them.
    std::unique_ptr<JProxyCollector> _proxies;
    JSpecCollector _candidates;
    std::shared_ptr<VerifyRelay> _verifyRelay;
    std::shared_ptr<JScriptCollector> _scripts;
    JProxyDiscoveryCoordinator _discovery;
    std::shared_ptr<JDetectProcessor> _detect;
    std::shared_ptr<JVerifyCoordinator> _verify;
    jscheduler::IScheduler* _scheduler = nullptr;
    uint32 _startTick = 0;
    bool _running = false;
};

} // namespace sockets::jinet
