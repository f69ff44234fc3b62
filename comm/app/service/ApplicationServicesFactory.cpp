#include "comm/app/service/ApplicationServicesFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/config/ConfigTree.h"
#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/queues/IMessageFilter.h"
#include "comm/queues/QueuesService.h"
#include "comm/schedule/queues/DispatchSchedules.h"
#include "comm/schedule/service/SchedulingService.h"
#include "comm/schedule/task/TaskScheduler.h"
#include "comm/schedule/task/TimedSchedule.h"
#include "comm/stats/StatsTree.h"
#include "comm/thread/service/NodeHolderService.h"

namespace comm::app::service {

namespace thread_service = comm::thread::service;

namespace {

const logging::LogTag& factoryTag()
{
    return logging::staticTag(logging::StaticTag::ApplicationServicesFactory);
}

// The task scheduler of the services: timed tasks by action type, then the
// queues' push and pull dispatch.
int32 makeTaskScheduler(const ApplicationServicesConfig& config, const ApplicationServicesStats& stats,
                        const std::shared_ptr<comm::queues::QueuesService>& queuesService,
                        std::shared_ptr<schedule::task::TaskScheduler>& out)
{
    namespace task = schedule::task;
    const TimedScheduleStats& timedStats = stats.scheduling.timed;
    const auto scheduler = collect::makeSharedNoThrow<task::TaskScheduler>(config.scheduling.scheduler,
                                                                           stats.scheduling.scheduler);
    const auto timed = collect::makeSharedNoThrow<task::TimedSchedule>(task::TimedSchedule::StatsSet{
        timedStats.generic, timedStats.cleanup, timedStats.session, timedStats.recording});
    const auto push = collect::makeSharedNoThrow<schedule::queues::PushDispatchSchedule>(queuesService, stats.scheduling.dispatch);
    const auto pull = collect::makeSharedNoThrow<schedule::queues::PullDispatchSchedule>(queuesService, stats.scheduling.dispatch);
    if (!scheduler || !timed || !push || !pull)
        return 2004;
    int32 code = scheduler->start();
    if (code <= 2000)
        code = timed->start();
    if (code <= 2000)
        code = scheduler->addSchedule(task::ITask::kTimedCategory, timed);
    if (code <= 2000)
        code = scheduler->addSchedule(0, push);
    if (code <= 2000)
        code = scheduler->addSchedule(0, pull);
    if (code > 2000)
        return code;
    out = scheduler;
    return 2000;
}

} // namespace

QvResult ApplicationServicesFactory::buildConfig(ApplicationServicesConfig& holder, const QvString& name)
{
    const QvResult result = config::buildTree(holder, name);
    if (result.failed()) {
        logging::logResult(result.getCode(), 3, factoryTag(), u"buildConfig: failed to build configuration tree");
    }
    return result;
}

QvResult ApplicationServicesFactory::buildStats(ApplicationServicesStats& holder, const QvString& name)
{
    const QvResult result = stats::buildTree(holder, name);
    if (result.failed()) {
        logging::logResult(result.getCode(), 3, factoryTag(), u"buildStats: failed to build statistics tree");
    }
    return result;
}

int32 ApplicationServicesFactory::createServices(const std::shared_ptr<ApplicationServicesConfig>& config,
                                                 const std::shared_ptr<ApplicationServicesStats>& stats,
                                                 std::shared_ptr<ApplicationServices>& out)
{
    if (!config || !stats || !config->tree() || !stats->tree())
        return 2021;
    // The roots keep their holders, and so the trees, alive.
    const std::shared_ptr<config::IConfigNode> configRoot(config, config->tree());
    const std::shared_ptr<comm::stats::IStatsNode> statsRoot(stats, stats->tree());

    const auto services = collect::makeSharedNoThrow<ApplicationServices>();
    const auto configService = collect::makeSharedNoThrow<thread_service::ConfigHolderService>(configRoot);
    const auto statsService = collect::makeSharedNoThrow<thread_service::StatsHolderService>(statsRoot);
    const auto queuesService = collect::makeSharedNoThrow<comm::queues::QueuesService>();
    if (!services || !configService || !statsService || !queuesService)
        return 2004;
    const int32 loaded = queuesService->load();
    if (loaded > 2000)
        return loaded;

    std::shared_ptr<schedule::task::TaskScheduler> taskScheduler;
    const int32 made = makeTaskScheduler(*config, *stats, queuesService, taskScheduler);
    if (made > 2000)
        return made;
    const auto scheduling = collect::makeSharedNoThrow<schedule::service::SchedulingService>(taskScheduler);
    if (!scheduling)
        return 2004;
    const int32 started = scheduling->start();
    if (started > 2000)
        return started;
    // Other threads hand tasks over by "schedule" messages to this thread's queue.
    const auto scheduleMessages = collect::makeSharedNoThrow<comm::queues::MessageTypeFilter>(comm::queues::kScheduleMessage);
    if (!scheduleMessages)
        return 2004;
    const int32 handled = queuesService->addHandler(scheduling, scheduleMessages);
    if (handled > 2000)
        return handled;

    services->setService(thread_service::kConfigurationService, configService);
    services->setService(thread_service::kStatisticsService, statsService);
    services->setService(thread_service::kQueuesService, queuesService);
    services->setService(thread_service::kSchedulingService, scheduling);
    out = services;
    return 2000;
}

} // namespace comm::app::service
