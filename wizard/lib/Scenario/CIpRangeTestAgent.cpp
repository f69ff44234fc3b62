/*
 * Implements the IP range agent. Its spec and ranges arrive through setters; each setter wakes the
 * semaphore once _inputComplete reports the input complete. The cost is the range count capped at
 * kMaxUnits. _startTest hands the budget, ranges, ports and spec to the host. handleFinished gives
 * back the cost computed from the ranges held when the test ends.
 */
#include "wizard/lib/Scenario/CIpRangeTestAgent.h"

#include <algorithm>

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/lib/Impl/WizProbe.h"
#include "wizard/lib/Impl/WizProbeListParser.h"

std::shared_ptr<CIpRangeTestAgent> CIpRangeTestAgent::create(std::shared_ptr<WizProbe> host, uint32 budgetMs,
                                                             std::vector<uint32> ports)
{
    return create(
        [host = std::move(host)](uint32 budget, const std::vector<WizAddressRange>& ranges,
                                 const std::vector<uint32>& targetPorts,
                                 const std::shared_ptr<WizConnectionSpecView>& spec,
                                 const std::shared_ptr<IWizTaskListener>& listener) {
            // A range arrives as address, name and comment; a missing text stays empty.
            std::vector<WizProbeTarget> targets;
            // Every range yields one target in order, even an empty one. A range with two texts
            // gives address and name and leaves the comment empty.
            targets.reserve(ranges.size());
            for (const WizAddressRange& range : ranges) {
                WizProbeTarget target;
                if (range.size() > 0) target.address = range[0];
                if (range.size() > 1) target.name = range[1];
                if (range.size() > 2) target.comment = range[2];
                targets.push_back(std::move(target));
            }
            return host->startProbeTest(budget, targets, targetPorts, spec, listener);
        },
        budgetMs, std::move(ports));
}

std::shared_ptr<CIpRangeTestAgent> CIpRangeTestAgent::create(StartTest startTest, uint32 budgetMs,
                                                             std::vector<uint32> ports)
{
    return std::make_shared<CIpRangeTestAgent>(std::move(startTest), budgetMs, std::move(ports));
}

CIpRangeTestAgent::CIpRangeTestAgent(StartTest startTest, uint32 budgetMs, std::vector<uint32> ports)
    : CAgentBase(kPriority, u"CIpRangeTestAgent::lock"),
      _startTestOnHost(std::move(startTest)),
      _budgetMs(budgetMs),
      _ports(std::move(ports))
{
}

void CIpRangeTestAgent::setSpec(const std::shared_ptr<WizConnectionSpecView>& spec)
{
    bool complete;
    {
        QvMutexLock lock(_lock);
        _spec = spec;
        // Completeness is checked under the lock, but _wake runs after it is released, because
        // _wake takes _lock itself.
        complete = _inputComplete();
    }
    if (complete) _wake();
}

void CIpRangeTestAgent::setRanges(const std::vector<WizAddressRange>& ranges)
{
    bool complete;
    {
        QvMutexLock lock(_lock);
        _ranges = ranges;
        complete = _inputComplete();
    }
    if (complete) _wake();
}

int32 CIpRangeTestAgent::getResourceCost()
{
    QvMutexLock lock(_lock);
    // Each range costs one unit up to kMaxUnits; more ranges stay at that cap, and no ranges cost
    // nothing.
    return static_cast<int32>(std::min<size_t>(_ranges.size(), kMaxUnits));
}

QvResult CIpRangeTestAgent::_startTest()
{
    // run holds _lock here, so the ranges, ports and spec are read while no setter can change
    // them.
    return _startTestOnHost(_budgetMs, _ranges, _ports, _spec,
                            std::shared_ptr<IWizTaskListener>(shared_from_this(), this));
}

QvResult CIpRangeTestAgent::handleFinished(const QvResult&)
{
    // The cost is recomputed from the ranges held now, not taken from the grant.
    return _finish(getResourceCost());
}
