#pragma once
// Runs one test sequence for the user interface on a thread of its own and
// tells its progress listener the total of steps, the steps done and the end.
//
// Modes: 0 standard detection (with the report step), 1 advanced detection, 2
// validation of one connection spec, 3 the report only. The model sets the mode,
// the report step and the connection method to validate, then prepares the runner, edits its
// configuration, and starts it once (QvThread::start); a page stops it with
// requestStop and a join.
//
// Once requestStop has returned nothing more reaches the listener: the steps
// and the end that a cancelled sequence still delivers are dropped, and no
// report of a cancelled run is written.
//
// All runners share one test-sequence builder, made by the product agent for
// the first runner prepared and kept until releaseBuilder. A runner holds it
// only while it uses it, so the builder, which tears the library down, never
// goes with a runner that a library thread let go last.

#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "wizard/lib/Scenario/ITestSequenceListener.h"

class CKVLWizardProductAgent;
class ITestProgressListener;
class ITestSequence;
class ITestSequenceBuilder;
class IWizCredentialUI;
class WizConnectionSpecView;

namespace sockets::jinet {
struct ConnectionSpec;
}

class CWizardTestRunner final : public QvThread,
                                public ITestSequenceListener,
                                public std::enable_shared_from_this<CWizardTestRunner>
{
public:
    static constexpr int32 kModeStandard = 0;
    static constexpr int32 kModeAdvanced = 1;
    static constexpr int32 kModeValidation = 2;
    static constexpr int32 kModeReportOnly = 3;

    using SpecList = std::vector<std::shared_ptr<WizConnectionSpecView>>;

    // The runner hands itself to its sequence as listener: it lives in a shared pointer.
    static std::shared_ptr<CWizardTestRunner> create(std::shared_ptr<CKVLWizardProductAgent> productAgent,
                                                     std::shared_ptr<IWizCredentialUI> credentialUI,
                                                     std::weak_ptr<ITestProgressListener> progress,
                                                     const QvString& reportFolder);
    // Stops a run still going and waits for the thread.
    ~CWizardTestRunner() override;

    // Set before prepare and start. The report step starts on.
    void setMode(int32 mode) { _mode = mode; }
    int32 getMode() const { return _mode; }
    void setReportStep(bool reportStep) { _reportStep = reportStep; }
    bool hasReportStep() const { return _reportStep; }
    void setSpecToValidate(std::shared_ptr<WizConnectionSpecView> spec) { _specToValidate = std::move(spec); }

    // Makes sure the shared builder exists, gives it the report folder and, for
    // modes 0 to 2, takes a new empty configuration from it. The builder's
    // failure with the context "WizardTestRunner"; the run then only reports
    // its failed end.
    QvResult prepare();
    // The configuration the run is built from; the pages edit it before the start.
    QvContainer& getConfig() { return _config; }
    // The specs the finished sequence verified.
    QvResult getVerifiedSpecs(SpecList& specs);
    // Stores a spec through the sequence: eNotReady (2031) before a sequence was built.
    QvResult storeSpec(const sockets::jinet::ConnectionSpec& spec, int32 flag);

    // Also ends the wait of a running sequence, which is then cancelled.
    QvResult requestStop() override;

    // --- ITestSequenceListener, called on the library's and the semaphore's threads.
    void addSteps(int32 steps) override;
    // Writes the report when the run has a report step, then ends the wait.
    void handleFinished() override;

    // The shared builder: made through the product agent when there is none.
    static QvResult ensureBuilder(CKVLWizardProductAgent& productAgent, std::shared_ptr<ITestSequenceBuilder>& builder);
    // Lets the shared builder go (the wizard window does so when it closes).
    static void releaseBuilder();

protected:
    QvResult run() override;

private:
    CWizardTestRunner(std::shared_ptr<CKVLWizardProductAgent> productAgent,
                      std::shared_ptr<IWizCredentialUI> credentialUI, std::weak_ptr<ITestProgressListener> progress,
                      const QvString& reportFolder);

    QvResult _runReportOnly(ITestSequenceBuilder& builder);
    QvResult _build(ITestSequenceBuilder& builder, std::shared_ptr<ITestSequence>& sequence);
    // Waits for the end of the started sequence or a stop request.
    QvResult _awaitEnd(ITestSequence& sequence);
    SpecList _readVerified(ITestSequence& sequence);
    // Under _progressLock; nothing once the run was stopped.
    void _post(void (ITestProgressListener::*post)(int32), int32 steps);
    void _postFinished(bool succeeded);

    const std::shared_ptr<CKVLWizardProductAgent> _productAgent;
    const std::shared_ptr<IWizCredentialUI> _credentialUI;
    const std::weak_ptr<ITestProgressListener> _progress;
    const QvString _reportFolder;
    int32 _mode = kModeStandard;
    bool _reportStep = true;
    std::shared_ptr<WizConnectionSpecView> _specToValidate;
    QvContainer _config;
    QvEvent _doneEvent{u"WizardTestsDone", 1};
    QvEvent _stopEvent{u"WizardTestsStop", 1};

    // Set on the UI thread before the start.
    bool _prepared = false;
    std::mutex _lock;
    std::shared_ptr<ITestSequence> _sequence;         // guarded by _lock
    SpecList _verified;                               // guarded by _lock

    // Every post to the listener happens under it, so that none follows a stop.
    std::mutex _progressLock;
    bool _stopped = false;   // guarded by _progressLock
    int32 _totalSteps = 0;   // guarded by _progressLock
    int32 _doneSteps = 0;    // guarded by _progressLock
};
