/*
 * FakeClockDrivers routes scheduler creation, removal and task injection to a container of its own
 * whose drivers all share one fake clock. RecordingListener stores each finish and each found spec
 * with the calling thread's log name under a mutex, and wakes waitForFinished on every finish.
 * InstalledInstance installs an instance, opens its report files in a folder and stops the
 * instance when destroyed. The two text helpers search report text.
 */
#include "tests/support/wizard/WizInstanceTestSupport.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JSchedulerDriver.h"
#include "tests/support/WideText.h"
#include "wizard/lib/Report/WizReport.h"

namespace wizimpltest {

std::string currentThreadName()
{
    QvString name;
    // A thread without a log name yields an empty string.
    if (!QvDebug::getThreadLogName(name)) return {};
    return qvtest::utf8(name);
}

FakeClockDrivers::FakeClockDrivers()
    : _clock(std::make_shared<sockets::jscheduler::test::FakeSchedulerClock>()),
      _container(std::make_shared<sockets::jscheduler::JSchedulerContainer>(
          [clock = _clock](const QvChar* name, uint32 loopTimeoutMs) {
              return std::make_shared<sockets::jscheduler::JSchedulerDriver>(name, loopTimeoutMs, clock);
          }))
{
}

QvResult FakeClockDrivers::createScheduler(const QvChar* name, uint32 loopTimeoutMs, int32& id)
{
    return _container->createScheduler(name, loopTimeoutMs, id);
}

QvResult FakeClockDrivers::destroyScheduler(int32 id)
{
    return _container->destroyScheduler(id);
}

QvResult FakeClockDrivers::injectTask(int32 id, std::shared_ptr<sockets::jscheduler::ISchedulerTask> task,
                                      bool runAtStop)
{
    std::shared_ptr<sockets::jscheduler::JSchedulerDriver> driver;
    // An unknown ID fails with eNotFound instead of reaching any driver.
    if (!_container->findScheduler(id, driver))
        return QvResult::makeError(QvError::eNotFound, u"Invalid scheduler ID", QV_LOCATION);
    return driver->injectTask(std::move(task), runAtStop);
}

QvResult RecordingListener::handleFinished(const QvResult& result)
{
    // The callback runs before the lock is taken, so it may call finished() without deadlocking.
    // It also runs before waiters can see this end.
    if (onFinished) onFinished(result);
    std::lock_guard guard(_lock);
    _finished.push_back({result.getCode(), qvtest::utf8(QvString(result.getMessage())), currentThreadName()});
    _changed.notify_all();
    return QvResult(QvError::eNoError);
}

QvResult RecordingListener::specFound(const std::shared_ptr<WizConnectionSpecView>& spec)
{
    std::lock_guard guard(_lock);
    _specs.push_back(spec);
    _specThreads.push_back(currentThreadName());
    return QvResult(QvError::eNoError);
}

bool RecordingListener::waitForFinished(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock guard(_lock);
    return _changed.wait_for(guard, timeout, [&] { return _finished.size() >= count; });
}

std::vector<RecordingListener::Finished> RecordingListener::finished() const
{
    std::lock_guard guard(_lock);
    return _finished;
}

std::vector<std::shared_ptr<WizConnectionSpecView>> RecordingListener::specs() const
{
    std::lock_guard guard(_lock);
    return _specs;
}

std::vector<std::string> RecordingListener::specThreads() const
{
    std::lock_guard guard(_lock);
    return _specThreads;
}

InstalledInstance::InstalledInstance(std::shared_ptr<IWizSchedulerDrivers> drivers)
{
    // The install result is stored rather than checked, so the test can assert on it.
    installed = installWizInstance(instance, std::move(drivers));
    instance->getReport(report);
    folder.openAll(*report);
}

InstalledInstance::~InstalledInstance()
{
    // Runs before the members are destroyed, so the report folder and the registry root still
    // exist while the instance stops.
    instance->stop();
}

std::string InstalledInstance::finalFile(const std::string& name)
{
    // The final report is written before the read, so the file text includes it.
    report->writeFinalReport();
    return folder.read(name);
}

bool containsInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    // Each search starts after the end of the previous match, so parts cannot overlap. For
    // example, "abab" holds "ab","ab" but not "aba","ab".
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Counts non-overlapping matches, so countOf("aaa", "aa") is 1.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

} // namespace wizimpltest
