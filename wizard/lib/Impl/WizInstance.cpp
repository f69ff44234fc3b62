/*
 * Owns the test library's shared resources and their lifecycle. Construction acquires the
 * scheduler drivers. init acquires the socket sessions, creates the scheduler and the
 * scheduler-bound hosts, and only then enters the running state. stop cancels tracked tests,
 * destroys the scheduler, stops the pool and releases both acquisitions, and the destructor calls
 * stop again. Hosts start tests through the task-host side: submit tracks a task, schedule and
 * runBlocking hand work to the scheduler thread or the pool, createSession builds a per-test
 * session, and removeTask forgets a task that ended.
 */
#include "wizard/lib/Impl/WizInstance.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/IJInetSimpleServiceInstaller.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JScheduler/ISchedulerTask.h"
#include "sockets/JScheduler/QvTaskAdapter.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Impl/WizCdaSettings.h"
#include "wizard/lib/Impl/WizCredentialsAcquirer.h"
#include "wizard/lib/Impl/WizCredentialsInstaller.h"
#include "wizard/lib/Impl/WizNetTest.h"
#include "wizard/lib/Impl/WizOrlo.h"
#include "wizard/lib/Impl/WizProbe.h"
#include "wizard/lib/Impl/WizRpc.h"
#include "wizard/lib/Impl/WizSchedulerDrivers.h"
#include "wizard/lib/Impl/WizTask.h"
#include "wizard/lib/Impl/WizUdp.h"
#include "wizard/lib/Report/WizReport.h"
#include "wizard/lib/Report/WizReportChannel.h"

using sockets::jinet::JInetInterface;

namespace {

// Empties the report on the scheduler thread, after the cancellations queued before it.
class ReportResetTask final : public sockets::jscheduler::ISchedulerTask
{
public:
    explicit ReportResetTask(std::shared_ptr<WizReport> report) : _report(std::move(report)) {}
    void run(sockets::jscheduler::IScheduler&) override
    {
        _report->reset();
        _done.set_value();
    }
    // A promise gives out its future only once, so reset takes it exactly once, before injecting
    // the task.
    std::future<void> done() { return _done.get_future(); }

private:
    const std::shared_ptr<WizReport> _report;
    std::promise<void> _done;
};

// How long reset waits for the report to be emptied on the scheduler thread.
constexpr auto kReportResetWait = std::chrono::seconds(10);

// Copies the held host; an empty one answers eNotInitialized, as for the scheduler-bound hosts
// when init failed, or the RPC and UDP hosts before they are set.
template <typename Host>
QvResult handOut(const std::shared_ptr<Host>& held, std::shared_ptr<Host>& host)
{
    host = held;
    if (!host) return QvResult::makeError(QvError::eNotInitialized, u"Host not available", QV_LOCATION);
    return QvResult(QvError::eNoError);
}

// Takes every entry of the task out of the list into removed.
void takeOut(std::vector<std::shared_ptr<WizTask>>& list, const WizTask* task,
             std::vector<std::shared_ptr<WizTask>>& removed)
{
    // Keeps the other entries in their order and moves every match to the end; for example [A, T,
    // B, T] becomes [A, B, T, T], and both T entries move to removed.
    const auto kept = std::stable_partition(list.begin(), list.end(),
                                            [&](const std::shared_ptr<WizTask>& entry) { return entry.get() != task; });
    std::move(kept, list.end(), std::back_inserter(removed));
    list.erase(kept, list.end());
}

} // namespace

WizInstance::WizInstance(std::shared_ptr<IWizSchedulerDrivers> drivers)
    : _drivers(drivers ? std::move(drivers) : systemSchedulerDrivers()),
      _credentialsAcquirer(std::make_shared<WizCredentialsAcquirer>()),
      _blockPool(std::make_shared<QvDynamicThreadPool>(u"WizBlockTasks", 0, 3, 1)),
      _report(std::make_shared<WizReport>())
{
    // The flag lets exactly one of stop or the destructor release the drivers.
    _drivers->acquire();
    _driversAcquired = true;
}

