#pragma once
// One watched registry key. Its task runs on the coordinator's driver thread each
// time the key's change notification fires: it tells the listener and arms the
// notification again (values of the key itself, not of its sub-keys). The first run
// comes at once when the monitor is started, so the listener always hears one change
// first. Once detached (the key closed, which fires the notification a last time)
// the next run tells the listener the monitor has stopped.

#include <memory>
#include <optional>

#include "platform/registry/RegistryKey.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/JInet/Sniff/IRegMonitor.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jscheduler {
class JSchedulerDriver;
}

namespace sockets::jinet {

class JRegMonitor : public IRegMonitor
{
public:
    JRegMonitor();
    // Detaches.
    ~JRegMonitor() override;
    JRegMonitor(const JRegMonitor&) = delete;
    JRegMonitor& operator=(const JRegMonitor&) = delete;

    void setName(const QvString& name) override;
    void setListener(const std::shared_ptr<IRegMonitorListener>& listener) override;
    // The key must be opened with notification access for the watch to arm.
    void setKey(platform::registry::RegistryKey key) override;

    // Hands the task to the driver thread and sets its trigger, so that it runs once
    // at once. eNoError, or the driver's refusal (a stopping driver).
    QvResult start(jscheduler::JSchedulerDriver& driver);
    // Closes the key and lets go of the task; a task still armed then reports the stop.
    void detach();
    // Reports the stop unless the task did already (the driver's thread ends).
    void reportStopped();

    class RegMonitorTask;

private:
    // Under the task's lock, on the driver thread, re-arming in two steps around the
    // listener's call. _arm arms the key's notification on the task's trigger: the
    // error (0 when armed), nothing when the key is closed. _awaitNext logs the
    // outcome and, when armed, adds the task as triggered again; a failure leaves
    // the monitor silent.
    std::optional<platform::registry::Win32Error> _arm();
    void _awaitNext(jscheduler::IScheduler& scheduler, std::optional<platform::registry::Win32Error> armed);

    platform::registry::RegistryKey _key;
    QvString _name;
    std::shared_ptr<RegMonitorTask> _task;
};

class JRegMonitor::RegMonitorTask final : public jscheduler::JTriggeredTaskBase
{
public:
    explicit RegMonitorTask(JRegMonitor* monitor);

    void run(jscheduler::IScheduler& scheduler) override;

    void setName(const QvString& name);
    void setListener(const std::shared_ptr<IRegMonitorListener>& listener);
    // Under the task's lock: the monitor's detach and the calls in run never overlap.
    QvCriticalSection& lock() { return _lock; }
    void clearMonitor() { _monitor = nullptr; }
    void reportStoppedOnce();

private:
    QvCriticalSection _lock;
    JRegMonitor* _monitor;                          // guarded by _lock; null once detached
    QvString _name;                                 // guarded by _lock
    std::shared_ptr<IRegMonitorListener> _listener; // guarded by _lock
    bool _stopReported = false;                     // guarded by _lock
};

} // namespace sockets::jinet
