/*
 * Runs one wizard test on its own thread and reports progress to a weakly held listener. prepare
 * fetches or creates the process-wide test-sequence builder that all runners share, points it at
 * the report folder and, unless only the report is wanted, takes a config. run then builds the
 * sequence for _mode, starts it with this runner as its listener and waits until either the stop
 * event or the done event (set by handleFinished) fires. _lock guards the sequence and the
 * verified specs; _progressLock guards the step counters and _stopped, and every post to the
 * listener happens under it.
 */
#include "wizard/app/CWizardTestRunner.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvFunctionTrace.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/ITestProgressListener.h"
#include "wizard/lib/Scenario/IConnectionSpecCollection.h"
#include "wizard/lib/Scenario/ITestSequence.h"
#include "wizard/lib/Scenario/ITestSequenceBuilder.h"

namespace {

// The context added by withContext and the source of the runner's own log lines.
constexpr const QvChar* kSource = u"WizardTestRunner";
// The key of the collectors a sequence registers.
constexpr int32 kCollectorKey = 1;

// A function-local static: one lock for the whole process, made on first use.
std::mutex& sharedBuilderLock()
{
    static std::mutex lock;
    return lock;
}

// The one builder shared by every runner in the process; empty until ensureBuilder creates it and
// again after releaseBuilder.
std::shared_ptr<ITestSequenceBuilder>& sharedBuilder()
{
    static std::shared_ptr<ITestSequenceBuilder> builder;
    return builder;
}

// Returns a copy taken under the lock, so the caller keeps the builder alive even if
// releaseBuilder drops the shared one meanwhile.
std::shared_ptr<ITestSequenceBuilder> currentBuilder()
{
    std::lock_guard guard(sharedBuilderLock());
    return sharedBuilder();
}

// Callers pass QV_LOCATION for the file, line and function arguments.
QvResult withContext(const QvResult& failure, const char* file, int32 line, const char* function)
{
    return QvResult::propagate(failure, kSource, file, line, function);
}

} // namespace

std::shared_ptr<CWizardTestRunner> CWizardTestRunner::create(std::shared_ptr<CKVLWizardProductAgent> productAgent,
                                                             std::shared_ptr<IWizCredentialUI> credentialUI,
                                                             std::weak_ptr<ITestProgressListener> progress,
                                                             const QvString& reportFolder)
{
    // The runner is owned by a shared_ptr from the start because run hands weak_from_this() to the
    // sequence, and that would be empty otherwise.
    return std::shared_ptr<CWizardTestRunner>(
        new CWizardTestRunner(std::move(productAgent), std::move(credentialUI), std::move(progress), reportFolder));
}

CWizardTestRunner::CWizardTestRunner(std::shared_ptr<CKVLWizardProductAgent> productAgent,
                                     std::shared_ptr<IWizCredentialUI> credentialUI,
                                     std::weak_ptr<ITestProgressListener> progress, const QvString& reportFolder)
    : QvThread(kComMultithreaded),
      _productAgent(std::move(productAgent)),
      _credentialUI(std::move(credentialUI)),
      _progress(std::move(progress)),
      _reportFolder(reportFolder)
{
}

CWizardTestRunner::~CWizardTestRunner()
{
    // The body uses the members: it must have ended before they go.
    requestStop();
    // requestStop has already set _stopEvent, so a body waiting in _awaitEnd wakes, cancels its
    // sequence and returns, and join can then end.
    join(kInfinite, true, true);
}

QvResult CWizardTestRunner::prepare()
{
    std::shared_ptr<ITestSequenceBuilder> builder;
    if (const QvResult ensured = ensureBuilder(*_productAgent, builder); ensured.failed())
        return withContext(ensured, QV_LOCATION);
    builder->setReportFolder(_reportFolder);
    // A report-only run never builds a sequence, so it gets no config; _mode must hold the
    // intended mode before prepare is called.
    if (_mode != kModeReportOnly) _config = builder->createConfig();
    // run refuses to start unless this flag is set, even when another runner has already created
    // the builder.
    _prepared = true;
    return QvResult(QvError::eNoError);
}

QvResult CWizardTestRunner::getVerifiedSpecs(SpecList& specs)
{
    std::lock_guard guard(_lock);
    // Returns a copy. It stays empty until a run ends through the done event and stores what its
    // sequence verified.
    specs = _verified;
    return QvResult(QvError::eNoError);
}

