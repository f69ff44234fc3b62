#pragma once
// The detectors of one detection run, best first: ordered by the total of their records'
// scores (score plus hits, larger first), stably, so equal totals keep the order in
// which they were added. The list is sorted again after every addition and proxy
// update. Once enabled, the tracker submits idle detectors in that order to the
// parallel director while it has room (running plus pending below its limit); the rest
// wait idle until a slot frees. Used on the scheduler thread; no locks.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Detect/IDetectorTarget.h"

namespace sockets::jscheduler {
class JParallelDirector;
}

namespace sockets::jinet {

class FidelityScore;
class ISpecCollector;
class JDetectorsHistory;
struct JProxyDef;

class JDetectorTracker final : public IDetectorTarget
{
public:
    // The director outlives the tracker.
    explicit JDetectorTracker(jscheduler::JParallelDirector& director);
    JDetectorTracker(const JDetectorTracker&) = delete;
    JDetectorTracker& operator=(const JDetectorTracker&) = delete;

    // Appends, sorts and starts what there is room for.
    void addDetector(std::shared_ptr<JConnectDetectorBase> detector) override;
    // From now on detectors are started: sorts and starts.
    void enable();
    void sort();
    // Submits idle detectors best first while the director has room, marking each running.
    void startDetectors();
    // Every detector whose proxy matches the def takes the def's missing addresses,
    // the score (adjusted for its own form of address) and the history; then the list
    // is sorted. Whether any detector matched.
    bool updateProxy(const JProxyDef& proxy, const FidelityScore& score, const JDetectorsHistory& history);
    // How many detectors ranked above the best found one are idle or running (those
    // without a proxy count once), with whether that one is direct and whether it fell
    // back to direct; -1 when none was found.
    int32 findBestSucceeded(bool& direct, bool& fallback) const;
    // No detector idle or running (true for an empty list).
    bool allSettled() const;
    // Sorts, then hands every found detector's record and extra to the collector, in order.
    void reportSucceeded(ISpecCollector& collector);

    const std::vector<std::shared_ptr<JConnectDetectorBase>>& getDetectors() const { return _detectors; }

private:
    jscheduler::JParallelDirector& _director;
    std::vector<std::shared_ptr<JConnectDetectorBase>> _detectors;
    bool _enabled = false;
};

} // namespace sockets::jinet
