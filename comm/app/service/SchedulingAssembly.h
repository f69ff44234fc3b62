#pragma once
// The scheduling of an application thread: a task scheduler with its
// schedules, run by a scheduling service (thread service 4). The task
// scheduler gets, in this order: the io schedule (category 2) or, with no io
// and "internalIdle" on, an idle schedule (0); the queues' pull dispatch (0);
// the timed schedule (1); the queues' push dispatch (0). Without a queues
// service there is no dispatch and the scheduling service takes no "schedule"
// messages.

#include <memory>

#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/app/service/ApplicationServicesStats.h"
#include "comm/io/schedule/IDevicePolicy.h"
#include "comm/schedule/IIdleWait.h"
#include "comm/queues/QueuesService.h"
#include "comm/schedule/service/SchedulingService.h"

namespace comm::app::service {

// The read and write sides of an io service that the io schedule waits on,
// and, when the io can end the thread's sleep, how the thread sleeps.
struct IoParts
{
    std::shared_ptr<io::schedule::IDevicePolicy> read;
    std::shared_ptr<io::schedule::IDevicePolicy> write;
    std::shared_ptr<schedule::IIdleWait> idleWait = nullptr;
};

// 2022 without scheduler or thread records or with incomplete scheduling
// statistics; 2021 with only one io part; 2004; the first failure of a
// schedule's start, the task scheduler's start or an addition; the queues
// service's refusal of the consumer. The service is made, not started.
int32 makeSchedulingService(const ApplicationServicesConfig& config, const ApplicationServicesStats& stats,
                            const IoParts& io, const std::shared_ptr<comm::queues::QueuesService>& queues,
                            std::shared_ptr<schedule::service::SchedulingService>& out);

} // namespace comm::app::service
