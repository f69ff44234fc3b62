#pragma once
// The instance's registry monitor coordinator (service 400): the driver thread
// "RegMonitor" (a loop of 20 ms turns) on which the tasks of every added JRegMonitor
// run. The thread starts with the coordinator. When it ends, every monitor still
// added reports the stop to its listener.

#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/JInet/Sniff/IRegMonitorCoordinator.h"
#include "sockets/JScheduler/JSchedulerDriver.h"

namespace sockets::jinet {

class JRegMonitor;

class JRegMonitorCoordinator : public IRegMonitorCoordinator, private jscheduler::JSchedulerDriver
{
public:
    JRegMonitorCoordinator();
    // Detaches every monitor, stops the thread and joins it.
    ~JRegMonitorCoordinator() override;

    int32 getServiceId() const override;
    // Keeps the monitor and starts it on the thread; a monitor of another kind is
    // refused with a level-1 line.
    void addMonitor(const std::shared_ptr<IRegMonitor>& monitor) override;
    // Detaches the monitor (its listener then hears of the stop) and lets it go.
    void removeMonitor(IRegMonitor* monitor) override;

private:
    void onThreadStop() override;

    QvCriticalSection _lock;
    std::vector<std::shared_ptr<JRegMonitor>> _monitors; // guarded by _lock
};

} // namespace sockets::jinet
