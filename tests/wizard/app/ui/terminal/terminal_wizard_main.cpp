// qv_terminal_wizard: the wizard program as wizard/app/main.cpp makes it, but
// with a test budget: its product agent writes the product's default test
// configuration with "TimeoutMs" cut to kTestBudgetMs. The terminal walk runs
// it where the secure communication test can only fail by spending its whole
// budget (a gateway that speaks no RPC), so that the walk takes seconds instead
// of the product's five minutes. Everything else is the product's.

#include <memory>

#include "comm/app/ProviderRegistration.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Init/QvFoundationGlobals.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardApp.h"
#include "wizard/app/CWizardUIPlugin.h"
#include "wizard/app/CommAgent/CPluginFactory.h"
#include "wizard/app/WizardEntry.h"
#include "wizard/app/WizardUIRun.h"
#include "wizard/lib/Config/WizardConfig.h"

namespace {

constexpr int32 kTestBudgetMs = 8000;

QvFoundationGlobals gFoundationGlobals;

class TestBudgetProductAgent final : public CKVLWizardProductAgent
{
public:
    QvResult setDefaultConfig(QvContainer& config) override
    {
        const QvResult written = CKVLWizardProductAgent::setDefaultConfig(config);
        if (written.succeeded()) WizardConfig(config).setTimeoutMs(kTestBudgetMs);
        return written;
    }
};

} // namespace

int main()
{
    comm::registerProviderFactories();

    const auto productAgent = std::make_shared<std::shared_ptr<CKVLWizardProductAgent>>();
    WizardEntryParts parts;
    parts.makeApplication = [productAgent](const std::shared_ptr<CKVLWizardProductAgent>&)
        -> std::unique_ptr<CCommAgentApp> {
        *productAgent = std::make_shared<TestBudgetProductAgent>();
        return std::make_unique<CWizardApp>(*productAgent);
    };
    parts.reportFolder = [](CCommAgentApp& application, QvString& folder) {
        return static_cast<CWizardApp&>(application).getReportFolder(folder);
    };
    parts.factories.push_back(CWizardUIPlugin::makeFactory([productAgent] { return runWizardUI(*productAgent); }));
    return processExitStatus(runWizardEntry(parts));
}
