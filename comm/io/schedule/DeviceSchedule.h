#pragma once
// The read and write stages: a device policy watches the monitored
// descriptors; monitor, unmonitor and notify tasks run from the pending queue,
// and the drive task of each descriptor runs when the policy finds the device
// ready. The selection waits up to the iteration's idle wait in the policy.

#include <memory>
#include <unordered_map>

#include "comm/io/schedule/AbstractIoSchedule.h"

namespace comm::io::schedule {

class DeviceSchedule : public AbstractIoSchedule
{
public:
    DeviceSchedule(int32 stage, std::shared_ptr<IDevicePolicy> policy,
                   std::shared_ptr<comm::schedule::task::ScheduleStats> stats);

    // 2002 without a policy; makes the statistics when missing (2004).
    int32 start() override;
    // Forgets every descriptor and task; 2000.
    int32 stop() override;
    // Drive tasks + pending tasks.
    int32 size() const override;

protected:
    int32 _insertTask(const std::shared_ptr<IIoTask>& task) override;
    void _removeTask(const std::shared_ptr<IIoTask>& task) override;
    void _selectTasks(ScheduleIteration& iteration, ScheduleResult& result) override;

private:
    int32 _scheduleDrive(const std::shared_ptr<IIoTask>& task, const std::shared_ptr<device::IDeviceDescriptor>& device);
    int32 _scheduleMonitor(const std::shared_ptr<IIoTask>& task, const std::shared_ptr<device::IDeviceDescriptor>& device);
    int32 _scheduleUnmonitor(const std::shared_ptr<device::IDeviceDescriptor>& device);
    int32 _scheduleNotify(const std::shared_ptr<device::IDeviceDescriptor>& device);

    const int32 _stage;
    std::shared_ptr<IDevicePolicy> _policy;
    DriveMap _monitored;
    DriveMap _drives;
};

class ReadSchedule : public DeviceSchedule
{
public:
    ReadSchedule(std::shared_ptr<IDevicePolicy> policy, std::shared_ptr<comm::schedule::task::ScheduleStats> stats)
        : DeviceSchedule(kReadStage, std::move(policy), std::move(stats))
    {
    }

protected:
    const logging::SimpleTag& _tag() const override;
};

class WriteSchedule : public DeviceSchedule
{
public:
    WriteSchedule(std::shared_ptr<IDevicePolicy> policy, std::shared_ptr<comm::schedule::task::ScheduleStats> stats)
        : DeviceSchedule(kWriteStage, std::move(policy), std::move(stats))
    {
    }

protected:
    // Asks to run again in a millisecond while drive tasks wait.
    void _selectTasks(ScheduleIteration& iteration, ScheduleResult& result) override;
    const logging::SimpleTag& _tag() const override;
};

} // namespace comm::io::schedule
