/*
 * Checks a device policy that marks notified devices and, on selectTasks, moves the drive task of
 * each marked and still monitored device from a drive map into a run queue, once per mark. Devices
 * are registered with monitor and marked with notify, and unmonitor drops a device's mark. A
 * marked device with no entry in the map keeps its mark, which markedCount counts, until a later
 * select finds a drive for it. Null devices are refused with 2002.
 */
#include "comm/io/schedule/NotifiedDevicePolicy.h"

#include <gtest/gtest.h>

#include "comm/schedule/task/AbstractTask.h"

namespace notified_device_policy_test {

using namespace comm::io::schedule;
using comm::io::device::IDeviceDescriptor;

class Device : public IDeviceDescriptor
{
};

// Stub io task whose methods return fixed values; the policy only moves it from the map into the
// queue, so only its identity is compared.
class DriveTask : public comm::schedule::task::AbstractTask<comm::schedule::task::ITask::kIoCategory, IIoTask>
{
public:
    int32 run() override { return 2000; }
    bool isPeriodic() const override { return false; }
    bool isCancelled() const override { return false; }
    const QvChar* name() const override { return u"DriveTask"; }
    void cancel() override {}
    int32 stage() const override { return 0; }
    int32 kind() const override { return 0; }
    std::shared_ptr<IDeviceDescriptor> descriptor() const override { return nullptr; }
    int64 sessionId() const override { return 0; }
    int32 priority() const override { return 0; }
};

TEST(NotifiedDevicePolicyTest, NotifiedDevicesHandOutTheirDriveTasksOnce)
{
    NotifiedDevicePolicy policy;
    const auto first = std::make_shared<Device>();
    const auto second = std::make_shared<Device>();
    const auto third = std::make_shared<Device>();
    const auto firstDrive = std::make_shared<DriveTask>();
    const auto thirdDrive = std::make_shared<DriveTask>();
    DriveMap drives{{first, firstDrive}, {third, thirdDrive}};

    EXPECT_EQ(policy.monitor(nullptr), 2002);
    EXPECT_EQ(policy.notify(nullptr), 2002);
    for (const auto& device : {first, second, third}) EXPECT_EQ(policy.monitor(device), 2000);
    IoTaskQueue runQueue;
    EXPECT_EQ(policy.selectTasks(drives, runQueue), 2000);
    // Monitoring alone marks nothing, so a select right after it queues no task.
    EXPECT_TRUE(runQueue.empty()) << "nothing notified";

    EXPECT_EQ(policy.notify(first), 2000);
    // A second notify of first leaves a single mark, which still yields one queue entry below.
    EXPECT_EQ(policy.notify(first), 2000);
    EXPECT_EQ(policy.notify(second), 2000);
    EXPECT_EQ(policy.notify(third), 2000);
    // third was notified and then unmonitored, so its drive task must not be queued even though
    // drives holds one for it.
    EXPECT_EQ(policy.unmonitor(third), 2000);
    policy.wait(0);
    EXPECT_EQ(policy.selectTasks(drives, runQueue), 2000);
    ASSERT_EQ(runQueue.size(), 1u) << "a device is handed out once; an unmonitored one not at all";
    EXPECT_EQ(runQueue.front(), firstDrive);
    // second is still marked because drives had no entry for it when the select ran.
    EXPECT_EQ(policy.markedCount(), 1u) << "a ready device without a drive task stays ready";

    const auto secondDrive = std::make_shared<DriveTask>();
    // Once second has a drive, the kept mark is handed out on the next select, and after that no
    // device is marked.
    drives.emplace(second, secondDrive);
    runQueue.clear();
    EXPECT_EQ(policy.selectTasks(drives, runQueue), 2000);
    ASSERT_EQ(runQueue.size(), 1u);
    EXPECT_EQ(runQueue.front(), secondDrive);
    EXPECT_EQ(policy.markedCount(), 0u);
}

} // namespace notified_device_policy_test
