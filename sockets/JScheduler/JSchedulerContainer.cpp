#include "sockets/JScheduler/JSchedulerContainer.h"

#include <new>

#include "runtime/Shared/Threads/QvCriticalSectionLock.h"

namespace sockets::jscheduler {

namespace {

std::shared_ptr<JSchedulerDriver> makePlainDriver(const QvChar* name, uint32 loopTimeoutMs)
{
    return std::shared_ptr<JSchedulerDriver>(new (std::nothrow) JSchedulerDriver(
        name, loopTimeoutMs, nullptr, JSchedulerDriver::StartAnswer::eAtOnce));
}

// True when the caller is a task (or anything else) running on the driver's own thread:
// that thread cannot be joined from here, and the driver must outlive its loop.
bool runsOnThisThread(JSchedulerDriver& driver)
{
    uint32 current = 0;
    return QvThread::getCurrentThreadId(&current).succeeded() && current == driver.getThreadId() &&
           driver.isRunning().getCode() == QvStatus::eYes;
}

// Drivers whose teardown was asked for on their own thread, whose loops end after
// the asking task. A container that goes, or a later destroyScheduler, joins them;
// the reaper does not, as the asking task may go on to destroy the container and
// wait for the reaper.
class StrandedDrivers
{
public:
    void keep(std::shared_ptr<JSchedulerDriver> driver)
    {
        QvCriticalSectionLock lock(_lock);
        _drivers.push_back(std::move(driver));
    }

    // Joins and drops every driver except one running on the calling thread.
    void joinAll()
    {
        std::vector<std::shared_ptr<JSchedulerDriver>> drivers;
        {
            QvCriticalSectionLock lock(_lock);
            drivers.swap(_drivers);
        }
        for (std::shared_ptr<JSchedulerDriver>& driver : drivers) {
            if (runsOnThisThread(*driver)) {
                keep(std::move(driver));
                continue;
            }
            driver->join();
        }
    }

private:
    QvCriticalSection _lock;
    std::vector<std::shared_ptr<JSchedulerDriver>> _drivers;   // guarded by _lock
};

StrandedDrivers& strandedDrivers()
{
    // Never destroyed: containers held by other statics still go at exit.
    static StrandedDrivers* const drivers = new StrandedDrivers;
    return *drivers;
}

} // namespace

JSchedulerContainer::JSchedulerContainer(DriverFactory driverFactory)
    : QvThread(u"DeadSchedulerReaper", kComMultithreaded),
      _driverFactory(driverFactory ? std::move(driverFactory) : DriverFactory(&makePlainDriver)),
      _deadScheduler(u"DeadScheduler", 0)
{
    const QvResult started = start();
    if (started.failed()) started.logError(u"DeadSchedulerReaper did not start");
}

JSchedulerContainer::~JSchedulerContainer()
{
    std::map<int32, std::shared_ptr<JSchedulerDriver>> drivers;
    {
        QvCriticalSectionLock lock(_mapLock);
        drivers.swap(_drivers);
    }
    for (auto& [id, driver] : drivers) {
        driver->stop();
        if (runsOnThisThread(*driver)) {
            strandedDrivers().keep(driver);
            continue;
        }
        QvCriticalSectionLock lock(_deadLock);
        _deadDrivers.push_back(driver);
    }
    drivers.clear();
    _deadScheduler.set();

    requestStop();
    join(kInfinite, false, true);
    _joinDeadDrivers();
    strandedDrivers().joinAll();
}

QvResult JSchedulerContainer::createScheduler(const QvChar* name, uint32 loopTimeoutMs, int32& id)
{
    std::shared_ptr<JSchedulerDriver> failedDriver;
    QvResult result;
    {
        QvCriticalSectionLock lock(_mapLock);
        id = _nextId--;
        std::shared_ptr<JSchedulerDriver> driver = _driverFactory(name, loopTimeoutMs);
        if (!driver || !_drivers.emplace(id, driver).second) {
            return QvResult::makeError(QvError::eSomeError, u"Failed to create scheduler", QV_LOCATION);
        }
        result = driver->start();
        if (result.failed()) {
            _drivers.erase(id);
            failedDriver = std::move(driver);
        }
    }
    // Its thread has ended or is ending; joined outside the map lock.
    if (failedDriver) {
        failedDriver->stop();
        failedDriver->join();
    }
    return result;
}

QvResult JSchedulerContainer::destroyScheduler(int32 id)
{
    std::shared_ptr<JSchedulerDriver> driver;
    {
        QvCriticalSectionLock lock(_mapLock);
        const auto found = _drivers.find(id);
        if (found == _drivers.end()) {
            return QvResult::makeError(QvError::eNotFound, u"Scheduler not active", QV_LOCATION);
        }
        driver = std::move(found->second);
        _drivers.erase(found);
    }
    driver->stop();
    if (runsOnThisThread(*driver)) {
        // Called by one of its own tasks: its loop ends after this task.
        strandedDrivers().keep(std::move(driver));
        return QvResult(QvError::eNoError);
    }
    driver->join();
    strandedDrivers().joinAll();
    return QvResult(QvError::eNoError);
}

bool JSchedulerContainer::findScheduler(int32 id, std::shared_ptr<JSchedulerDriver>& driver)
{
    QvCriticalSectionLock lock(_mapLock);
    const auto found = _drivers.find(id);
    if (found == _drivers.end()) {
        driver.reset();
        return false;
    }
    driver = found->second;
    return true;
}

QvResult JSchedulerContainer::requestStop()
{
    const QvResult requested = QvThread::requestStop();
    _deadScheduler.set();
    return requested;
}

QvResult JSchedulerContainer::run()
{
    for (;;) {
        const QvResult waited = _deadScheduler.wait(kInfinite);
        if (isStopRequested()) return QvResult(QvError::eNoError);
        if (waited.getCode() != QvError::eNoError) return waited;
        _joinDeadDrivers();
    }
}

void JSchedulerContainer::_joinDeadDrivers()
{
    std::vector<std::shared_ptr<JSchedulerDriver>> drivers;
    {
        QvCriticalSectionLock lock(_deadLock);
        drivers.swap(_deadDrivers);
    }
    for (const std::shared_ptr<JSchedulerDriver>& driver : drivers) driver->join();
}

} // namespace sockets::jscheduler