WizInstance::~WizInstance()
{
    // stop releases only after a successful init; for an instance that never ran it returns early,
    // which is why the checks below repeat the releases.
    stop();
    // The pointer is moved into the call, so the instance no longer holds the pool afterwards.
    stopAndReleasePool(std::move(_blockPool));
    if (_sessionsAcquired) JInetInterface::release();
    if (_driversAcquired) _drivers->release();
}

QvResult WizInstance::init(std::shared_ptr<sockets::jinet::IJInetService> first,
                           std::shared_ptr<sockets::jinet::IJInetService> second,
                           std::shared_ptr<sockets::jinet::IJInetService> third,
                           std::shared_ptr<WizCredentialsInstaller> credentialsInstaller)
{
    // A repeated init does not acquire the sessions a second time.
    if (!_sessionsAcquired) {
        JInetInterface::init();
        _sessionsAcquired = true;
    }
    _sessionInstaller = std::move(first);
    _storeInstaller = std::move(second);
    _storeInstallerAlt = std::move(third);

    int32 schedulerId = 0;
    // On failure the state stays created, but the sessions stay acquired until the destructor
    // releases them.
    const QvResult created = _drivers->createScheduler(u"Wizard", kLoopTimeoutMs, schedulerId);
    if (created.failed()) return QvResult::errorReturned(created, QV_LOCATION);

    _credentialsInstaller = std::move(credentialsInstaller);
    if (_credentialsInstaller) _credentialsInstaller->setAcquirer(_credentialsAcquirer);
    // shared_from_this requires the instance to be owned by a shared_ptr already, as
    // installWizInstance arranges with make_shared.
    const std::shared_ptr<IWizTaskHost> self = shared_from_this();
    _orloHost = std::make_shared<WizOrlo>(self);
    _probeHost = std::make_shared<WizProbe>(self);
    _netTestHost = std::make_shared<WizNetTest>(self);

    // The scheduler id and the running state are published together only after the hosts exist, so
    // submit cannot accept a test earlier.
    std::lock_guard guard(_lock);
    _schedulerId = schedulerId;
    _state = kStateRunning;
    return QvResult(QvError::eNoError);
}

int32 WizInstance::getState() const
{
    std::lock_guard guard(_lock);
    return _state;
}

std::size_t WizInstance::activeTaskCount() const
{
    std::lock_guard guard(_lock);
    return _activeTasks.size();
}

QvResult WizInstance::setCredentialUI(std::shared_ptr<IWizCredentialUI> ui)
{
    _credentialsAcquirer->setCredentialUI(std::move(ui));
    return QvResult(QvError::eNoError);
}

QvResult WizInstance::getReport(std::shared_ptr<WizReport>& report)
{
    report = _report;
    return QvResult(QvError::eNoError);
}

QvResult WizInstance::createCdaSettings(std::shared_ptr<WizCdaSettings>& settings)
{
    settings = std::make_shared<WizCdaSettings>();
    return QvResult(QvError::eNoError);
}

QvResult WizInstance::storeConnectionSpec(const sockets::jinet::ConnectionSpec& spec, bool useSecondInstaller)
{
    int32 sessionId = 0;
    const int32 created = JInetInterface::createInstance(sessionId);
    if (qvFailed(created)) return QvResult::errorReturned(created, QV_LOCATION);
    // true selects the second installer given to init and false the third; a null one is skipped
    // and the spec is stored directly.
    const std::shared_ptr<sockets::jinet::IJInetService>& installer =
        useSecondInstaller ? _storeInstaller : _storeInstallerAlt;
    QvResult result(QvError::eNoError);
    if (installer) {
        const int32 installed = JInetInterface::installService(sessionId, installer);
        if (qvFailed(installed)) result = QvResult::errorReturned(installed, QV_LOCATION);
    }
    // storeManualSpec writes its outcome into result; the temporary session is destroyed whatever
    // the outcome.
    if (result.succeeded()) JInetInterface::storeManualSpec(result, sessionId, spec);
    JInetInterface::destroyInstance(sessionId);
    return result;
}

void WizInstance::_cancelActiveTasks()
{
    // Cleared so that the next run's first additional test writes the header again.
    _headerWritten = false;
    const std::vector<std::shared_ptr<WizTask>> active = std::move(_activeTasks);
    // A moved-from vector is valid but unspecified, so it is cleared to make it certainly empty.
    _activeTasks.clear();
    for (const std::shared_ptr<WizTask>& task : active) {
        // Kept alive in the cancelled list until the task removes itself or stop drops it.
        _cancelledTasks.push_back(task);
        // This runs with _lock held, so cancel must not call any method of this instance that
        // takes _lock.
        task->cancel();
    }
}

