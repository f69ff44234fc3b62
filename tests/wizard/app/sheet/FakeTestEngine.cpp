/*
 * Implements the scripted runners and the engine that creates them. Each FakeRunner plays its
 * RunScript on its own thread: an optional hold, the total and done posts, an optional credentials
 * prompt, an optional hold again, then setFinished. Every post checks _stopped under the runner's
 * mutex, so nothing is posted once stopRun has set it. The engine's mutex and condition variable
 * are shared by all runners and guard the hold counters and the recorded stores and answers.
 * proceed, proceedOnce and stopRun wake any run that is held.
 */
#include "tests/wizard/app/sheet/FakeTestEngine.h"

#include "sockets/JInet/Auth/JUserCredentials.h"
#include "tests/support/WideText.h"
#include "wizard/lib/Impl/IWizCredentialUI.h"

namespace wizardsheet {

FakeRunner::FakeRunner(FakeTestEngine& engine, WizardRunnerSetup setup, RunScript script)
    : _engine(engine), _setup(std::move(setup)), _script(std::move(script))
{
}

FakeRunner::~FakeRunner()
{
    stopRun();
}

QvResult FakeRunner::startRun()
{
    // A second start is refused, so each runner runs only once.
    if (_started) return QvResult(QvError::eNotInitialized);
    _started = true;
    // The configuration is copied before the thread starts, so later edits do not change it.
    configAtStart = _config;
    {
        std::lock_guard guard(_engine._mutex);
        ++_engine._started;
    }
    // The thread captures this; the destructor calls stopRun, which joins the thread before the
    // runner's members go away.
    _thread = std::thread([this] { _run(); });
    return QvResult(QvError::eNoError);
}

void FakeRunner::stopRun()
{
    {
        std::lock_guard guard(_mutex);
        // The stop flag is set first, then the engine's waiters are woken under the engine mutex,
        // so a run waiting in _holdHere sees _stopped when it checks its condition again.
        _stopped = true;
    }
    {
        std::lock_guard guard(_engine._mutex);
        _engine._changed.notify_all();
    }
    if (_thread.joinable()) _thread.join();
}

bool FakeRunner::_post(void (ITestProgressListener::*post)(int32), int32 value)
{
    std::lock_guard guard(_mutex);
    if (_stopped) return false;
    // The listener is held weakly and skipped once it is gone; posting under the runner's mutex
    // means no post can start after stopRun has set _stopped.
    if (const auto listener = _setup.progressListener.lock()) (listener.get()->*post)(value);
    return true;
}

bool FakeRunner::_holdHere()
{
    std::unique_lock lock(_engine._mutex);
    ++_engine._held;
    _engine._changed.notify_all();
    // The lock order is the engine mutex, then the runner's, which stopRun never holds at the same
    // time.
    _engine._changed.wait(lock, [this] {
        std::lock_guard guard(_mutex);
        return _engine._proceed || _engine._permits > 0 || _stopped;
    });
    std::lock_guard guard(_mutex);
    // A permit is used only when the run goes on because of it; for example, after two proceedOnce
    // calls two holding runs each take one and _permits falls back to 0.
    if (!_stopped && !_engine._proceed) --_engine._permits;
    return !_stopped;
}

void FakeRunner::_run()
{
    if (_script.hold == RunScript::Hold::AtStart && !_holdHere()) return;
    if (!_post(&ITestProgressListener::setTotal, _script.total)) return;
    for (const int32 done : _script.done)
        if (!_post(&ITestProgressListener::setDone, done)) return;
    if (_script.prompt && _setup.credentialUI) {
        sockets::jinet::JUserCredentials record;
        // The domain field is filled in beforehand, so the recorded answer shows whether the
        // prompt kept or replaced it.
        record.getFirst() = u"KEPT-DOMAIN";
        const QvResult answer = _setup.credentialUI->promptCredentials(_script.promptScheme, _script.promptText, record);
        std::lock_guard guard(_engine._mutex);
        _engine._answers.push_back(
            {answer.getCode(), qvtest::wide(record.getFirst()), qvtest::wide(record.getSecond()), qvtest::wide(record.getThird())});
        _engine._changed.notify_all();
    }
    if (_script.hold == RunScript::Hold::BeforeEnd && !_holdHere()) return;
    {
        std::lock_guard guard(_mutex);
        if (_stopped) return;
        _ended = true;
        // _ended is set under the same lock as the final post, so getVerifiedSpecs returns the
        // specs only once setFinished is under way.
        if (const auto listener = _setup.progressListener.lock()) listener->setFinished(_script.succeeded);
    }
}

QvResult FakeRunner::getVerifiedSpecs(std::vector<std::shared_ptr<WizConnectionSpecView>>& specs)
{
    std::lock_guard guard(_mutex);
    // Until the run has ended, the verified list is empty.
    specs = _ended ? _script.verified : std::vector<std::shared_ptr<WizConnectionSpecView>>{};
    return QvResult(QvError::eNoError);
}

QvResult FakeRunner::storeSpec(const WizConnectionSpecView& spec, int32 flag)
{
    // Only the spec's address is recorded, so each stored pointer is valid only while the caller's
    // spec lives.
    if (!_started) return QvResult(QvError::eNotReady);
    std::lock_guard guard(_engine._mutex);
    _engine._stored.emplace_back(&spec, flag);
    return QvResult(QvError::eNoError);
}

std::shared_ptr<IWizardTestRunner> FakeTestEngine::createRunner(const WizardRunnerSetup& setup)
{
    std::lock_guard guard(_mutex);
    const auto script = scripts.find(setup.mode);
    // A mode without a script gets a default RunScript, and the runner keeps its own copy of the
    // script.
    auto runner = std::make_shared<FakeRunner>(*this, setup, script == scripts.end() ? RunScript{} : script->second);
    _runners.push_back(runner);
    return runner;
}

void FakeTestEngine::releaseBuilder()
{
    std::lock_guard guard(_mutex);
    ++_released;
}

void FakeTestEngine::proceed()
{
    std::lock_guard guard(_mutex);
    _proceed = true;
    _changed.notify_all();
}

void FakeTestEngine::proceedOnce()
{
    std::lock_guard guard(_mutex);
    // The permit waits for the next run that holds if none holds now.
    ++_permits;
    _changed.notify_all();
}

bool FakeTestEngine::waitUntilHeld()
{
    std::unique_lock lock(_mutex);
    // Each success counts one hold off, so every held run is matched by exactly one successful
    // wait.
    if (!_changed.wait_for(lock, std::chrono::seconds(10), [this] { return _held > 0; })) return false;
    --_held;
    return true;
}

std::vector<std::shared_ptr<FakeRunner>> FakeTestEngine::runners()
{
    std::lock_guard guard(_mutex);
    // Returns a copy taken under the lock, so the caller can iterate while runners keep working.
    return _runners;
}

std::vector<std::pair<const WizConnectionSpecView*, int32>> FakeTestEngine::stored()
{
    std::lock_guard guard(_mutex);
    return _stored;
}

std::vector<PromptAnswer> FakeTestEngine::promptAnswers()
{
    std::lock_guard guard(_mutex);
    return _answers;
}

int FakeTestEngine::released()
{
    std::lock_guard guard(_mutex);
    return _released;
}

int FakeTestEngine::started()
{
    std::lock_guard guard(_mutex);
    return _started;
}

}  // namespace wizardsheet
