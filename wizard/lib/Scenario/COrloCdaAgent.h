/*
 * Declares the detection agent that the builder puts first in its standard and advanced sequences.
 * Its work starts through StartTest, it is notified through the IWizCdaTaskListener overrides, and
 * it passes specs to a collector that may be set at any time before specs arrive.
 */
#pragma once
// Runs connection detection with all ten units and passes each working
// connection spec it finds to its collector.

#include <functional>
#include <memory>

#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Scenario/AgentGateway.h"
#include "wizard/lib/Scenario/CAgentBase.h"

class COrloConnectionSpecCollector;
class IWizCdaSettingsReader;
class WizOrlo;

class COrloCdaAgent final : public CAgentBase, public IWizCdaTaskListener
{
public:
    static constexpr int32 kPriority = 1;
    // Requested on every start and passed to _finish when the test ends.
    static constexpr int32 kUnits = 10;
    static constexpr int32 kSteps = 10;

    // Starts the test on a host: the host's startCda, or a test's stand-in.
    using StartTest = std::function<QvResult(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                             const QvString& dnsName, const std::vector<uint32>& ports,
                                             const IWizCdaSettingsReader& settings,
                                             const std::shared_ptr<IWizCdaTaskListener>&)>;

    static std::shared_ptr<COrloCdaAgent> create(std::shared_ptr<WizOrlo> host, AgentGateway gateway,
                                                 std::shared_ptr<IWizCdaSettingsReader> settings);
    static std::shared_ptr<COrloCdaAgent> create(StartTest startTest, AgentGateway gateway,
                                                 std::shared_ptr<IWizCdaSettingsReader> settings);

    // Without a collector, specs that are found are dropped.
    void setSpecCollector(std::shared_ptr<COrloConnectionSpecCollector> collector);

    int32 getStepCount() override { return kSteps; }
    int32 getResourceCost() override { return kUnits; }
    // May be called once for each spec found, and each one is passed on. Only the collector
    // decides that the first one is tested further.
    QvResult specFound(const std::shared_ptr<WizConnectionSpecView>& spec) override;
    QvResult handleFinished(const QvResult& result) override;

    COrloCdaAgent(StartTest startTest, AgentGateway gateway, std::shared_ptr<IWizCdaSettingsReader> settings);

private:
    // Detection needs no input from other agents, so it is ready whenever it is granted units.
    bool _inputComplete() override { return true; }
    QvResult _startTest() override;

    const StartTest _startTestOnHost;
    const AgentGateway _gateway;
    const std::shared_ptr<IWizCdaSettingsReader> _settings;
    // The only member that changes after construction, so it is the only one that needs the lock.
    std::shared_ptr<COrloConnectionSpecCollector> _collector;   // guarded by _lock
};
