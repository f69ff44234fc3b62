#pragma once
// Probes the downloaded address ranges over the tested connection spec. It asks
// for one unit per range, at most all ten, and for none (never granted) until it
// holds both the ranges and the connection method.

#include <functional>
#include <memory>

#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Scenario/CAgentBase.h"
#include "wizard/lib/Scenario/COrloConnectionSpecCollector.h"
#include "wizard/lib/Scenario/IRangeSink.h"

class WizProbe;

class CIpRangeTestAgent final : public CAgentBase, public IWizTaskListener, public ISpecSink, public IRangeSink
{
public:
    static constexpr int32 kPriority = 4;
    static constexpr int32 kMaxUnits = 10;
    static constexpr int32 kSteps = 5;

    // Starts the test on a host: the host's startProbeTest, or a test's stand-in.
    using StartTest = std::function<QvResult(uint32 budgetMs, const std::vector<WizAddressRange>& ranges,
                                             const std::vector<uint32>& ports,
                                             const std::shared_ptr<WizConnectionSpecView>& spec,
                                             const std::shared_ptr<IWizTaskListener>&)>;

    static std::shared_ptr<CIpRangeTestAgent> create(std::shared_ptr<WizProbe> host, uint32 budgetMs,
                                                     std::vector<uint32> ports);
    static std::shared_ptr<CIpRangeTestAgent> create(StartTest startTest, uint32 budgetMs, std::vector<uint32> ports);

    void setSpec(const std::shared_ptr<WizConnectionSpecView>& spec) override;
    void setRanges(const std::vector<WizAddressRange>& ranges) override;

    int32 getStepCount() override { return kSteps; }
    int32 getResourceCost() override;
    QvResult handleFinished(const QvResult& result) override;

    CIpRangeTestAgent(StartTest startTest, uint32 budgetMs, std::vector<uint32> ports);

private:
    bool _inputComplete() override { return _spec != nullptr && !_ranges.empty(); }
    QvResult _startTest() override;

    const StartTest _startTestOnHost;
    const uint32 _budgetMs;
    const std::vector<uint32> _ports;
    std::vector<WizAddressRange> _ranges;            // guarded by _lock
    std::shared_ptr<WizConnectionSpecView> _spec;    // guarded by _lock
};
