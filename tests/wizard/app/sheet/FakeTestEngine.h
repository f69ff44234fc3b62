#pragma once
// A test engine whose runners play a script instead of running tests: each
// posts the chosen total and done counts, may ask the credentials prompt,
// may wait until the test lets it go on, and ends with the chosen result and
// verified specs. storeSpec is recorded. A runner runs once and posts nothing
// after stopRun has returned, as the real one.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wizard/app/model/IWizardTestRunner.h"

namespace wizardsheet {

struct RunScript
{
    int32 total = 3;
    std::vector<int32> done{1, 2, 3};
    // Asks the prompt before the end: scheme, prompt text; the answer is recorded.
    bool prompt = false;
    QvString promptScheme = u"Basic";
    QvString promptText = u"Proxy 127.0.51.1:3128";
    // Waits until the engine's proceed() or a stop: before the first post, or
    // before the end.
    enum class Hold { None, AtStart, BeforeEnd } hold = Hold::None;
    bool succeeded = true;
    std::vector<std::shared_ptr<WizConnectionSpecView>> verified;
};

struct PromptAnswer
{
    int32 code = 0;
    std::u16string domain, user, password;
};

class FakeTestEngine;

class FakeRunner final : public IWizardTestRunner
{
public:
    FakeRunner(FakeTestEngine& engine, WizardRunnerSetup setup, RunScript script);
    ~FakeRunner() override;

    RunnerMode getMode() const override { return _setup.mode; }
    bool hasReportStep() const override { return _setup.reportStep; }
    std::shared_ptr<WizConnectionSpecView> getSpecToValidate() const override { return _setup.specToValidate; }
    QvContainer& getConfig() override { return _config; }
    QvResult startRun() override;
    bool hasBeenStarted() const override { return _started; }
    void stopRun() override;
    QvResult getVerifiedSpecs(std::vector<std::shared_ptr<WizConnectionSpecView>>& specs) override;
    QvResult storeSpec(const WizConnectionSpecView& spec, int32 flag) override;

    const WizardRunnerSetup& setup() const { return _setup; }
    // The configuration as it was when the run started.
    QvContainer configAtStart;

private:
    void _run();
    // False when stopped meanwhile.
    bool _holdHere();
    bool _post(void (ITestProgressListener::*post)(int32), int32 value);

    FakeTestEngine& _engine;
    const WizardRunnerSetup _setup;
    const RunScript _script;
    QvContainer _config;
    bool _started = false;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _stopped = false;   // guarded by _mutex
    bool _ended = false;     // guarded by _mutex
};

class FakeTestEngine final : public IWizardTestEngine
{
public:
    // The script of each mode (a default script otherwise).
    std::map<RunnerMode, RunScript> scripts;

    std::shared_ptr<IWizardTestRunner> createRunner(const WizardRunnerSetup& setup) override;
    void releaseBuilder() override;

    // Lets held runs go on to their end.
    void proceed();
    // Lets one held run (the next one to hold, if none holds now) go on.
    void proceedOnce();
    // Blocks until a run holds (up to 10 s), and counts it off.
    bool waitUntilHeld();

    std::vector<std::shared_ptr<FakeRunner>> runners();
    std::vector<std::pair<const WizConnectionSpecView*, int32>> stored();
    std::vector<PromptAnswer> promptAnswers();
    int released();
    int started();

private:
    friend class FakeRunner;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _proceed = false;                                    // guarded by _mutex
    int _permits = 0;                                         // guarded by _mutex: proceedOnce calls not used yet
    int _held = 0;                                            // guarded by _mutex
    int _released = 0;                                        // guarded by _mutex
    int _started = 0;                                         // guarded by _mutex
    std::vector<std::shared_ptr<FakeRunner>> _runners;        // guarded by _mutex
    std::vector<std::pair<const WizConnectionSpecView*, int32>> _stored;  // guarded by _mutex
    std::vector<PromptAnswer> _answers;                       // guarded by _mutex
};

}  // namespace wizardsheet
