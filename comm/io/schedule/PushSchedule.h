#pragma once
// The push stage: push tasks run in the order they were queued; the waiting
// queue is moved to the run queue whenever the run queue has been worked off.

#include "comm/io/schedule/AbstractIoSchedule.h"

namespace comm::io::schedule {

class PushSchedule : public AbstractIoSchedule
{
public:
    using AbstractIoSchedule::AbstractIoSchedule;

    // Forgets every task; 2000.
    int32 stop() override;
    // Waiting + run queue.
    int32 size() const override;

protected:
    int32 _insertTask(const std::shared_ptr<IIoTask>& task) override;
    void _scheduleTask(const std::shared_ptr<IIoTask>& task) override;
    void _selectTasks(ScheduleIteration& iteration, ScheduleResult& result) override;
    const logging::SimpleTag& _tag() const override;

private:
    IoTaskQueue _waiting;
};

} // namespace comm::io::schedule
