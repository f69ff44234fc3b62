#include "tests/support/comm/ThreadHarness.h"

#include "comm/io/schedule/PullScheduleStats.h"
#include "comm/queues/IMessageFilter.h"
#include "comm/queues/QueuesService.h"
#include "comm/schedule/task/ScheduleStats.h"
#include "comm/thread/service/ThreadServices.h"
#include "tests/support/comm/AssembledServices.h"

namespace qvtest {

ThreadHarness::ThreadHarness(int64 startSeconds, IoSetup io)
{
    AssembledServices assembled;
    const int32 made = assembleServices(assembled);
    _config = std::move(assembled.config);
    _stats = std::move(assembled.stats);
    _services = std::move(assembled.services);
    if (made != 2000) return;
    _scope = std::make_unique<comm::schedule::thread::ServicesScope>(_services);
    if (!_scope->bound()) return;
    _clock = std::make_unique<ScheduleTestClock>(startSeconds * 1000000);
    std::shared_ptr<comm::schedule::service::SchedulingService> scheduler;
    if (comm::schedule::service::getScheduler(_services, scheduler) != 2000) return;
    if (_addIo(std::move(io)) != 2000) return;
    _scheduler = std::move(scheduler);
}

int32 ThreadHarness::_addIo(IoSetup io)
{
    using namespace comm::io::schedule;
    if (!io.readPolicy) io.readPolicy = _readPolicy = std::make_shared<ScriptedDevicePolicy>();
    if (!io.writePolicy) io.writePolicy = _writePolicy = std::make_shared<ScriptedDevicePolicy>();
    IoScheduleBuilder builder;
    builder.readPolicy = io.readPolicy;
    builder.writePolicy = io.writePolicy;
    builder.readStats = std::make_shared<comm::schedule::task::ScheduleStats>();
    builder.writeStats = std::make_shared<comm::schedule::task::ScheduleStats>();
    builder.pushStats = std::make_shared<comm::schedule::task::ScheduleStats>();
    builder.pullStats = std::make_shared<PullScheduleStats>();
    std::shared_ptr<IoSchedule> schedule;
    int32 code = builder.build(schedule);
    std::shared_ptr<comm::schedule::service::SchedulingService> scheduling;
    if (code == 2000) code = comm::schedule::service::getScheduler(_services, scheduling);
    if (code == 2000) {
        code = scheduling->taskScheduler()->addSchedule(comm::schedule::task::ITask::kIoCategory, schedule);
    }
    std::shared_ptr<comm::queues::QueuesService> queues;
    if (code == 2000) code = comm::thread::service::getService(comm::thread::service::kQueuesService, _services, queues);
    if (code == 2000) {
        code = queues->addHandler(scheduling,
                                  std::make_shared<comm::queues::MessageTypeFilter>(comm::queues::kScheduleMessage));
    }
    if (code == 2000 && io.ioService) {
        code = _services->setService(comm::thread::service::kIoService, std::move(io.ioService));
    }
    return code;
}

ThreadHarness::~ThreadHarness()
{
    if (_scheduler) _scheduler->stop();
    _clock.reset();
    _scope.reset();
}

void ThreadHarness::runOnce()
{
    if (_scheduler) _scheduler->run(_clock->now());
}

void ThreadHarness::advanceMilliseconds(int64 milliseconds)
{
    if (!_clock) return;
    _clock->set(_clock->now() + milliseconds * 1000);
    runOnce();
}

} // namespace qvtest
