/*
 * Drives detection: detectors made by the candidate generator for direct and proxy routes go to
 * the tracker, which starts them through the parallel director under the budget. Each outcome or
 * proxy update may arm or shorten a minimum-timeout wait for a better-ranked candidate. The report
 * happens on one of three paths: the wait expiring (handleMinTimeout), the budget ending
 * (onTimeout), or _tryFinish posting DeferredFinalizeTask once discovery ended and all detectors
 * settled. _finalized makes the report happen once per start, and every later event returns early.
 */
#include "sockets/JInet/Detect/JDetectProcessor.h"

#include <algorithm>
#include <array>
#include <new>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Detect/IDetectProcessorListener.h"
#include "sockets/JInet/Detectors/JConnectDetectorBase.h"
#include "sockets/JInet/Detectors/JDetectorScore.h"
#include "sockets/JInet/Protocol/ICandidateGenerator.h"
#include "sockets/JInet/Verify/ISpecCollector.h"
#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jinet {
namespace {

// The wait for a better candidate by how many better-ranked detectors are still open;
// 9 or more wait the longest. Nothing better open waits 1 ms when the best is certain.
constexpr std::array<uint32, 10> kWaitByCount = {500, 1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
// Used only when no better-ranked detector is open and the best found is certain.
constexpr uint32 kQuickWaitMs = 1;
// A transparent proxy's fallback to direct is a guess: give the others longer.
constexpr uint32 kFallbackExtraMs = 5000;

bool isZero(const jscheduler::Ipv6Address& address)
{
    for (const uint8 byte : address) {
        if (byte != 0) return false;
    }
    return true;
}

} // namespace

// Makes the report run after the callback that found detection finished has returned.
class JDetectProcessor::DeferredFinalizeTask final : public jscheduler::ISchedulerTask
{
public:
    // Holds a raw pointer; the destructor disarms it, so a task still queued after the processor
    // is gone does nothing.
    void arm(JDetectProcessor* processor) { _processor = processor; }
    void disarm() { _processor = nullptr; }

    void run(jscheduler::IScheduler&) override
    {
        // Reading and clearing the pointer lets one arm produce at most one report.
        JDetectProcessor* const processor = _processor;
        _processor = nullptr;
        // A stop or timeout that already reported makes the posted run do nothing.
        if (processor == nullptr || processor->_finalized) return;
        processor->_report();
        if (processor->_listener != nullptr) processor->_listener->detectionFinished();
    }

private:
    JDetectProcessor* _processor = nullptr;
};

JDetectProcessor::JDetectProcessor(std::shared_ptr<QvTickClock> tickClock)
    : JMinTimeoutHelper(tickClock), _director(std::move(tickClock))
{
    _director.setListener(this);
    _director.setLimit(kParallelLimit);
}

JDetectProcessor::~JDetectProcessor()
{
    _disarmDeferredTask();
    cancelTimeout();
    _director.cancel();
}

void JDetectProcessor::setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId)
{
    _factory.target = std::move(target);
    _factory.serverId = std::move(serverId);
}

void JDetectProcessor::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    _scheduler = &scheduler;
    _discoveryDone = false;
    _finalized = false;
    _finishing = false;
    _disarmDeferredTask();
    // Without the task no report can be posted, so the listener is told at once and nothing is
    // detected.
    _deferredTask.reset(new (std::nothrow) DeferredFinalizeTask());
    if (!_deferredTask) {
        if (_listener != nullptr) _listener->detectionFinished();
        return;
    }
    if (!_noDirect) _createDirectDetectors();
    _director.start(scheduler, budgetMs);
    // Enabling after the direct detectors are made sorts them together with any proxy detectors
    // added before start and starts the best first.
    _tracker.enable();
}

void JDetectProcessor::proxyDiscoveryFinished()
{
    if (_finalized) return;
    _discoveryDone = true;
    if (!_waitForAll && isTimeoutPending()) _evaluateWait();
    _tryFinish();
}

void JDetectProcessor::stop()
{
    cancelTimeout();
    _director.cancel();
    _disarmDeferredTask();
    // stop reports but never calls detectionFinished.
    if (!_finalized) _report();
}

void JDetectProcessor::proxyAdded(const JProxyDef& proxy, const FidelityScore& score,
                                  const JDetectorsHistory& history)
{
    if (_finalized || _finishing) return;
    // A proxy already tracked only has its detectors rescored; only an unknown proxy gets new
    // detectors.
    if (!_tracker.updateProxy(proxy, score, history)) _createProxyDetectors(proxy, score, history);
    if (!_waitForAll && isTimeoutPending()) _evaluateWait();
}

void JDetectProcessor::handleMinTimeout()
{
    if (_finalized) return;
    _director.cancel();
    _disarmDeferredTask();
    _report();
    if (_listener != nullptr) _listener->detectionFinished();
}

void JDetectProcessor::onTimeout()
{
    if (_finalized) return;
    cancelTimeout();
    _disarmDeferredTask();
    _report();
    if (_listener != nullptr) _listener->detectionFinished();
}

void JDetectProcessor::onRoom()
{
    if (!_finalized) _tracker.startDetectors();
}

void JDetectProcessor::detectorSucceeded(JConnectDetectorBase&)
{
    if (_finalized) return;
    // Unlike the failure path, a success evaluates even with no timer pending, which is what arms
    // the first wait.
    if (!_waitForAll) _evaluateWait();
    _tryFinish();
}

