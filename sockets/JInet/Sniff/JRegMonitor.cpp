/*
 * Runs one registry watch as a triggered task. start injects the task into the driver and fires
 * its trigger; each run re-arms the key's change notification on that trigger, tells the listener,
 * then re-adds the task to wait on it. The monitor and its task share the task's lock, so setKey,
 * detach and a run never overlap. Detach closes the key and clears the task's pointer back to the
 * monitor; after that, a run only reports the stop, at most once.
 */
#include "sockets/JInet/Sniff/JRegMonitor.h"

#include "platform/registry/RegistryConstants.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Sniff/IRegMonitorListener.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JSchedulerDriver.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kRunFunction = u"sockets::jinet::JRegMonitor::RegMonitorTask::run()";
constexpr const QvChar* kAwaitNextFunction = u"sockets::jinet::JRegMonitor::_awaitNext()";
} // namespace

JRegMonitor::RegMonitorTask::RegMonitorTask(JRegMonitor* monitor)
    : JTriggeredTaskBase(u"RegMonitorTask", false), _monitor(monitor)
{
}

void JRegMonitor::RegMonitorTask::run(jscheduler::IScheduler& scheduler)
{
    // A detached task holds no monitor, so its run reports the stop instead of touching the
    // monitor, and it is not re-added.
    QvCriticalSectionLock lock(_lock);
    if (!_monitor) {
        reportStoppedOnce();
        return;
    }
    QvDebug::logMessage(1, kRunFunction, nullptr, u"%s: received registry change notification", _name.getText());
    // Armed before the listener hears of this change: one made meanwhile, even by
    // the listener, sets the trigger and brings the next run.
    const std::optional<platform::registry::Win32Error> armed = _monitor->_arm();
    if (_listener) _listener->onRegistryChanged();
    // Arming and re-adding stay two steps so the listener's call falls between them; with armed
    // empty (key closed) or nonzero, the task is not re-added and stays idle.
    _monitor->_awaitNext(scheduler, armed);
}

void JRegMonitor::RegMonitorTask::setName(const QvString& name)
{
    QvCriticalSectionLock lock(_lock);
    _name = name;
}

void JRegMonitor::RegMonitorTask::setListener(const std::shared_ptr<IRegMonitorListener>& listener)
{
    QvCriticalSectionLock lock(_lock);
    _listener = listener;
}

void JRegMonitor::RegMonitorTask::reportStoppedOnce()
{
    QvCriticalSectionLock lock(_lock);
    // The flag keeps the stop to one report, whether it comes from a detached run or from the
    // coordinator's thread ending.
    if (_stopReported) return;
    _stopReported = true;
    if (_listener) _listener->onRegistryMonitorStopped();
}

// The task keeps a raw pointer back to this monitor; the destructor's detach clears it, so a task
// still held by the scheduler after the monitor is gone finds no monitor.
JRegMonitor::JRegMonitor() : _task(std::make_shared<RegMonitorTask>(this))
{
}

JRegMonitor::~JRegMonitor()
{
    detach();
}

void JRegMonitor::setName(const QvString& name)
{
    _name = name;
    _task->setName(name);
}

void JRegMonitor::setListener(const std::shared_ptr<IRegMonitorListener>& listener)
{
    _task->setListener(listener);
}

void JRegMonitor::setKey(platform::registry::RegistryKey key)
{
    // Taken under the task's lock because a run on the driver thread reads _key in _arm.
    QvCriticalSectionLock lock(_task->lock());
    _key = std::move(key);
}

QvResult JRegMonitor::start(jscheduler::JSchedulerDriver& driver)
{
    // The task is injected before its trigger is fired, so the first run arms the key and the
    // listener hears one change at once.
    const QvResult injected = driver.injectTriggeredTask(_task);
    if (injected.failed()) return injected;
    return _task->fire();
}

void JRegMonitor::detach()
{
    QvCriticalSectionLock lock(_task->lock());
    // Closing fires the armed notification here, so the task runs once more and
    // finds itself detached.
    if (!_key.isNull()) _key.close();
    // Cleared under the same lock as the close, so the run that the close brings sees no monitor.
    _task->clearMonitor();
}

void JRegMonitor::reportStopped()
{
    _task->reportStoppedOnce();
}

std::optional<platform::registry::Win32Error> JRegMonitor::_arm()
{
    // A closed or never-set key arms nothing; nullopt tells _awaitNext not to re-add the task.
    if (_key.isNull()) return std::nullopt;
    const std::shared_ptr<QvEvent> trigger = _task->getTrigger();
    // The callback holds its own share of the trigger rather than the task or monitor; false
    // limits the watch to the key's own values, not its sub-keys.
    return _key.notifyChange(false, platform::registry::kRegNotifyChangeLastSet, [trigger] { trigger->set(); });
}

void JRegMonitor::_awaitNext(jscheduler::IScheduler& scheduler, std::optional<platform::registry::Win32Error> armed)
{
    if (!armed) return;
    if (*armed != 0) {
        QvDebug::logMessage(1, kAwaitNextFunction, nullptr, u"%s: failed to install registry hook, err=%u",
                            _name.getText(), *armed);
        return;
    }
    QvDebug::logMessage(1, kAwaitNextFunction, nullptr, u"%s: installed registry hook", _name.getText());
    // The task waits on the same trigger just armed; a change that came after arming has already
    // set it, so the next run follows.
    scheduler.addTriggeredTask(_task, _task->getTrigger());
}

} // namespace sockets::jinet