QvResult CWizardTestRunner::storeSpec(const sockets::jinet::ConnectionSpec& spec, int32 flag)
{
    std::shared_ptr<ITestSequence> sequence;
    {
        std::lock_guard guard(_lock);
        // The sequence is copied under the lock and called outside it, so storeSpec runs without
        // holding _lock.
        sequence = _sequence;
    }
    if (!sequence) return QvResult::makeError(QvError::eNotReady, u"No test sequence was built", QV_LOCATION);
    return sequence->storeSpec(spec, flag);
}

QvResult CWizardTestRunner::requestStop()
{
    {
        std::lock_guard guard(_progressLock);
        // Set under _progressLock, so a post that is already running finishes while any later post
        // sees the flag and is dropped.
        _stopped = true;
    }
    _stopEvent.set();
    return QvThread::requestStop();
}

void CWizardTestRunner::addSteps(int32 steps)
{
    std::lock_guard guard(_progressLock);
    if (_stopped) return;   // a cancelled run posts nothing more
    _doneSteps += steps;
    // This is a running total: calls with 3 and then 2 steps post 3 and then 5.
    _post(&ITestProgressListener::setDone, _doneSteps);
}

void CWizardTestRunner::handleFinished()
{
    const QvFunctionTrace trace(u"%s", u"CWizardTestRunner::handleFinished()");
    {
        std::lock_guard guard(_progressLock);
        if (_stopped) return;   // nothing of a cancelled run is reported
        // This is the report step that run counted into _totalSteps. It runs with _progressLock
        // held, so a stop cannot slip in between writing the report and posting progress.
        if (_reportStep) {
            const std::shared_ptr<ITestSequenceBuilder> builder = currentBuilder();
            // If no shared builder is left, the step fails with ePreconditionFailed; the failure
            // is logged and progress still advances.
            const QvResult written = builder ? builder->writeReport() : QvResult(QvError::ePreconditionFailed);
            if (written.failed()) written.logError(u"The report of the run could not be written");
            ++_doneSteps;
            _post(&ITestProgressListener::setDone, _doneSteps);
        }
    }
    // Reached only for a run that was not cancelled; it wakes _awaitEnd so it can collect the
    // verified specs.
    _doneEvent.set();
}

QvResult CWizardTestRunner::ensureBuilder(CKVLWizardProductAgent& productAgent,
                                          std::shared_ptr<ITestSequenceBuilder>& builder)
{
    std::lock_guard guard(sharedBuilderLock());
    // Only the first caller creates the builder, and every later runner gets the same one. With
    // the agent shown, a failed creation leaves the slot empty, so the next call tries again.
    if (!sharedBuilder()) {
        if (const QvResult created = productAgent.createTestSequenceBuilder(sharedBuilder()); created.failed())
            return QvResult::errorReturned(created, QV_LOCATION);
    }
    builder = sharedBuilder();
    return QvResult(QvError::eNoError);
}

void CWizardTestRunner::releaseBuilder()
{
    std::shared_ptr<ITestSequenceBuilder> released;
    {
        std::lock_guard guard(sharedBuilderLock());
        // Moving the builder out under the lock empties the shared slot at once, so the next
        // ensureBuilder creates a fresh one. The reset below destroys the builder only if no
        // runner still holds a copy.
        released = std::move(sharedBuilder());
    }
    // Its destructor tears the library instance down and waits: outside the lock.
    released.reset();
}

QvResult CWizardTestRunner::run()
{
    // Without prepare the builder is not fetched at all; it is also null if releaseBuilder ran
    // after prepare.
    const std::shared_ptr<ITestSequenceBuilder> builder = _prepared ? currentBuilder() : nullptr;
    if (!builder) {
        std::lock_guard guard(_progressLock);
        _postFinished(false);
        return QvResult::makeError(QvError::ePreconditionFailed, u"The runner has no test-sequence builder",
                                   QV_LOCATION);
    }
    // A report-only run skips building and waiting: it writes the report on this thread and counts
    // it as one step.
    if (_mode == kModeReportOnly) return _runReportOnly(*builder);

    std::shared_ptr<ITestSequence> sequence;
    const QvResult built = _build(*builder, sequence);
    if (built.failed()) {
        std::lock_guard guard(_progressLock);
        _postFinished(false);
        return withContext(built, QV_LOCATION);
    }
    sequence->setCredentialUI(_credentialUI);
    {
        std::lock_guard guard(_lock);
        _sequence = sequence;
    }
    {
        std::lock_guard guard(_progressLock);
        // The optional report step adds one: a sequence of 4 steps with _reportStep gives a total
        // of 5, and the last step is done in handleFinished.
        _totalSteps = sequence->getStepCount() + (_reportStep ? 1 : 0);
        _doneSteps = 0;
        _post(&ITestProgressListener::setTotal, _totalSteps);
    }
    // Reset before start, so a done event left over from an earlier run cannot end this wait
    // immediately.
    _doneEvent.reset();
    // The sequence gets only a weak reference, so it does not keep the runner alive.
    sequence->start(std::weak_ptr<ITestSequenceListener>(weak_from_this()));
    return _awaitEnd(*sequence);
}

