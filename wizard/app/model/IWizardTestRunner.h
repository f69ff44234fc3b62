#pragma once
// What the wizard model and the progress pages need of a test runner and of
// the test engine that makes runners. A runner runs one test sequence on a
// thread of its own, once, and reports its progress to a progress listener;
// the engine behind these interfaces is the wizard test library's sequence
// builder (or a fake of it in tests).

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/app/ITestProgressListener.h"

class IWizCredentialUI;
class WizConnectionSpecView;

// The four kinds of run, by their mode number.
enum class RunnerMode : int32 { Standard = 0, Advanced = 1, Validation = 2, ReportOnly = 3 };

class IWizardTestRunner
{
public:
    virtual ~IWizardTestRunner() = default;

    virtual RunnerMode getMode() const = 0;
    virtual bool hasReportStep() const = 0;
    // The connection method a validation run checks; null for the other modes.
    virtual std::shared_ptr<WizConnectionSpecView> getSpecToValidate() const = 0;
    // The configuration the run is built from; the settings pages edit it in
    // place (UI thread, before the run starts).
    virtual QvContainer& getConfig() = 0;

    // Starts the run's thread: eNoError, or the failure to start (a runner
    // runs once: a second start fails).
    virtual QvResult startRun() = 0;
    // True once startRun was called, whatever it answered.
    virtual bool hasBeenStarted() const = 0;
    // Asks the run to stop and joins its thread without a time limit. After it
    // returns, the run reports nothing more. Nothing when it never started.
    virtual void stopRun() = 0;

    // The connection specs the run verified (empty before its end).
    virtual QvResult getVerifiedSpecs(std::vector<std::shared_ptr<WizConnectionSpecView>>& specs) = 0;
    // Stores a spec where the meeting client reads it; eNotReady (2031) while
    // the runner has no sequence.
    virtual QvResult storeSpec(const WizConnectionSpecView& spec, int32 flag) = 0;
};

// What a new runner is made with.
struct WizardRunnerSetup
{
    RunnerMode mode = RunnerMode::Standard;
    bool reportStep = true;
    std::shared_ptr<WizConnectionSpecView> specToValidate;
    std::shared_ptr<IWizCredentialUI> credentialUI;
    std::weak_ptr<ITestProgressListener> progressListener;
    QvString reportFolder;
};

class IWizardTestEngine
{
public:
    virtual ~IWizardTestEngine() = default;
    // A new, prepared runner (its configuration is the builder's empty one for
    // modes 0 to 2). A failed preparation shows as a run that finishes false.
    virtual std::shared_ptr<IWizardTestRunner> createRunner(const WizardRunnerSetup& setup) = 0;
    // Lets go of the process-wide sequence builder, which tears the test
    // library down; called when the wizard's window goes.
    virtual void releaseBuilder() = 0;
};
