#pragma once
// A thread's io work: the read, push, pull and write stage schedules in stage
// order, each io task routed to the schedule of its stage.

#include <array>
#include <memory>

#include "comm/io/schedule/AbstractIoSchedule.h"
#include "comm/io/schedule/PullScheduleStats.h"
#include "comm/schedule/task/ScheduleSet.h"

namespace comm::io::schedule {

class IoSchedule : public comm::schedule::task::ScheduleSet
{
public:
    using StageSchedules = std::array<std::shared_ptr<AbstractIoSchedule>, 4>;

    explicit IoSchedule(StageSchedules stages) : _stages(std::move(stages)) {}

    // Lists the four stage schedules in stage order; the first failure or 2000.
    int32 start() override;
    // 2002 empty; 2022 for a task that is not io, or of an unknown stage
    // (logged "add: unknown io stage: %d"); else the stage schedule's answer.
    int32 add(std::shared_ptr<comm::schedule::task::ITask> task) override;

private:
    StageSchedules _stages;
};

// Makes and starts the four stage schedules and the io schedule over them.
class IoScheduleBuilder
{
public:
    std::shared_ptr<IDevicePolicy> readPolicy;
    std::shared_ptr<IDevicePolicy> writePolicy;
    std::shared_ptr<comm::schedule::task::ScheduleStats> readStats;
    std::shared_ptr<comm::schedule::task::ScheduleStats> writeStats;
    std::shared_ptr<comm::schedule::task::ScheduleStats> pushStats;
    std::shared_ptr<PullScheduleStats> pullStats;

    // 2022 unless all four statistics are set; 2021 without a read or write
    // policy; 2004 when something cannot be made; a start's failure; else 2000.
    int32 build(std::shared_ptr<IoSchedule>& out) const;
};

} // namespace comm::io::schedule
