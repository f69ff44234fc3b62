#pragma once
// The process-wide Wizard test library: the "Wizard" scheduler thread (10 ms
// turns) on which the tests run, the blocking pool "WizBlockTasks" (0 to 3
// threads), the technical report, one socket session per test with the
// per-test services, and the hosts through which the tests start. It tracks
// every test from its submission to its end.
//
// States: 0 made, 1 running (after a successful init), 2 stopped. Tests are
// accepted only while running. One lock guards the task lists, the sequence
// and the header flag; no listener is ever called under it.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "wizard/lib/Impl/IWizInstance.h"
#include "wizard/lib/Impl/IWizTaskHost.h"

class IWizSchedulerDrivers;
class WizCredentialsAcquirer;
class WizCredentialsInstaller;

namespace sockets::jinet {
class IJInetService;
class IJInetSimpleServiceInstaller;
} // namespace sockets::jinet

class WizInstance final : public IWizInstance,
                          public IWizTaskHost,
                          public std::enable_shared_from_this<WizInstance>
{
public:
    static constexpr int32 kStateCreated = 0;
    static constexpr int32 kStateRunning = 1;
    static constexpr int32 kStateStopped = 2;
    static constexpr uint32 kLoopTimeoutMs = 10;

    // Null drivers: the socket library's process-wide scheduler container.
    explicit WizInstance(std::shared_ptr<IWizSchedulerDrivers> drivers = nullptr);
    // Stops a running instance.
    ~WizInstance() override;

    // The installers: the first goes into every test's session, the second or third
    // into storeConnectionSpec's session. Makes the "Wizard" thread (its failure is
    // answered and the state stays 0) and the hosts that need it.
    QvResult init(std::shared_ptr<sockets::jinet::IJInetService> first,
                  std::shared_ptr<sockets::jinet::IJInetService> second,
                  std::shared_ptr<sockets::jinet::IJInetService> third,
                  std::shared_ptr<WizCredentialsInstaller> credentialsInstaller);
    // Hosts that work without the scheduler (made by the installation).
    void setRpcHost(std::shared_ptr<WizRpc> host) { _rpcHost = std::move(host); }
    void setUdpHost(std::shared_ptr<WizUdp> host) { _udpHost = std::move(host); }

    int32 getState() const;
    // Tests submitted and not ended (for the tests of this class).
    std::size_t activeTaskCount() const;

    // --- IWizInstance
    QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI> ui) override;
    QvResult getReport(std::shared_ptr<WizReport>& report) override;
    QvResult createCdaSettings(std::shared_ptr<WizCdaSettings>& settings) override;
    QvResult storeConnectionSpec(const sockets::jinet::ConnectionSpec& spec, bool useSecondInstaller) override;
    QvResult stop() override;
    QvResult reset() override;
    QvResult getReservedHost(std::shared_ptr<IFoundationObject>& host) override;
    QvResult getOrloHost(std::shared_ptr<WizOrlo>& host) override;
    QvResult getUdpHost(std::shared_ptr<WizUdp>& host) override;
    QvResult getRpcHost(std::shared_ptr<WizRpc>& host) override;
    QvResult getProbeHost(std::shared_ptr<WizProbe>& host) override;
    QvResult getNetTestHost(std::shared_ptr<WizNetTest>& host) override;

    // --- IWizTaskHost
    int32 getSchedulerId() const override;
    QvResult createSession(const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec, int32& sessionId) override;
    void destroySession(int32 sessionId) override;
    uint32 nextSequence() override;
    std::shared_ptr<IWizReportChannels> getReport() override;
    QvResult schedule(std::shared_ptr<sockets::jscheduler::ISchedulerTask> task, bool runAtStop) override;
    QvResult runBlocking(std::shared_ptr<QvTask> job) override;
    QvResult submit(const std::shared_ptr<WizTask>& task) override;
    void removeTask(const WizTask* task) override;
    void writeAdditionalTestsHeader() override;

private:
    // Moves the active tasks to the cancelled list and cancels each (under the lock).
    void _cancelActiveTasks();

    const std::shared_ptr<IWizSchedulerDrivers> _drivers;
    mutable std::mutex _lock;
    int32 _state = kStateCreated;                                  // guarded by _lock
    // Read without the lock: a task's cancel schedules under it.
    std::atomic<int32> _schedulerId{0};
    bool _sessionsAcquired = false;
    bool _driversAcquired = false;
    std::shared_ptr<sockets::jinet::IJInetService> _sessionInstaller;
    std::shared_ptr<sockets::jinet::IJInetService> _storeInstaller;
    std::shared_ptr<sockets::jinet::IJInetService> _storeInstallerAlt;
    std::shared_ptr<WizCredentialsInstaller> _credentialsInstaller;
    const std::shared_ptr<WizCredentialsAcquirer> _credentialsAcquirer;
    std::shared_ptr<WizOrlo> _orloHost;
    std::shared_ptr<WizUdp> _udpHost;
    std::shared_ptr<WizRpc> _rpcHost;
    std::shared_ptr<WizProbe> _probeHost;
    std::shared_ptr<WizNetTest> _netTestHost;
    std::vector<std::shared_ptr<WizTask>> _activeTasks;             // guarded by _lock
    std::vector<std::shared_ptr<WizTask>> _cancelledTasks;          // guarded by _lock
    // Shared: the instance's last owner may be one of the pool's own tasks.
    std::shared_ptr<QvDynamicThreadPool> _blockPool;
    const std::shared_ptr<WizReport> _report;
    bool _headerWritten = false;                                    // guarded by _lock
    uint32 _sequence = 0;                                           // guarded by _lock
};

// The installation: the library's standard installer with the product
// configuration, a new instance, its init and its hosts. The instance is given
// also when init failed (it then stays in state 0 and refuses every test).
QvResult installWizInstance(std::shared_ptr<WizInstance>& instance,
                            std::shared_ptr<IWizSchedulerDrivers> drivers = nullptr);

// The library's standard installer with the wizard's product configuration
// (registry key "Software/MorvaneInc/Tessarin", the previous key
// "Software/Vaskel/Tessarin", the product page and the product's UDP ping value).
std::shared_ptr<sockets::jinet::IJInetSimpleServiceInstaller> makeWizardSessionInstaller();
