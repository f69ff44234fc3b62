#pragma once
// The "schedule" message: hands one task to the scheduling service of the
// thread that owns the receiving queue.

#include <memory>

#include "comm/queues/IQueueMessage.h"
#include "comm/schedule/task/ITask.h"

namespace comm::schedule::service {

class ScheduleMessage : public comm::queues::IQueueMessage
{
public:
    explicit ScheduleMessage(std::shared_ptr<task::ITask> task) : _task(std::move(task)) {}

    int32 type() const override { return comm::queues::kScheduleMessage; }
    bool hasSource() const override { return _source != 0; }
    void setSource(int32 queueId) override { _source = queueId; }

    const std::shared_ptr<task::ITask>& task() const { return _task; }

private:
    std::shared_ptr<task::ITask> _task;
    int32 _source = 0;
};

} // namespace comm::schedule::service
