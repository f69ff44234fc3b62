/*
 * Drives one runtime thread through start, run, stop and join. start checks the state record,
 * applies the context's priority and starts the runtime thread. run, on that thread, takes out the
 * work and context under the lock, calls begin, the work and end, then requests its own stop. stop
 * drops any pending work and requests a stop. join waits on the runtime thread outside the lock
 * and counts a not-running answer as success.
 */
#include "comm/thread/QvThreadWrapper.h"

#include "comm/logging/Log.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/SingularGuard.h"
#include "comm/thread/ThreadPriority.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace comm::thread {

namespace {

const QvChar* threadName(const std::shared_ptr<IThreadContext>& context, const QvString& fallbackName)
{
    // The runtime thread is named here, at construction, before any start.
    return context ? context->name().getText() : fallbackName.getText();
}

} // namespace

QvThreadWrapper::QvThreadWrapper(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                                 const QvString& fallbackName)
    : QvThread(threadName(context, fallbackName), kComMultithreaded),
      _lock(std::make_shared<Lockable<QvMutex>>(u"QvThreadWrapper::Lock")),
      _tag(u"QvThreadWrapper::"),
      _work(std::move(work)),
      _context(std::move(context))
{
}

int32 QvThreadWrapper::start()
{
    ScopedSingularGuard guard(_lock);
    int32 code = _state.start();
    // A repeated start answers the state's refusal without touching the runtime thread.
    if (code > 2000)
        return code;
    QvResult result(2000);
    // Without a valid runtime thread nothing is started, and the result is set to a precondition
    // failure.
    if (QvThread::isValid().getCode() != QvStatus::eYes) {
        result = QvResult(QvError::ePreconditionFailed);
    } else {
        // The priority is set before the runtime start, so the thread begins with the context's
        // priority. If setting it fails, the start is skipped.
        if (_context)
            result = setPriority(runtimeThreadPriority(_context->priority()));
        if (result.succeeded())
            result = QvThread::start();
    }
    if (result.failed()) {
        logging::logResult(result, 3, _tag, u"start: failed to start thread");
        // On any failure the state is left stopped and the runtime thread is asked to stop.
        _state.stop();
        requestStop();
    }
    return result.succeeded() ? 2000 : result.getCode();
}

int32 QvThreadWrapper::stop()
{
    ScopedSingularGuard guard(_lock);
    _state.stop();
    // Dropping work and context here means a thread that has not yet reached run finds nothing to
    // do. Once run has taken them, these resets change nothing.
    _work.reset();
    _context.reset();
    const QvResult result = requestStop();
    if (result.failed())
        logging::logResult(result, 2, _tag, u"stop: failed to stop thread cleanly");
    return result.succeeded() ? 2000 : result.getCode();
}

int32 QvThreadWrapper::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    // An invalid runtime thread is answered 2000 without waiting.
    if (QvThread::isValid().getCode() != QvStatus::eYes)
        return 2000;
    // The lock is released for the wait because run and stop also take it, and holding it would
    // block them while joining.
    guard.unlock();
    const uint32 ms = timeoutMs < 0 ? QvSync::kInfinite : static_cast<uint32>(timeoutMs);
    QvResult result = QvThread::join(ms, true, true);
    // A thread that already ended reports not running, which counts as a clean join.
    if (result.getCode() == QvThreadError::eNotRunning)
        result = QvResult(2000);
    // A zero timeout is a poll, so its expiry is not logged.
    if (result.failed() && !(result.getCode() == QvError::eTimeout && timeoutMs == 0))
        logging::logResult(result, 2, _tag, u"joined: failed to join thread cleanly with %u timeout", ms);
    return result.succeeded() ? 2000 : result.getCode();
}

bool QvThreadWrapper::isRunning()
{
    ScopedSingularGuard guard(_lock);
    // Because run requests its own stop at its end, this turns false once the work returns.
    return _state.state() == StartableState::kRunning && !isStopRequested();
}

bool QvThreadWrapper::isFinished()
{
    ScopedSingularGuard guard(_lock);
    if (_state.checkStarted() > 2000)
        return false;
    // Requires both a stop request and a runtime thread that is no longer running.
    return isStopRequested() && QvThread::isRunning().getCode() != QvStatus::eYes;
}

QvResult QvThreadWrapper::run()
{
    std::shared_ptr<IRunnable> work;
    std::shared_ptr<IThreadContext> context;
    {
        ScopedSingularGuard guard(_lock);
        // Moved out under the lock so that stop cannot reset them while they are in use.
        // Afterwards the wrapper itself keeps no reference to them.
        work = std::move(_work);
        context = std::move(_context);
        _work.reset();
        _context.reset();
    }
    if (context)
        QvDebug::setThreadLogName(context->name().getText());

    // A failing begin skips the work, but end still runs. For example, if begin answers 2005, the
    // work is skipped, end's code is ignored and 2005 is returned.
    int32 code = 2000;
    if (context)
        code = context->begin();
    if (code <= 2000 && work)
        work->run();
    if (context) {
        const int32 ended = context->end();
        // end's code is kept only when begin succeeded, so the earlier failure wins.
        if (code <= 2000)
            code = ended;
    }
    if (code > 2000)
        logging::logResult(code, 2, _tag, u"run: thread run ended uncleanly");
    // Requesting its own stop is what turns isRunning false and lets isFinished turn true after
    // the body ends.
    requestStop();
    return QvResult(code > 2000 ? code : 2000);
}

} // namespace comm::thread
