/*
 * Makes runners of the wizard test library and hides each one behind IWizardTestRunner. The engine
 * creates a CWizardTestRunner with the setup's product agent, credential prompt, listener and
 * report folder. It then sets the mode, report step and spec, prepares the runner and wraps it in
 * TestRunner. The wrapper keeps the mode and spec it was made with and records whether startRun
 * was called; every other call goes to the wrapped runner.
 */
#include "wizard/app/model/WizardTestEngine.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "wizard/app/CWizardTestRunner.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"

namespace {

// The model's view of one CWizardTestRunner.
class TestRunner final : public IWizardTestRunner
{
public:
    TestRunner(std::shared_ptr<CWizardTestRunner> runner, RunnerMode mode,
               std::shared_ptr<WizConnectionSpecView> spec)
        : _runner(std::move(runner)), _mode(mode), _spec(std::move(spec))
    {
    }

    RunnerMode getMode() const override { return _mode; }
    bool hasReportStep() const override { return _runner->hasReportStep(); }
    std::shared_ptr<WizConnectionSpecView> getSpecToValidate() const override { return _spec; }
    QvContainer& getConfig() override { return _runner->getConfig(); }

    QvResult startRun() override
    {
        // Set before starting, so a start that fails still counts as started and freshRunner
        // replaces this runner.
        _started = true;
        return _runner->start();
    }
    bool hasBeenStarted() const override { return _started; }
    void stopRun() override
    {
        // A runner that never started has no thread to stop or join.
        if (!_started) return;
        _runner->requestStop();
        // Waits with no time limit for the thread that the stop request ends.
        _runner->join(QvSync::kInfinite, false, true);
    }

    QvResult getVerifiedSpecs(std::vector<std::shared_ptr<WizConnectionSpecView>>& specs) override
    {
        return _runner->getVerifiedSpecs(specs);
    }
    QvResult storeSpec(const WizConnectionSpecView& spec, int32 flag) override
    {
        // The library stores the raw spec that the view wraps.
        return _runner->storeSpec(spec.getSpec(), flag);
    }

private:
    const std::shared_ptr<CWizardTestRunner> _runner;
    const RunnerMode _mode;
    const std::shared_ptr<WizConnectionSpecView> _spec;
    bool _started = false;
};

class TestEngine final : public IWizardTestEngine
{
public:
    explicit TestEngine(std::shared_ptr<CKVLWizardProductAgent> productAgent)
        : _productAgent(std::move(productAgent))
    {
    }

    std::shared_ptr<IWizardTestRunner> createRunner(const WizardRunnerSetup& setup) override
    {
        auto runner = CWizardTestRunner::create(_productAgent, setup.credentialUI, setup.progressListener,
                                                setup.reportFolder);
        // The RunnerMode values are the library's mode numbers 0 to 3, so the cast keeps them as
        // they are.
        runner->setMode(static_cast<int32>(setup.mode));
        runner->setReportStep(setup.reportStep);
        runner->setSpecToValidate(setup.specToValidate);
        // A failed preparation shows as a run that finishes without success.
        if (const QvResult prepared = runner->prepare(); prepared.failed())
            prepared.logWarning(u"The test runner was not prepared");
        return std::make_shared<TestRunner>(std::move(runner), setup.mode, setup.specToValidate);
    }

    void releaseBuilder() override { CWizardTestRunner::releaseBuilder(); }

private:
    const std::shared_ptr<CKVLWizardProductAgent> _productAgent;
};

}  // namespace

std::shared_ptr<IWizardTestEngine> makeWizardTestEngine(std::shared_ptr<CKVLWizardProductAgent> productAgent)
{
    return std::make_shared<TestEngine>(std::move(productAgent));
}
