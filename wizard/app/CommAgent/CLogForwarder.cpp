/*
 * Filters each log record by level and queue length, puts it in a task and queues it on the
 * forwarder's one worker thread, which passes it with the process index to the logging service. A
 * critical record makes its caller wait for delivery, unless the caller is the worker. The level
 * switches are atomics, so setFlags and log need no lock between them. The destructor flushes,
 * stops and joins the worker, so queued records are handed on before it ends.
 */
#include "wizard/app/CommAgent/CLogForwarder.h"

#include "runtime/Shared/Debugging/QvFunctionTrace.h"
#include "runtime/Shared/Debugging/QvLogEntry.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvTask.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/ILoggingService.h"

namespace {

constexpr int32 kDebugLevel = 0;
constexpr int32 kStatisticsLevel = 5;
constexpr int32 kCriticalLevel = 6;
constexpr uint32 kFlushMs = 15000;
constexpr uint32 kJoinMs = 5000;
constexpr uint32 kTerminateMs = 1000;

// One accepted record on its way to the logging service, named by the thread
// that logged it.
class ForwardTask final : public QvTask
{
public:
    // The base QvTask is built before the members, so entry.thread is read for the task name
    // before entry is moved into _entry.
    ForwardTask(std::shared_ptr<ILoggingService> target, QvLogEntry entry, int32 processIndex)
        : QvTask(entry.thread.getText(), 0),
          _target(std::move(target)),
          _entry(std::move(entry)),
          _processIndex(processIndex)
    {
    }

    void run(QvResult& result, QvThread&) override
    {
        CLogForwarder::forward(*_target, _entry, _processIndex);
        // The task always reports success; nothing from the service's log call is looked at.
        result = QvResult(QvError::eNoError);
    }

private:
    const std::shared_ptr<ILoggingService> _target;
    const QvLogEntry _entry;
    const int32 _processIndex;
};

// "on" sets the switch, "off" clears it, anything else leaves it.
void applySwitch(CPluginApplication& application, const QvChar* name, std::atomic<bool>& value)
{
    value = application.getCommandLineSwitch(name, value);
}

} // namespace

CLogForwarder::CLogForwarder(std::shared_ptr<ILoggingService> target)
    : _target(std::move(target)), _worker(u"LogForwarder", QvThread::kComMultithreaded)
{
    // Without a plugin application the process index stays 0 and every switch stays off.
    if (CPluginApplication* application = CPluginApplication::getInstance()) {
        _processIndex = application->getProcessIndex();
        applySwitch(*application, u"StatDb", _statDb);
        applySwitch(*application, u"Debug", _debug);
        applySwitch(*application, u"Stat", _stat);
    }
    _worker.start();
}

CLogForwarder::~CLogForwarder()
{
    const QvFunctionTrace trace(u"%s", u"CLogForwarder::~CLogForwarder()");
    // Flushing before requestStop lets the queued records reach the service before the worker is
    // told to end.
    _worker.flush(kFlushMs, false);
    _worker.requestStop();
    _worker.joinElseTerminate2(kJoinMs, false, kTerminateMs);
}

QvResult CLogForwarder::flush(uint32 ms)
{
    return _worker.flush(ms, false);
}

void CLogForwarder::log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                        const QvChar* function, const QvChar* component, const QvChar* message)
{
    if (level == kDebugLevel && !_debug) return;
    if (level == kStatisticsLevel && !_stat) return;
    // Once 200 tasks wait, records of every level but 6 are dropped; a critical record is always
    // queued, so the queue can grow past 200.
    if (level != kCriticalLevel && _worker.getQueuedCount() >= kMaxWaitingTasks) return;

    std::shared_ptr<QvTask> task;
    // An allocation failure drops the record rather than letting the exception leave the log call.
    try {
        task = std::make_shared<ForwardTask>(
            _target, QvLogEntry(level, time, process, thread, function, component, message), _processIndex);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (_worker.addTask(task).failed()) return;
    // A critical record logged by the worker itself would only wait for its own queue.
    uint32 caller = 0;
    QvThread::getCurrentThreadId(&caller);
    // The caller waits at most 1000 ms, and the outcome of the wait is not checked.
    if (level == kCriticalLevel && caller != _worker.getThreadId()) task->waitForCompletion(kCriticalWaitMs);
}

void CLogForwarder::setFlags(bool debug, bool stat, bool statDb)
{
    // Each switch is stored on its own, so a concurrent log call can see a mix of old and new
    // values.
    _statDb = statDb;
    _debug = debug;
    _stat = stat;
}

void CLogForwarder::forward(ILoggingService& target, const QvLogEntry& entry, int32 processIndex)
{
    target.log(entry.level, entry.time.getText(), entry.process.getText(), entry.thread.getText(),
               entry.function.getText(), entry.component.getText(), entry.message.getText(), processIndex);
}
