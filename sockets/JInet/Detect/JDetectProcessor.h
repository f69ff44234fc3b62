#pragma once
// Turns a gateway address, its port list and the proxies that discovery finds into
// tested connection candidates. For each way of reaching the gateway (directly by DNS
// name over IPv6, by DNS name over IPv4, by IPv4 literal, and the same through every
// proxy) the protocol's candidate generator makes a detector; the tracker keeps them
// best first and runs at most nine at once under the processor's budget. Once a
// detector has succeeded, the processor waits a bounded time for a better-ranked one
// (unless it waits for all), then hands every found candidate, best first, to the record
// collector and tells its listener that detection finished.
//
// Calling order: setters, start, any number of proxyAdded (also before start: those
// detectors wait), proxyDiscoveryFinished, then detectionFinished; stop at any time
// (it reports without detectionFinished). The report is made once per start, always
// from a task posted to the scheduler or a timer, never inside a detector's callback;
// later events are ignored until the next start. Everything runs on the scheduler
// thread given to start; no locks.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Time/QvTickClock.h"
#include "sockets/JInet/Detect/JDetectorTracker.h"
#include "sockets/JInet/Detectors/ICandidateCollector.h"
#include "sockets/JInet/Sniff/IProxyListener.h"
#include "sockets/JScheduler/IParallelDirectorListener.h"
#include "sockets/JScheduler/ISchedulerTask.h"
#include "sockets/JScheduler/JMinTimeoutHelper.h"
#include "sockets/JScheduler/JParallelDirector.h"

namespace sockets::jinet {

class ICandidateGenerator;
class IDetectProcessorListener;
class ISpecCollector;
class JAddress;
class JInetConfig;

class JDetectProcessor final : public IProxyListener,
                               public jscheduler::JMinTimeoutHelper,
                               public jscheduler::IParallelDirectorListener,
                               public ICandidateCollector
{
public:
    // Most detectors running or pending on the director at once.
    static constexpr uint32 kParallelLimit = 9;

    // The remaining times of the wait timer and the budget read the tick clock (null:
    // the system clock).
    explicit JDetectProcessor(std::shared_ptr<QvTickClock> tickClock = nullptr);
    // Cancels the timers and the running detectors; reports nothing.
    ~JDetectProcessor() override;
    JDetectProcessor(const JDetectProcessor&) = delete;
    JDetectProcessor& operator=(const JDetectProcessor&) = delete;

    // --- Set before start. The generator, listener and collector outlive the processor.
    void setConfig(std::shared_ptr<JInetConfig> config) { _factory.config = std::move(config); }
    void setCandidateGenerator(ICandidateGenerator* generator) { _factory.generator = generator; }
    void setListener(IDetectProcessorListener* listener) { _listener = listener; }
    void setSpecCollector(ISpecCollector* collector) { _specCollector = collector; }
    // The server identity goes unchanged to every detector.
    void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId);
    void setPorts(const std::vector<uint32>& ports) { _factory.ports = ports; }
    // No direct detectors.
    void setNoDirect(bool noDirect) { _noDirect = noDirect; }
    // No wait for a better candidate: finish only when discovery finished and every
    // detector settled, or on the budget, or by stop.
    void setWaitForAll(bool waitForAll) { _waitForAll = waitForAll; }

    // Makes the direct detectors (unless noDirect) and starts detecting under the budget.
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Proxy discovery has ended: detection may finish now.
    void proxyDiscoveryFinished();
    // Ends detection at once and reports what was found, without detectionFinished.
    void stop();

    // --- IProxyListener: a known proxy's detectors take the new score and history;
    // a new proxy gets its detectors. Ignored once the finish is decided.
    void proxyAdded(const JProxyDef& proxy, const FidelityScore& score, const JDetectorsHistory& history) override;

    // --- JMinTimeoutHelper: the wait for a better candidate is over.
    void handleMinTimeout() override;

    // --- IParallelDirectorListener
    void onFinished(int32) override {}
    // The detection budget is spent.
    void onTimeout() override;
    // A detector ended and the director has room: start the next ones.
    void onRoom() override;

    // --- ICandidateCollector: the detectors' outcomes.
    void detectorSucceeded(JConnectDetectorBase& detector) override;
    void detectorFailed(JConnectDetectorBase& detector) override;

    const JDetectorTracker& getTracker() const { return _tracker; }

private:
    class DeferredFinalizeTask;

    // What every detector is made from.
    struct DetectorFactory
    {
        ICandidateGenerator* generator = nullptr;
        std::shared_ptr<JInetConfig> config;
        std::shared_ptr<JAddress> target;
        std::shared_ptr<QvMemBlock> serverId;
        std::vector<uint32> ports;
    };

    void _createDirectDetectors();
    void _createProxyDetectors(const JProxyDef& proxy, const FidelityScore& score, const JDetectorsHistory& history);
    // A detector by DNS name or over IPv6 needs the target's host name; a literal IPv4
    // one its initial IPv4 address.
    bool _targetAllows(bool byDnsName, bool ipv6) const;
    // Gives the detector what it needs from the processor and hands it to the tracker.
    void _setUp(const std::shared_ptr<JConnectDetectorBase>& detector);

    // Arms, adjusts or keeps the wait for a better candidate.
    void _evaluateWait();
    // When discovery finished and every detector settled: posts the report.
    void _tryFinish();
    // Reports now (finalized, found candidates to the collector).
    void _report();
    void _disarmDeferredTask();

    DetectorFactory _factory;
    bool _noDirect = false;
    bool _waitForAll = false;
    bool _discoveryDone = false;
    bool _finalized = false;
    // The finish is decided and its report posted: nothing new starts.
    bool _finishing = false;
    ISpecCollector* _specCollector = nullptr;
    IDetectProcessorListener* _listener = nullptr;
    jscheduler::IScheduler* _scheduler = nullptr;
    jscheduler::JParallelDirector _director;
    JDetectorTracker _tracker{_director};
    std::shared_ptr<DeferredFinalizeTask> _deferredTask;
};

} // namespace sockets::jinet
