#pragma once
// One test thread with the thread services of an endpoint: the configuration
// and statistics trees, the queues service and a started scheduling service
// whose task scheduler has the timed schedule, installed on the calling thread
// for the harness's lifetime. The platform clock and the performance counter
// are injected: the test moves time by hand and runs scheduler iterations, so
// timers fire without real waits. Needs the comm providers (CommTestEnvironment).

#include <memory>

#include "comm/app/service/ApplicationServices.h"
#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/app/service/ApplicationServicesStats.h"
#include "comm/schedule/service/SchedulingService.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"

namespace qvtest {

class ThreadHarness
{
public:
    // Platform time starts at startSeconds (whole seconds).
    explicit ThreadHarness(int64 startSeconds = 1000000);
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

private:
    std::shared_ptr<comm::app::service::ApplicationServicesConfig> _config;
    std::shared_ptr<comm::app::service::ApplicationServicesStats> _stats;
    std::shared_ptr<comm::app::service::ApplicationServices> _services;
    std::shared_ptr<comm::schedule::service::SchedulingService> _scheduler;
    ScheduleTestCounter _counter;
    std::unique_ptr<comm::schedule::thread::ServicesScope> _scope;
    // Installed after the scope, which sets the services' (empty) time provider.
    std::unique_ptr<ScheduleTestClock> _clock;
};

} // namespace qvtest
