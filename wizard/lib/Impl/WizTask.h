#pragma once
// The base of every test of the Wizard test library. A task is made by its host,
// submitted to the instance (which tracks it until it ends), and runs on the
// "Wizard" scheduler thread. It writes into a report channel of its level and
// owns a socket session of its own when it needs sockets.
//
// Ending: a test calls finish exactly once; the task leaves the instance's lists
// and its listener hears handleFinished on the scheduler's "Notify" thread.
// Cancelling (cancel, called under the instance lock) only sets the flag and
// schedules onCancel on the scheduler thread; a cancelled test never finishes.

#include <atomic>
#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class IWizTaskHost;
class IWizTaskListener;
class WizReportChannel;
class WizReportSummary;

namespace sockets::jinet {
struct ConnectionSpec;
class IJInetService;
} // namespace sockets::jinet
namespace sockets::jscheduler {
class IScheduler;
}

class WizTask : public std::enable_shared_from_this<WizTask>
{
public:
    // Report levels of the tests.
    static constexpr uint32 kLevelCda = 10;
    static constexpr uint32 kLevelAdditionalHeader = 30;
    static constexpr uint32 kLevelRpc = 40;
    static constexpr uint32 kLevelUdp = 60;
    static constexpr uint32 kLevelProbe = 80;
    static constexpr uint32 kLevelDns = 110;

    WizTask(std::shared_ptr<IWizTaskHost> host, uint32 level, uint32 timeoutMs);
    // Destroys the task's socket session, if it made one.
    virtual ~WizTask();
    WizTask(const WizTask&) = delete;
    WizTask& operator=(const WizTask&) = delete;

    // Sets the cancelled flag and schedules onCancel on the scheduler thread.
    virtual void cancel();
    // Runs the test on the scheduler thread; the base answers eNotImplemented.
    virtual QvResult execute(sockets::jscheduler::IScheduler& scheduler);

    void setListener(std::shared_ptr<IWizTaskListener> listener) { _listener = std::move(listener); }
    bool isCancelled() const { return _cancelled.load(); }
    uint32 getLevel() const { return _level; }
    // Makes the task's socket session (with the explicit-spec gateway installer
    // when a spec is given) and installs makeSessionInstaller's service into it.
    QvResult createTaskSession(const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec);
    int32 getSessionId() const { return _sessionId; }

protected:
    // The test's own reaction to cancel, on the scheduler thread.
    virtual void onCancel() {}
    // The service installed into the task's session after the per-test services:
    // the socket trace into the report at the task's level.
    virtual void makeSessionInstaller(std::shared_ptr<sockets::jinet::IJInetService>& installer);

    // Leaves the instance's lists, then hands handleFinished (result) to the
    // scheduler's "Notify" thread as the task "complete". On the scheduler thread.
    void finish(const QvResult& result);
    // A new report channel of the task's level. Once the task is cancelled, a
    // channel outside the report: what a cancelled test still writes must not
    // reach the next run's report.
    std::shared_ptr<WizReportChannel> createChannel() const;

    const std::shared_ptr<IWizTaskHost>& host() const { return _host; }
    uint32 timeoutMs() const { return _timeoutMs; }
    const std::shared_ptr<WizReportChannel>& channel() const { return _channel; }
    const std::shared_ptr<WizReportSummary>& summary() const { return _summary; }
    const std::shared_ptr<IWizTaskListener>& listener() const { return _listener; }
    // The scheduler kept by the test's run (execute); null before it.
    sockets::jscheduler::IScheduler* scheduler() const { return _scheduler; }
    void keepScheduler(sockets::jscheduler::IScheduler& scheduler) { _scheduler = &scheduler; }

private:
    class CancelTask;
    friend class CancelTask;

    const uint32 _level;
    const std::shared_ptr<IWizTaskHost> _host;
    const uint32 _timeoutMs;
    std::shared_ptr<WizReportChannel> _channel;
    std::shared_ptr<WizReportSummary> _summary;
    std::shared_ptr<IWizTaskListener> _listener;
    sockets::jscheduler::IScheduler* _scheduler = nullptr; // the "Wizard" loop; not owned
    std::atomic<bool> _cancelled{false};
    int32 _sessionId = 0;
    bool _sessionCreated = false;
};