QvResult WizInstance::stop()
{
    int32 schedulerId = 0;
    {
        std::lock_guard guard(_lock);
        // A second stop, or a stop before a successful init, does nothing and answers eNoError.
        if (_state != kStateRunning) return QvResult(QvError::eNoError);
        _state = kStateStopped;
        _cancelActiveTasks();
        // From here on schedule targets scheduler 0.
        schedulerId = _schedulerId.exchange(0);
    }
    // The cancellations were queued to run at the latest when the thread stops.
    _drivers->destroyScheduler(schedulerId);
    // The pool is stopped only after the scheduler is gone.
    _blockPool->stop();
    std::vector<std::shared_ptr<WizTask>> dropped;
    {
        std::lock_guard guard(_lock);
        dropped.swap(_activeTasks);
        std::move(_cancelledTasks.begin(), _cancelledTasks.end(), std::back_inserter(dropped));
        _cancelledTasks.clear();
    }
    // The references are dropped outside the lock, because dropping the last one may end a task.
    dropped.clear();
    if (_sessionsAcquired) {
        JInetInterface::release();
        // Cleared so the destructor does not release a second time.
        _sessionsAcquired = false;
    }
    if (_driversAcquired) {
        _drivers->release();
        _driversAcquired = false;
    }
    return QvResult(QvError::eNoError);
}

QvResult WizInstance::reset()
{
    int32 schedulerId = 0;
    {
        std::lock_guard guard(_lock);
        _cancelActiveTasks();
        // The state and scheduler stay as they are: the tests are cancelled, but the instance
        // keeps running.
        schedulerId = _schedulerId;
    }
    const auto resetTask = std::make_shared<ReportResetTask>(_report);
    std::future<void> done = resetTask->done();
    // With no scheduler, or when injection fails, the report is emptied at once on the calling
    // thread; runAtStop true lets the queued reset still run when the thread stops.
    if (schedulerId == 0 || _drivers->injectTask(schedulerId, resetTask, true).failed()) {
        _report->reset();
        return QvResult(QvError::eNoError);
    }
    // The next run's first lines must not be emptied with the old ones.
    done.wait_for(kReportResetWait);
    return QvResult(QvError::eNoError);
}

QvResult WizInstance::getReservedHost(std::shared_ptr<IFoundationObject>& host)
{
    // Always answers an empty host and eNotInitialized.
    host.reset();
    return QvResult::makeError(QvError::eNotInitialized, u"Host not available", QV_LOCATION);
}

QvResult WizInstance::getOrloHost(std::shared_ptr<WizOrlo>& host) { return handOut(_orloHost, host); }
QvResult WizInstance::getUdpHost(std::shared_ptr<WizUdp>& host) { return handOut(_udpHost, host); }
QvResult WizInstance::getRpcHost(std::shared_ptr<WizRpc>& host) { return handOut(_rpcHost, host); }
QvResult WizInstance::getProbeHost(std::shared_ptr<WizProbe>& host) { return handOut(_probeHost, host); }
QvResult WizInstance::getNetTestHost(std::shared_ptr<WizNetTest>& host) { return handOut(_netTestHost, host); }

int32 WizInstance::getSchedulerId() const
{
    return _schedulerId.load();
}

QvResult WizInstance::createSession(const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec, int32& sessionId)
{
    if (getState() != kStateRunning)
        return QvResult::makeError(QvError::eBadStatus, u"Instance not running", QV_LOCATION);
    const int32 created = JInetInterface::createInstance(sessionId);
    if (qvFailed(created)) return QvResult::errorReturned(created, QV_LOCATION);
    if (_sessionInstaller) {
        const int32 installed = JInetInterface::installService(sessionId, _sessionInstaller);
        if (qvFailed(installed)) {
            // The half-built session is destroyed, so sessionId then names no live session.
            JInetInterface::destroyInstance(sessionId);
            return QvResult::errorReturned(installed, QV_LOCATION);
        }
    }
    if (_credentialsInstaller) {
        const QvResult installed = _credentialsInstaller->installInto(sessionId, spec);
        if (installed.failed()) {
            JInetInterface::destroyInstance(sessionId);
            return QvResult::errorReturned(installed, QV_LOCATION);
        }
    }
    return QvResult(QvError::eNoError);
}

