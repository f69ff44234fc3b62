#pragma once
// Resolves the product's web host name through the DNS test, with one unit.

#include <functional>
#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Scenario/CAgentBase.h"

class WizNetTest;

class CDnsAgent final : public CAgentBase, public IWizTaskListener
{
public:
    static constexpr int32 kPriority = 0;
    static constexpr int32 kUnits = 1;
    static constexpr int32 kSteps = 1;

    // Starts the test on a host: the host's startDnsTest, or a test's stand-in.
    using StartTest = std::function<QvResult(const QvString& hostName, const std::shared_ptr<IWizTaskListener>&)>;

    static std::shared_ptr<CDnsAgent> create(std::shared_ptr<WizNetTest> host, QvString hostName);
    static std::shared_ptr<CDnsAgent> create(StartTest startTest, QvString hostName);

    int32 getStepCount() override { return kSteps; }
    int32 getResourceCost() override { return kUnits; }
    QvResult handleFinished(const QvResult& result) override;

    CDnsAgent(StartTest startTest, QvString hostName);

private:
    bool _inputComplete() override { return true; }
    QvResult _startTest() override;

    const StartTest _startTestOnHost;
    const QvString _hostName;
};
