#pragma once
// One test thread with the thread services of an endpoint: the configuration
// and statistics trees, the queues service and a started scheduling service
// whose task scheduler has the timed schedule, installed on the calling thread
// for the harness's lifetime. The platform clock and the performance counter
// are injected: the test moves time by hand and runs scheduler iterations, so
// timers fire without real waits. Needs the comm providers (CommTestEnvironment).
//
// For io: the task scheduler also has an io schedule over two device policies
// (scripted ones unless given), the scheduling service takes the "schedule"
// messages of the thread's queue, and an io service given to the harness is
// installed as thread service 5, which starts it.

#include <memory>

#include "comm/app/service/ApplicationServices.h"
#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/app/service/ApplicationServicesStats.h"
#include "comm/io/schedule/IoSchedule.h"
#include "comm/thread/service/IIoStackService.h"
#include "comm/schedule/service/SchedulingService.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/comm/ScriptedDevicePolicy.h"

namespace qvtest {

class ThreadHarness
{
public:
    struct IoSetup
    {
        std::shared_ptr<comm::io::schedule::IDevicePolicy> readPolicy;    // scripted when empty
        std::shared_ptr<comm::io::schedule::IDevicePolicy> writePolicy;   // scripted when empty
        std::shared_ptr<comm::thread::service::IIoStackService> ioService; // none when empty
    };

    // Platform time starts at startSeconds (whole seconds).
    explicit ThreadHarness(int64 startSeconds = 1000000, IoSetup io = {});
    ~ThreadHarness();
    ThreadHarness(const ThreadHarness&) = delete;
    ThreadHarness& operator=(const ThreadHarness&) = delete;

    // The services are built and installed.
    bool ready() const { return _scheduler != nullptr; }
    // Runs one scheduler iteration at the current platform time.
    void runOnce();
    // Moves the platform clock forward, then runs one iteration.
    void advanceMilliseconds(int64 milliseconds);
    void advanceSeconds(int64 seconds) { advanceMilliseconds(seconds * 1000); }
    int64 nowMicroseconds() const { return _clock ? _clock->now() : 0; }

    // The endpoint's records, as the application's schema sets them up.
    const std::shared_ptr<comm::app::service::ApplicationServicesConfig>& config() const { return _config; }
    const std::shared_ptr<comm::app::service::ApplicationServicesStats>& stats() const { return _stats; }
    const std::shared_ptr<comm::app::service::ApplicationServices>& services() const { return _services; }
    // The scripted policies (null when the test gave its own).
    const std::shared_ptr<ScriptedDevicePolicy>& readPolicy() const { return _readPolicy; }
    const std::shared_ptr<ScriptedDevicePolicy>& writePolicy() const { return _writePolicy; }

private:
    int32 _addIo(IoSetup io);

    std::shared_ptr<comm::app::service::ApplicationServicesConfig> _config;
    std::shared_ptr<comm::app::service::ApplicationServicesStats> _stats;
    std::shared_ptr<comm::app::service::ApplicationServices> _services;
    std::shared_ptr<comm::schedule::service::SchedulingService> _scheduler;
    std::shared_ptr<ScriptedDevicePolicy> _readPolicy;
    std::shared_ptr<ScriptedDevicePolicy> _writePolicy;
    ScheduleTestCounter _counter;
    std::unique_ptr<comm::schedule::thread::ServicesScope> _scope;
    // Installed after the scope, which sets the services' (empty) time provider.
    std::unique_ptr<ScheduleTestClock> _clock;
};

} // namespace qvtest
