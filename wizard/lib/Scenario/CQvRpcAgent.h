#pragma once
// Tests secure communications over the first working connection spec found, and
// passes the connection method on when the test passed.

#include <functional>
#include <memory>

#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Scenario/AgentGateway.h"
#include "wizard/lib/Scenario/CAgentBase.h"
#include "wizard/lib/Scenario/COrloConnectionSpecCollector.h"

class WizRpc;

class CQvRpcAgent final : public CAgentBase, public IWizTaskListener, public ISpecSink
{
public:
    static constexpr int32 kPriority = 2;
    static constexpr int32 kUnits = 1;
    static constexpr int32 kSteps = 2;

    // Starts the test on a host: the host's startSecureCommTest, or a test's stand-in.
    using StartTest = std::function<QvResult(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                             const QvString& dnsName, const std::vector<uint32>& ports,
                                             const std::shared_ptr<WizConnectionSpecView>& spec,
                                             const std::shared_ptr<IWizTaskListener>&)>;

    static std::shared_ptr<CQvRpcAgent> create(std::shared_ptr<WizRpc> host, AgentGateway gateway);
    static std::shared_ptr<CQvRpcAgent> create(StartTest startTest, AgentGateway gateway);

    void setOutputCollector(std::shared_ptr<COrloConnectionSpecCollector> collector);
    // Keeps the spec to test and asks for a grant pass.
    void setSpec(const std::shared_ptr<WizConnectionSpecView>& spec) override;

    int32 getStepCount() override { return kSteps; }
    int32 getResourceCost() override { return kUnits; }
    QvResult handleFinished(const QvResult& result) override;

    CQvRpcAgent(StartTest startTest, AgentGateway gateway);

private:
    bool _inputComplete() override { return _spec != nullptr; }
    QvResult _startTest() override;

    const StartTest _startTestOnHost;
    const AgentGateway _gateway;
    std::shared_ptr<COrloConnectionSpecCollector> _output;   // guarded by _lock
    std::shared_ptr<WizConnectionSpecView> _spec;            // guarded by _lock
};
