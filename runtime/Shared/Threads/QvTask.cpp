/*
 * Runs a task body on the executing thread and stores its result under _resultLock before setting
 * the completion event, so a waiter woken by the event reads the final result. Executors that drop
 * a task unrun take the _completeCanceled path, which stores eCanceled and signals the same way.
 */
#include "runtime/Shared/Threads/QvTask.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvThread.h"

namespace {

// An empty text ends the log name: the thread then shows its number.
void setThreadLogName(const QvString& name)
{
    if (name.isEmpty() == QvStatus::eYes) {
        QvDebug::endThreadLogName();
    } else {
        QvDebug::setThreadLogName(name.getText());
    }
}

} // namespace

QvTask::QvTask(const QvChar* name, int32 id)
    : _id(id), _completion(name, 1), _result(QvError::eIncomplete)
{
}

QvTask::~QvTask() = default;

int32 QvTask::handleFailure(const QvResult& result)
{
    result.logWarning();
    return kGoOn;
}

QvResult QvTask::execute(QvThread& thread, int32& disposition)
{
    disposition = kGoOn;
    const QvString threadName = thread.getName();
    const QvString taskName = getName();
    QvString logName;
    // Example: thread "Worker" running task "Load" with id 7 logs as Worker(Load)(7), cut to 128
    // characters.
    logName.formatLimited(kMaximumLogNameLength, u"%s(%s)(%d)", threadName.getText(), taskName.getText(), _id);
    setThreadLogName(logName);

    QvResult result(QvError::eIncomplete);
    run(result, thread);
    {
        std::lock_guard guard(_resultLock);
        _result = result;
    }
    if (result.getCode() != QvError::eNoError) disposition = handleFailure(result);

    // The thread's own name is restored as log name before signalling, so work the thread does
    // after this task logs under it.
    setThreadLogName(threadName);
    // A failed set is only logged: the result is still answered, but waiters on the event may then
    // time out.
    const QvResult signalled = _completion.set();
    if (signalled.failed()) signalled.logError();
    return result;
}

QvResult QvTask::waitForCompletion(uint32 ms)
{
    return _completion.wait(ms);
}

QvResult QvTask::getResult() const
{
    std::lock_guard guard(_resultLock);
    return _result;
}

void QvTask::_complete(const QvResult& result)
{
    {
        std::lock_guard guard(_resultLock);
        _result = result;
    }
    const QvResult signalled = _completion.set();
    if (signalled.failed()) signalled.logError();
}

void QvTask::_completeCanceled()
{
    _complete(QvResult::errorReturned(QvThreadError::eCanceled, QV_LOCATION));
}
