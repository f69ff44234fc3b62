/*
 * Keeps the detectors in score order, best first, and starts idle ones on the parallel director
 * while it has room and the tracker is enabled. It also answers the processor's questions: how
 * many better detectors are open above the best found, whether all have settled, and which found
 * ones to report. Detectors stay in the list after they settle.
 */
#include "sockets/JInet/Detect/JDetectorTracker.h"

#include <algorithm>

#include "sockets/JInet/Detectors/JConnectDetectorBase.h"
#include "sockets/JInet/Detectors/JDetectorScore.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Verify/ISpecCollector.h"
#include "sockets/JScheduler/JParallelDirector.h"

namespace sockets::jinet {
namespace {

bool isUnsettled(const JConnectDetectorBase& detector)
{
    // Idle and running are unsettled; every other state counts as settled.
    return detector.getState() == JConnectDetectorBase::eIdle || detector.getState() == JConnectDetectorBase::eRunning;
}

} // namespace

JDetectorTracker::JDetectorTracker(jscheduler::JParallelDirector& director) : _director(director) {}

void JDetectorTracker::addDetector(std::shared_ptr<JConnectDetectorBase> detector)
{
    if (!detector) return;
    _detectors.push_back(std::move(detector));
    sort();
    startDetectors();
}

void JDetectorTracker::enable()
{
    _enabled = true;
    sort();
    startDetectors();
}

void JDetectorTracker::sort()
{
    std::stable_sort(_detectors.begin(), _detectors.end(),
                     [](const std::shared_ptr<JConnectDetectorBase>& first,
                        const std::shared_ptr<JConnectDetectorBase>& second) {
                         // Higher score first; stable_sort keeps detectors of equal score in the
                         // order they were added.
                         return first->getSpec()->score > second->getSpec()->score;
                     });
}

void JDetectorTracker::startDetectors()
{
    if (!_enabled || !_director.hasRoom()) return;
    // The list may change under the walk (a detector that ends at once frees a slot,
    // which starts detectors again): walk a copy.
    const std::vector<std::shared_ptr<JConnectDetectorBase>> detectors = _detectors;
    for (const std::shared_ptr<JConnectDetectorBase>& detector : detectors) {
        // Only idle detectors are started; running and settled ones are skipped in the same
        // ordered walk.
        if (detector->getState() != JConnectDetectorBase::eIdle) continue;
        if (!_director.hasRoom()) break;
        // The state is set before submitting, so a nested start from a freed slot skips this
        // detector.
        detector->setState(JConnectDetectorBase::eRunning);
        _director.submitTask(detector);
        _director.resume();
    }
}

bool JDetectorTracker::updateProxy(const JProxyDef& proxy, const FidelityScore& score,
                                   const JDetectorsHistory& history)
{
    bool matched = false;
    for (const std::shared_ptr<JConnectDetectorBase>& detector : _detectors) {
        JConnectionSpec& spec = *detector->getSpec();
        // All detectors of a matching proxy, whatever their addressing, take its details, the
        // score adjusted for their addressing, and the history.
        if (!spec.proxy.matches(proxy)) continue;
        matched = true;
        spec.proxy.completeFrom(proxy);
        spec.score = adjustedForAddressing(score, spec.byDnsName, spec.ipv6);
        spec.history = history;
    }
    // Scores may have changed, so the order is rebuilt.
    sort();
    return matched;
}

int32 JDetectorTracker::findBestSucceeded(bool& direct, bool& fallback) const
{
    // Example, best first: open proxy A, open direct X, open direct Y, then found: count 2,
    // because X and Y count as one.
    int32 count = 0;
    bool directCounted = false;
    for (const std::shared_ptr<JConnectDetectorBase>& detector : _detectors) {
        const bool viaProxy = detector->getSpec()->proxy.type != eProxyNone;
        if (isUnsettled(*detector)) {
            // Better direct detectors stand for one chance: they share one way through.
            if (viaProxy || !directCounted) ++count;
            directCounted = directCounted || !viaProxy;
        } else if (detector->getState() == JConnectDetectorBase::eFound) {
            direct = !viaProxy;
            fallback = detector->hasFellBackToDirect();
            return count;
        }
    }
    // No found detector: -1, and direct and fallback stay unchanged.
    return -1;
}

bool JDetectorTracker::allSettled() const
{
    return std::none_of(_detectors.begin(), _detectors.end(),
                        [](const std::shared_ptr<JConnectDetectorBase>& detector) { return isUnsettled(*detector); });
}

void JDetectorTracker::reportSucceeded(ISpecCollector& collector)
{
    // Sorted again so the collector gets found candidates best first.
    sort();
    for (const std::shared_ptr<JConnectDetectorBase>& detector : _detectors) {
        if (detector->getState() == JConnectDetectorBase::eFound) {
            collector.submitSpec(detector->getSpec(), detector->getExtra());
        }
    }
}

} // namespace sockets::jinet
