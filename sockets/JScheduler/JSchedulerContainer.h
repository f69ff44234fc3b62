#pragma once
// The process-wide register of scheduler drivers by id (-1, -2, -3, ...; never
// reused), with the reaper thread "DeadSchedulerReaper" that joins drivers
// stopped by the container's destruction while the others are being stopped.
//
// The map lock is held while a driver is created and started (so starts are
// serialised) and while looking up or removing; drivers are stopped and joined
// outside it.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "sockets/JScheduler/JSchedulerDriver.h"

namespace sockets::jscheduler {

class JSchedulerContainer final : public QvThread
{
public:
    // Makes the driver of createScheduler (not started); null: none could be made.
    using DriverFactory = std::function<std::shared_ptr<JSchedulerDriver>(const QvChar* name, uint32 loopTimeoutMs)>;

    // Starts the reaper thread. Without a factory the drivers are plain
    // JSchedulerDrivers on the system clock.
    explicit JSchedulerContainer(DriverFactory driverFactory = nullptr);
    // Stops every driver, lets the reaper join them, stops the reaper and joins
    // whatever it left. Run on a driver's own thread (a task that drops the last
    // reference), that driver is kept alive, its loop ending after the task, and
    // joined when another container goes or a scheduler is destroyed.
    ~JSchedulerContainer() override;

    // id = the next id; makes and starts a driver under it: the start's result.
    // A driver whose start failed is taken out of the map again (its id is not
    // reused). eSomeError (2001) "Failed to create scheduler" when the driver
    // cannot be registered.
    QvResult createScheduler(const QvChar* name, uint32 loopTimeoutMs, int32& id);
    // Takes the driver out of the map, stops and joins it: eNoError; eNotFound
    // (2008) "Scheduler not active" for an unknown id. Called from the driver's
    // own thread, it answers at once: the loop ends after the calling task, and the
    // driver is joined when a container goes or another scheduler is destroyed.
    QvResult destroyScheduler(int32 id);
    // driver = the id's driver, or empty (false) when the id is unknown.
    bool findScheduler(int32 id, std::shared_ptr<JSchedulerDriver>& driver);

    // Also wakes the reaper.
    QvResult requestStop() override;

protected:
    // The reaper: joins the dead list whenever "DeadScheduler" is set, until a stop.
    QvResult run() override;

private:
    void _joinDeadDrivers();

    const DriverFactory _driverFactory;
    int32 _nextId = -1;                                                 // guarded by _mapLock
    QvCriticalSection _mapLock;
    std::map<int32, std::shared_ptr<JSchedulerDriver>> _drivers;        // guarded by _mapLock
    QvCriticalSection _deadLock;
    std::vector<std::shared_ptr<JSchedulerDriver>> _deadDrivers;        // guarded by _deadLock
    QvEvent _deadScheduler;
};

} // namespace sockets::jscheduler
