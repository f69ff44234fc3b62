#pragma once
// Hands a task to the thread that owns a queue: notify posts a "schedule"
// message with the task (while it still exists) to the queue through the
// process-wide queues provider. Any thread may notify.

#include <memory>

#include "comm/notify/INotifiable.h"
#include "comm/schedule/task/ITask.h"

namespace comm::schedule::queues {

class EnqueueTaskNotifiable final : public notify::INotifiable
{
public:
    EnqueueTaskNotifiable(int32 targetId, std::weak_ptr<task::ITask> task)
        : _targetId(targetId), _task(std::move(task))
    {
    }

    // A failure is logged at level 3 "notify: failed to enqueue the scheduling task".
    void notify() override;
    // The provider's answer (2000 or a failure); 2000 when the task is gone.
    int32 enqueue();

private:
    const int32 _targetId;
    const std::weak_ptr<task::ITask> _task;
};

} // namespace comm::schedule::queues