void JDetectProcessor::detectorFailed(JConnectDetectorBase&)
{
    if (_finalized) return;
    if (!_waitForAll && isTimeoutPending()) _evaluateWait();
    _tryFinish();
}

void JDetectProcessor::_createDirectDetectors()
{
    if (_factory.generator == nullptr) return;
    struct Addressing
    {
        bool byDnsName;
        bool ipv6;
    };
    // Direct forms in rank order: DNS over IPv6, DNS over IPv4, literal IPv4; each form is tried
    // for each port index.
    static constexpr Addressing kForms[] = {{true, true}, {true, false}, {false, false}};
    for (uint32 index = 0; index < _factory.ports.size(); ++index) {
        for (const Addressing& form : kForms) {
            if (!_targetAllows(form.byDnsName, form.ipv6)) continue;
            _setUp(_factory.generator->createDirectDetector(form.byDnsName, form.ipv6, _factory.ports, index));
        }
    }
}

void JDetectProcessor::_createProxyDetectors(const JProxyDef& proxy, const FidelityScore& score,
                                             const JDetectorsHistory& history)
{
    if (_factory.generator == nullptr || proxy.type == eProxyNone) return;
    const auto create = [&](bool byDnsName, bool ipv6) {
        if (!_targetAllows(byDnsName, ipv6)) return;
        _setUp(_factory.generator->createProxyDetector(byDnsName, ipv6, proxy,
                                                       adjustedForAddressing(score, byDnsName, ipv6), history,
                                                       _factory.ports));
    };
    // No target gives 0 here, so no proxy IPv4 counts as matching the target.
    const jscheduler::Ipv4Address targetIpv4 = _factory.target ? _factory.target->getInitialIpv4Address() : 0;
    // Through a proxy at the gateway's own IPv4 address there is nothing to learn.
    if (proxy.ipv4 != 0 && proxy.ipv4 != targetIpv4) {
        create(true, false);
        create(false, false);
    }
    if (!isZero(proxy.ipv6)) create(true, true);
}

bool JDetectProcessor::_targetAllows(bool byDnsName, bool ipv6) const
{
    if (!_factory.target) return false;
    // Example: a target with initial IPv4 but no host name allows only the literal IPv4 form.
    if (byDnsName || ipv6) return _factory.target->getHostName().getLength() != 0;
    return _factory.target->getInitialIpv4Address() != 0;
}

void JDetectProcessor::_setUp(const std::shared_ptr<JConnectDetectorBase>& detector)
{
    if (!detector) return;
    detector->setProtocolIndex(_factory.generator->getProtocolIndex());
    detector->setConfig(_factory.config);
    detector->setTarget(_factory.target, _factory.serverId);
    detector->setListener(this);
    _tracker.addDetector(detector);
}

void JDetectProcessor::_evaluateWait()
{
    bool direct = false;
    bool fallback = false;
    // count is the number of better-ranked detectors still open above the best found one, or -1
    // when none has succeeded, in which case no wait is set.
    const int32 count = _tracker.findBestSucceeded(direct, fallback);
    if (count < 0 || _scheduler == nullptr) return;
    const bool quick = (direct && !fallback) || _discoveryDone;
    // Example: count 0 and a certain direct success gives 1 ms; count 2 gives 1500 ms, plus 5000
    // for a fallback, so 6500; count 12 is capped at index 9, 8000 ms.
    uint32 waitMs = count == 0 && quick ? kQuickWaitMs
                                        : kWaitByCount[std::min<std::size_t>(count, kWaitByCount.size() - 1)];
    if (fallback) waitMs += kFallbackExtraMs;

    const char16_t* function = u"sockets::jinet::JDetectProcessor::_evaluateWait()";
    if (!isTimeoutPending()) {
        QvDebug::logMessage(0, function, nullptr, u"Begin wait for better candidate for %ums", waitMs);
        startTimeout(*_scheduler, waitMs);
        return;
    }
    const uint32 armedMs = getTimeoutMs();
    if (waitMs == armedMs) return;
    // The new wait counts from when the timer was armed.
    const int64 leftMs = static_cast<int64>(waitMs) - armedMs + getDeadline().getRemainingMs();
    const uint32 rearmMs = leftMs <= 0 ? 1 : static_cast<uint32>(leftMs);
    QvDebug::logMessage(0, function, nullptr, u"Adjust wait for better candidate for another %ums", rearmMs);
    restartTimeout(rearmMs);
}

void JDetectProcessor::_tryFinish()
{
    // Without discovery done and every detector settled the processor keeps waiting for the
    // timers.
    if (!_discoveryDone || !_tracker.allSettled() || !_deferredTask || _scheduler == nullptr) return;
    cancelTimeout();
    _director.cancel();
    // Set before posting so proxyAdded makes no new detectors while the report is pending.
    _finishing = true;
    _deferredTask->arm(this);
    _scheduler->postTask(_deferredTask);
}

void JDetectProcessor::_report()
{
    _finalized = true;
    // Marks the processor finalized before reporting, even without a collector, so every later
    // event is ignored until the next start.
    if (_specCollector != nullptr) _tracker.reportSucceeded(*_specCollector);
}

void JDetectProcessor::_disarmDeferredTask()
{
    if (_deferredTask) _deferredTask->disarm();
}

} // namespace sockets::jinet
