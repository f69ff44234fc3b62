/*
 * Implements the task base: the constructor takes a report channel of the task's level and the
 * run's summary, and createTaskSession makes a socket session through the host and installs the
 * socket trace service into it. A task leaves the host's lists in one of two ways. finish removes
 * the task and queues a CompleteTask on the scheduler, so the listener hears the result off the
 * caller's stack. cancel sets the flag and schedules a CancelTask that runs onCancel and removes
 * the task. The destructor destroys the session only when createTaskSession got one.
 */
#include "wizard/lib/Impl/WizTask.h"

#include "runtime/Shared/Threads/QvTask.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Interface/IJInetService.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/ISchedulerTask.h"
#include "wizard/lib/Impl/IWizTaskHost.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizSocketTrace.h"
#include "wizard/lib/Report/IWizReportChannels.h"
#include "wizard/lib/Report/WizReportChannel.h"

namespace {

// Delivers a test's end to its listener on the pool that runs it.
class CompleteTask final : public QvTask
{
public:
    // The result is held by value, so it outlives the finish call that queued this task.
    CompleteTask(std::shared_ptr<IWizTaskListener> listener, const QvResult& result)
        : QvTask(u"complete", 0), _listener(std::move(listener)), _result(result)
    {
    }

    void run(QvResult& result, QvThread&) override
    {
        // With no listener set, nothing is told. This task's own status is eNoError either way;
        // the test's outcome travels only in _result.
        if (_listener) _listener->handleFinished(_result);
        result = QvResult(QvError::eNoError);
    }

private:
    const std::shared_ptr<IWizTaskListener> _listener;
    const QvResult _result;
};

} // namespace

// Runs the task's onCancel on the scheduler thread, while the task still exists.
class WizTask::CancelTask final : public sockets::jscheduler::ISchedulerTask
{
public:
    explicit CancelTask(std::weak_ptr<WizTask> task) : _task(std::move(task)) {}

    void run(sockets::jscheduler::IScheduler&) override
    {
        // The task is held weakly, so it can be destroyed before the scheduler runs this; then the
        // cancel has nothing left to do.
        const std::shared_ptr<WizTask> task = _task.lock();
        if (!task) return;
        task->onCancel();
        // A cancelled test never finishes: nothing else takes it off the lists.
        task->_host->removeTask(task.get());
    }

private:
    const std::weak_ptr<WizTask> _task;
};

WizTask::WizTask(std::shared_ptr<IWizTaskHost> host, uint32 level, uint32 timeoutMs)
    : _level(level), _host(std::move(host)), _timeoutMs(timeoutMs)
{
    const std::shared_ptr<IWizReportChannels> report = _host->getReport();
    report->createChannel(_level, _channel);
    report->getSummary(_summary);
}

WizTask::~WizTask()
{
    if (_sessionCreated) _host->destroySession(_sessionId);
}

void WizTask::cancel()
{
    _cancelled = true;
    // weak_from_this is empty for a task not owned by a shared_ptr; the queued CancelTask then
    // does nothing.
    _host->schedule(std::make_shared<CancelTask>(weak_from_this()), true);
}

QvResult WizTask::execute(sockets::jscheduler::IScheduler& scheduler)
{
    // The scheduler is kept so that finish can queue through it. The base then reports that no
    // test is implemented.
    keepScheduler(scheduler);
    return QvResult::makeError(QvError::eNotImplemented, u"Test has no run", QV_LOCATION);
}

void WizTask::makeSessionInstaller(std::shared_ptr<sockets::jinet::IJInetService>& installer)
{
    // The source gets the task weakly, so its traces can switch to detached channels once the task
    // is cancelled.
    installer = std::make_shared<WizSocketTraceSource>(_host, _level, nullptr, weak_from_this());
}

QvResult WizTask::createTaskSession(const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec)
{
    // _sessionCreated is set right after success, so the destructor frees the session even when
    // the service install below fails.
    const QvResult created = _host->createSession(spec, _sessionId);
    if (created.failed()) return QvResult::errorReturned(created, QV_LOCATION);
    _sessionCreated = true;
    std::shared_ptr<sockets::jinet::IJInetService> installer;
    makeSessionInstaller(installer);
    // An override of makeSessionInstaller may leave installer null, and then no service is
    // installed.
    if (installer) {
        const int32 installed = sockets::jinet::JInetInterface::installService(_sessionId, installer);
        if (qvFailed(installed)) return QvResult::errorReturned(installed, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

void WizTask::finish(const QvResult& result)
{
    // Off the lists first: a listener may start the next test from its callback.
    const std::shared_ptr<WizTask> self = shared_from_this();
    // self, taken above, keeps the task alive while it is taken off the lists and its scheduler is
    // still used.
    _host->removeTask(this);
    // This needs execute's keepScheduler to have run, because _scheduler is null before it. A
    // queue failure is only logged, and then the listener never hears the end.
    const QvResult queued = _scheduler->runAsync(std::make_shared<CompleteTask>(_listener, result));
    if (queued.failed()) QvResult::logResult(3, queued, QV_LOCATION);
}

std::shared_ptr<WizReportChannel> WizTask::createChannel() const
{
    // The flag is checked at each call, so a test cancelled mid-run writes its later lines to a
    // detached channel.
    if (isCancelled()) return WizReportChannel::createDetached();
    std::shared_ptr<WizReportChannel> created;
    _host->getReport()->createChannel(_level, created);
    return created;
}