QvResult CWizardTestRunner::_runReportOnly(ITestSequenceBuilder& builder)
{
    {
        std::lock_guard guard(_progressLock);
        _doneSteps = 0;
        _totalSteps = 1;
        _post(&ITestProgressListener::setTotal, _totalSteps);
    }
    const QvResult written = builder.writeReport();
    {
        std::lock_guard guard(_progressLock);
        _doneSteps = 1;
        _post(&ITestProgressListener::setDone, _doneSteps);
        // Posted under the same lock right after setDone, so the listener sees 1 of 1 before it
        // learns the outcome.
        _postFinished(written.succeeded());
    }
    return written.failed() ? withContext(written, QV_LOCATION) : QvResult(QvError::eNoError);
}

QvResult CWizardTestRunner::_build(ITestSequenceBuilder& builder, std::shared_ptr<ITestSequence>& sequence)
{
    QvResult built(QvError::eNoError);
    switch (_mode) {
    case kModeStandard:
        built = builder.buildStandardSequence(_config, sequence);
        break;
    case kModeAdvanced:
        built = builder.buildAdvancedSequence(_config, sequence);
        break;
    case kModeValidation:
        built = builder.buildValidationSequence(_config, _specToValidate, sequence);
        break;
    default:
        // run handles report-only before reaching here, so any other value is refused.
        return QvResult(QvError::eBadParameter, u"Unknown test mode %d", _mode);
    }
    // Any answer but eNoError is a failed start: eExists hands out a sequence
    // another runner still holds, which this one must not start.
    if (built.getCode() != QvError::eNoError) return built;
    // eNoError without a sequence counts as a failure too, so run can use the sequence without a
    // null check.
    if (!sequence) return QvResult::makeError(QvError::eNullPointer, u"The builder gave no sequence", QV_LOCATION);
    return built;
}

QvResult CWizardTestRunner::_awaitEnd(ITestSequence& sequence)
{
    QvSync* const objects[] = {&_stopEvent, &_doneEvent};
    uint32 index = 0;
    // Waits without limit until either event is set; index tells which one fired, 0 for stop and 1
    // for done.
    const QvResult waited = QvSync::waitForMany(objects, 2, kInfinite, false, false, &index);
    if (waited.succeeded() && index == 1) {
        SpecList verified = _readVerified(sequence);
        // A run counts as successful only when at least one spec was verified.
        const bool succeeded = !verified.empty();
        {
            std::lock_guard guard(_lock);
            _verified = std::move(verified);
        }
        std::lock_guard guard(_progressLock);
        _postFinished(succeeded);
        return QvResult(QvError::eNoError);
    }
    {
        std::lock_guard guard(_progressLock);
        // After a stop, _stopped is already set, so no finished post would go out; only a failed
        // wait reports failure, and it does so before the flag is set here.
        if (waited.failed()) _postFinished(false);
        _stopped = true;   // what the cancelled sequence still delivers is dropped
    }
    // cancel is called after _progressLock is released, so any callback it triggers into addSteps
    // or handleFinished can take that lock.
    sequence.cancel();
    return waited.failed() ? QvResult::errorReturned(waited, QV_LOCATION) : QvResult(QvError::eNoError);
}

CWizardTestRunner::SpecList CWizardTestRunner::_readVerified(ITestSequence& sequence)
{
    ITestSequence::Collection collection;
    const QvResult found = sequence.getVerified(kCollectorKey, collection);
    // A failed lookup and a missing collection both give an empty list, which _awaitEnd reports as
    // a failed run.
    if (found.failed() || !collection) {
        QvDebug::logMessage(3, nullptr, kSource, u"%s", u"The sequence has no verified specs");
        return {};
    }
    return collection->copySpecs();
}

void CWizardTestRunner::_post(void (ITestProgressListener::*post)(int32), int32 steps)
{
    // Every caller holds _progressLock, so this check agrees with requestStop; a listener that is
    // already gone is skipped.
    if (_stopped) return;
    if (const std::shared_ptr<ITestProgressListener> listener = _progress.lock()) (listener.get()->*post)(steps);
}

void CWizardTestRunner::_postFinished(bool succeeded)
{
    // The same rule as _post: nothing is posted after a stop or to a listener that is gone.
    if (_stopped) return;
    if (const std::shared_ptr<ITestProgressListener> listener = _progress.lock()) listener->setFinished(succeeded);
}
