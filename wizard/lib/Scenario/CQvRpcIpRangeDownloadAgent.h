#pragma once
// Downloads the address ranges over the connection spec that passed the secure
// communications test, and hands them to the address-range test agent.

#include <functional>
#include <memory>

#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Scenario/AgentGateway.h"
#include "wizard/lib/Scenario/CAgentBase.h"
#include "wizard/lib/Scenario/COrloConnectionSpecCollector.h"
#include "wizard/lib/Scenario/IRangeSink.h"

class WizRpc;

class CQvRpcIpRangeDownloadAgent final : public CAgentBase, public IWizRangeTaskListener, public ISpecSink
{
public:
    static constexpr int32 kPriority = 3;
    static constexpr int32 kUnits = 1;
    static constexpr int32 kSteps = 3;

    // Starts the download on a host: the host's startIpRangeDownload, or a test's stand-in.
    using StartTest = std::function<QvResult(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                             const QvString& dnsName, const std::vector<uint32>& ports,
                                             const std::shared_ptr<WizConnectionSpecView>& spec,
                                             const std::shared_ptr<IWizRangeTaskListener>&)>;

    static std::shared_ptr<CQvRpcIpRangeDownloadAgent> create(std::shared_ptr<WizRpc> host, AgentGateway gateway,
                                                              std::shared_ptr<IRangeSink> rangeSink);
    static std::shared_ptr<CQvRpcIpRangeDownloadAgent> create(StartTest startTest, AgentGateway gateway,
                                                              std::shared_ptr<IRangeSink> rangeSink);

    // Keeps the spec to download over and asks for a grant pass.
    void setSpec(const std::shared_ptr<WizConnectionSpecView>& spec) override;

    int32 getStepCount() override { return kSteps; }
    int32 getResourceCost() override { return kUnits; }
    QvResult rangesReceived(const std::vector<WizAddressRange>& ranges) override;
    QvResult handleFinished(const QvResult& result) override;

    CQvRpcIpRangeDownloadAgent(StartTest startTest, AgentGateway gateway, std::shared_ptr<IRangeSink> rangeSink);

private:
    bool _inputComplete() override { return _spec != nullptr; }
    QvResult _startTest() override;

    const StartTest _startTestOnHost;
    const AgentGateway _gateway;
    const std::shared_ptr<IRangeSink> _rangeSink;
    std::shared_ptr<WizConnectionSpecView> _spec;   // guarded by _lock
};
