#pragma once
// A thread's scheduling service (thread service 4): starts and stops the
// thread's task scheduler, runs it for the driver, takes tasks, and takes the
// "schedule" messages through which other threads hand tasks over. Used on
// the scheduler's thread only.

#include <memory>

#include "comm/notify/INotifiable.h"
#include "comm/queues/IMessageHandler.h"
#include "comm/schedule/IIdleWait.h"
#include "comm/schedule/IScheduler.h"
#include "comm/schedule/task/TaskScheduler.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/service/IThreadService.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::schedule::service {

class SchedulingService : public comm::thread::service::IThreadService,
                          public comm::thread::IStartable,
                          public IScheduler,
                          public notify::INotifiable,
                          public comm::queues::IMessageHandler
{
public:
    explicit SchedulingService(std::shared_ptr<task::TaskScheduler> scheduler) : _scheduler(std::move(scheduler)) {}
    SchedulingService(const SchedulingService&) = delete;
    SchedulingService& operator=(const SchedulingService&) = delete;

    // 2000 with a scheduler, else 2021.
    int32 start() override;
    // Stops the scheduler (every schedule, every task cancelled); 2000.
    int32 stop() override;
    // The "thread" name of the scheduler's statistics, or empty.
    QvString getThreadName() const;
    // 2021 without a scheduler; the scheduler's add (a failure logged
    // "schedule: failed to schedule a task").
    int32 schedule(const std::shared_ptr<task::ITask>& task);

    int32 run(int64 now) override;
    int64 nextRun(int64 now) override;
    // 2002 empty, 2009 when set; the scheduler's refusal; else stored, 2000.
    int32 setNotifiable(std::shared_ptr<notify::INotifiable> notifiable) override;
    void notify() override;
    // Schedules the task of a "schedule" message; any other type is logged
    // ("handleMessage: received an invalid %s message") and dropped.
    void handleMessage(const std::shared_ptr<comm::queues::IQueueMessage>& message) override;
    // The task scheduler it runs (to add schedules to).
    const std::shared_ptr<task::TaskScheduler>& taskScheduler() const { return _scheduler; }
    // How a thread bound to this scheduler sleeps between runs when its io can
    // wake it (none by default); set before the thread is bound.
    void setIdleWait(std::shared_ptr<IIdleWait> idleWait) { _idleWait = std::move(idleWait); }
    const std::shared_ptr<IIdleWait>& idleWait() const { return _idleWait; }

private:
    std::shared_ptr<task::TaskScheduler> _scheduler;
    std::shared_ptr<notify::INotifiable> _notifiable;
    std::shared_ptr<IIdleWait> _idleWait;
};

// The scheduling service (thread service 4) of services (the calling thread's
// when empty): 2000 with it, 2007 without.
int32 getScheduler(const std::shared_ptr<comm::thread::service::IThreadServices>& services,
                   std::shared_ptr<SchedulingService>& out);

// The calling thread's scheduling service's schedule: 2007 without one; a
// success is answered 2000.
int32 scheduleTask(const std::shared_ptr<task::ITask>& task);

} // namespace comm::schedule::service
