#include "wizard/app/model/WizardTestEngine.h"

namespace {

// Until the test runner is in place no run can start: every progress page
// takes its path for a run that failed to start.
class NoRunnerEngine final : public IWizardTestEngine
{
public:
    std::shared_ptr<IWizardTestRunner> createRunner(const WizardRunnerSetup&) override { return nullptr; }
    void releaseBuilder() override {}
};

}  // namespace

std::shared_ptr<IWizardTestEngine> makeWizardTestEngine(std::shared_ptr<CKVLWizardProductAgent>)
{
    return std::make_shared<NoRunnerEngine>();
}
