/*
 * Owns the driver thread that runs every registry monitor's task, and the list of monitors that
 * addMonitor, removeMonitor, the destructor and the thread's stop hook read or change under _lock.
 * Each walk over the list works on a copy made under _lock, or on one monitor taken out, so detach
 * and reportStopped, which take the tasks' locks and call listeners, run with _lock released.
 */
#include "sockets/JInet/Sniff/JRegMonitorCoordinator.h"

#include <algorithm>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/JRegMonitor.h"

namespace sockets::jinet {

namespace {
constexpr uint32 kLoopTimeoutMs = 20;
}

JRegMonitorCoordinator::JRegMonitorCoordinator()
    : JSchedulerDriver(u"RegMonitor", kLoopTimeoutMs, nullptr, StartAnswer::eAtOnce)
{
    // A failed start is only logged; the coordinator is still made.
    const QvResult started = start();
    if (started.failed()) QvResult::logResult(1, started, QV_LOCATION);
}

JRegMonitorCoordinator::~JRegMonitorCoordinator()
{
    std::vector<std::shared_ptr<JRegMonitor>> monitors;
    {
        QvCriticalSectionLock lock(_lock);
        monitors = _monitors;
    }
    // Detached while the thread still turns: closing each key fires its notification, so an armed
    // task runs once more and reports its own stop.
    for (const std::shared_ptr<JRegMonitor>& monitor : monitors) monitor->detach();
    // The stop hook reads the list: the thread ends before the list goes.
    stop();
    join();
}

int32 JRegMonitorCoordinator::getServiceId() const
{
    return JInetServiceId::eRegMonitorCoordinator;
}

void JRegMonitorCoordinator::addMonitor(const std::shared_ptr<IRegMonitor>& monitor)
{
    // Only a JRegMonitor can be started on this driver; any other IRegMonitor fails the cast and
    // is logged as eBadParameter, not kept.
    const std::shared_ptr<JRegMonitor> watched = std::dynamic_pointer_cast<JRegMonitor>(monitor);
    if (!watched) {
        QvResult::logResult(1, QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION), QV_LOCATION);
        return;
    }
    {
        QvCriticalSectionLock lock(_lock);
        // Kept before start, so the stop hook reaches it even if its first run never comes.
        _monitors.push_back(watched);
    }
    const QvResult started = watched->start(*this);
    if (started.failed()) QvResult::logResult(1, started, QV_LOCATION);
}

void JRegMonitorCoordinator::removeMonitor(IRegMonitor* monitor)
{
    std::shared_ptr<JRegMonitor> removed;
    {
        QvCriticalSectionLock lock(_lock);
        const auto found = std::find_if(_monitors.begin(), _monitors.end(),
                                        [monitor](const std::shared_ptr<JRegMonitor>& kept) { return kept.get() == monitor; });
        // Matched by address; a monitor not in the list, or one removed already, is left alone.
        if (found == _monitors.end()) return;
        removed = *found;
        _monitors.erase(found);
    }
    // The shared pointer taken out keeps the monitor alive through detach, after the lock is
    // released.
    removed->detach();
}

void JRegMonitorCoordinator::onThreadStop()
{
    std::vector<std::shared_ptr<JRegMonitor>> monitors;
    {
        QvCriticalSectionLock lock(_lock);
        monitors = _monitors;
    }
    // Monitors whose task already reported the stop stay silent here.
    for (const std::shared_ptr<JRegMonitor>& monitor : monitors) monitor->reportStopped();
}

} // namespace sockets::jinet
