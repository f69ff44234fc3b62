/*
 * Supplies the scheduler task that runs a test's execute, and the common path through which hosts
 * start a test. That path tracks the task, optionally writes the additional-tests header, then
 * queues the execute. If queuing fails, the tracking is undone.
 */
#include "wizard/lib/Impl/WizHost.h"

#include "sockets/JScheduler/ISchedulerTask.h"
#include "wizard/lib/Impl/WizTask.h"

namespace {

// Runs a test's execute on the scheduler thread.
class ExecuteTask final : public sockets::jscheduler::ISchedulerTask
{
public:
    explicit ExecuteTask(std::shared_ptr<WizTask> task) : _task(std::move(task)) {}
    void run(sockets::jscheduler::IScheduler& scheduler) override
    {
        // run returns nothing, so a failed execute can only be logged, here at level 3.
        const QvResult result = _task->execute(scheduler);
        if (result.failed()) QvResult::logResult(3, result, QV_LOCATION);
    }

private:
    const std::shared_ptr<WizTask> _task;
};

} // namespace

QvResult submitAndSchedule(IWizTaskHost& host, const std::shared_ptr<WizTask>& task, bool additionalTest)
{
    // Submitting first tracks the task before it can run; when the instance refuses, nothing is
    // written or scheduled.
    const QvResult submitted = host.submit(task);
    if (submitted.failed()) return submitted;
    if (additionalTest) host.writeAdditionalTestsHeader();
    const QvResult scheduled = host.schedule(std::make_shared<ExecuteTask>(task), false);
    if (scheduled.failed()) {
        // Undoes the submission so a task that will never run is not left among the active tests.
        host.removeTask(task.get());
        return QvResult::errorReturned(scheduled, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}