void WizInstance::destroySession(int32 sessionId)
{
    JInetInterface::destroyInstance(sessionId);
}

uint32 WizInstance::nextSequence()
{
    std::lock_guard guard(_lock);
    // Pre-increment makes the first sequence 1; after 4294967295 the unsigned value wraps to 0.
    return ++_sequence;
}

std::shared_ptr<IWizReportChannels> WizInstance::getReport()
{
    return _report;
}

QvResult WizInstance::schedule(std::shared_ptr<sockets::jscheduler::ISchedulerTask> task, bool runAtStop)
{
    // Reads the current id, which is 0 after stop.
    return _drivers->injectTask(getSchedulerId(), std::move(task), runAtStop);
}

QvResult WizInstance::runBlocking(std::shared_ptr<QvTask> job)
{
    return _blockPool->addTask(std::make_shared<sockets::jscheduler::QvTaskAdapter>(std::move(job)));
}

QvResult WizInstance::submit(const std::shared_ptr<WizTask>& task)
{
    std::lock_guard guard(_lock);
    // Refuses before init and after stop; submitting the same task twice adds two entries, and
    // removeTask takes out both.
    if (_state != kStateRunning) return QvResult::makeError(QvError::eBadStatus, u"Instance not running", QV_LOCATION);
    _activeTasks.push_back(task);
    return QvResult(QvError::eNoError);
}

void WizInstance::removeTask(const WizTask* task)
{
    // Dropped outside the lock: the last reference may end the task here.
    std::vector<std::shared_ptr<WizTask>> removed;
    // removed is declared before guard, so guard is destroyed first and the lock is released
    // before removed's references are dropped.
    std::lock_guard guard(_lock);
    takeOut(_activeTasks, task, removed);
    // A cancelled task sits in the second list, so both lists are searched.
    takeOut(_cancelledTasks, task, removed);
}

void WizInstance::writeAdditionalTestsHeader()
{
    std::lock_guard guard(_lock);
    // The header is written at most once per run, until a cancel clears the flag.
    if (_headerWritten) return;
    _headerWritten = true;
    std::shared_ptr<WizReportChannel> channel;
    _report->createChannel(WizTask::kLevelAdditionalHeader, channel);
    // The heading is followed by an empty line.
    channel->write(QvString(u"[ADDITIONAL TESTS]"), 1, false);
    channel->write(QvString(), 1, false);
}

std::shared_ptr<sockets::jinet::IJInetSimpleServiceInstaller> makeWizardSessionInstaller()
{
    namespace settings = sockets::jinet::JInetInterfaceSettings;
    std::shared_ptr<sockets::jinet::IJInetSimpleServiceInstaller> installer;
    JInetInterface::createDefaultInstaller(installer);
    installer->add(std::make_shared<sockets::jinet::JInetProductConfig>(
        1, 1, QvString(settings::kWizardRegistryKey), QvString(settings::kWizardOldRegistryKey),
        QvString(settings::kProductUrl), false, true, getProductSettings().udpPingValue));
    return installer;
}

QvResult installWizInstance(std::shared_ptr<WizInstance>& instance, std::shared_ptr<IWizSchedulerDrivers> drivers)
{
    const std::shared_ptr<sockets::jinet::IJInetSimpleServiceInstaller> installer = makeWizardSessionInstaller();

    instance = std::make_shared<WizInstance>(std::move(drivers));
    const QvResult initialised =
        instance->init(installer, installer, installer, std::make_shared<WizCredentialsInstaller>(0));
    const std::shared_ptr<IWizTaskHost> host = instance;
    // The RPC and UDP hosts are set even when init failed, so their getters succeed while the
    // scheduler-bound hosts answer eNotInitialized.
    instance->setRpcHost(std::make_shared<WizRpc>(host));
    instance->setUdpHost(std::make_shared<WizUdp>(host));
    return initialised.failed() ? QvResult::errorReturned(initialised, QV_LOCATION) : initialised;
}
