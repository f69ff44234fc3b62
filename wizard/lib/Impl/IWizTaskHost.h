#pragma once
// The Wizard test library instance as its hosts and test tasks see it: the
// "Wizard" scheduler thread, the blocking pool, per-test socket sessions, the
// report and the list of running tasks.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class IWizReportChannels;
class QvTask;
class WizTask;

namespace sockets::jinet {
struct ConnectionSpec;
}
namespace sockets::jscheduler {
class ISchedulerTask;
}

class IWizTaskHost
{
public:
    virtual ~IWizTaskHost() = default;

    virtual int32 getSchedulerId() const = 0;
    // A new socket session with the library's installer and the per-test services
    // (with the explicit-spec gateway installer when a spec is given).
    virtual QvResult createSession(const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec, int32& sessionId) = 0;
    virtual void destroySession(int32 sessionId) = 0;
    // The next number of the instance's sequence (1, 2, ...).
    virtual uint32 nextSequence() = 0;
    virtual std::shared_ptr<IWizReportChannels> getReport() = 0;
    // Runs the task on the "Wizard" scheduler thread; runAtStop: also when the
    // thread stops before it took the task.
    virtual QvResult schedule(std::shared_ptr<sockets::jscheduler::ISchedulerTask> task, bool runAtStop) = 0;
    // Runs the job on the "WizBlockTasks" pool.
    virtual QvResult runBlocking(std::shared_ptr<QvTask> job) = 0;
    // Tracks the task as active: eNoError, or eBadStatus (2019) "Instance not
    // running" outside the running state.
    virtual QvResult submit(const std::shared_ptr<WizTask>& task) = 0;
    // Forgets the task (active or cancelled).
    virtual void removeTask(const WizTask* task) = 0;
    // Writes "[ADDITIONAL TESTS]" and an empty line once per run.
    virtual void writeAdditionalTestsHeader() = 0;
};
