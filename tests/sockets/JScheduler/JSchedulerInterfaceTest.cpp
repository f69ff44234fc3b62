/*
 * Checks JSchedulerInterface, a static front end over a shared scheduler container that counts its
 * users. Each init adds a user and each release removes one. After the last release,
 * createScheduler, injectTask and destroyScheduler answer eNotInitialized, and a later init gets a
 * fresh container whose ids start again at -1. The ids from createScheduler are what injectTask
 * and destroyScheduler take. Tests cover a release made from a task on the container's own driver,
 * and a release with no init before it.
 */
#include "sockets/JScheduler/JSchedulerInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "runtime/Shared/Threads/QvThread.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jscheduler {
namespace j_scheduler_interface_test {
namespace {

using test::eventually;
using test::LambdaSchedulerTask;

constexpr uint32 kLoopTimeoutMs = 5;

// Balances the interface's user count whatever the test does.
class InterfaceUser
{
public:
    // Construction adds one user; the _held flag makes sure destruction or release removes it only
    // once.
    InterfaceUser() { JSchedulerInterface::init(); }
    ~InterfaceUser() { release(); }
    InterfaceUser(const InterfaceUser&) = delete;
    InterfaceUser& operator=(const InterfaceUser&) = delete;

    void release()
    {
        if (_held) JSchedulerInterface::release();
        _held = false;
    }

private:
    bool _held = true;
};

TEST(JSchedulerInterfaceTest, InjectedTaskRunsOnTheSchedulerThreadUntilTheSchedulerIsDestroyed)
{
    InterfaceUser user;
    int32 id = 0;
    ASSERT_EQ(QvError::eNoError, JSchedulerInterface::createScheduler(u"Wizard", kLoopTimeoutMs, id).getCode());

    std::atomic<uint32> thread{0};
    auto task = std::make_shared<LambdaSchedulerTask>([&thread](IScheduler&) {
        uint32 current = 0;
        QvThread::getCurrentThreadId(&current);
        thread = current;
    });
    ASSERT_EQ(QvError::eNoError, JSchedulerInterface::injectTask(id, task, false).getCode());
    ASSERT_TRUE(eventually([&] { return thread.load() != 0; }));
    uint32 self = 0;
    QvThread::getCurrentThreadId(&self);
    // The task ran on the scheduler's thread, not the test's.
    EXPECT_NE(self, thread.load());

    ASSERT_EQ(QvError::eNoError, JSchedulerInterface::destroyScheduler(id).getCode());
    // After destroy the id is unknown: injectTask gives eNotFound with "Invalid scheduler ID", and
    // the task is not run again.
    const QvResult refused = JSchedulerInterface::injectTask(id, task, true);
    EXPECT_EQ(QvError::eNotFound, refused.getCode());
    EXPECT_NE(std::u16string::npos, std::u16string(refused.getMessage()).find(u"Invalid scheduler ID"));
    EXPECT_EQ(QvError::eNotFound, JSchedulerInterface::destroyScheduler(id).getCode());
    EXPECT_EQ(1, task->runs());
}

// The last release comes from a task on one of the container's own drivers: the
// container goes, and that driver outlives its loop until the next container goes.
TEST(JSchedulerInterfaceTest, LastReleaseFromADriversOwnTaskDoesNotFreeTheRunningDriver)
{
    // A bare init, because the matching release comes from the task, not from the test.
    JSchedulerInterface::init();
    int32 id = 0;
    ASSERT_EQ(QvError::eNoError, JSchedulerInterface::createScheduler(u"Releasing", kLoopTimeoutMs, id).getCode());
    std::atomic<bool> released{false};
    std::atomic<bool> injected{false};
    auto task = std::make_shared<LambdaSchedulerTask>([&released, &injected](IScheduler&) {
        // Once injectTask returned, the container holds the only reference to this driver.
        eventually([&] { return injected.load(); });
        // This release is made on the driver's own thread and removes the last user.
        JSchedulerInterface::release();
        released = true;
    });
    ASSERT_EQ(QvError::eNoError, JSchedulerInterface::injectTask(id, task, false).getCode());
    injected = true;
    ASSERT_TRUE(eventually([&] { return released.load(); }));
    // With no users left, the interface refuses every call with eNotInitialized.
    EXPECT_EQ(QvError::eNotInitialized, JSchedulerInterface::destroyScheduler(id).getCode());

    // The next container to go joins the driver that was left behind.
    InterfaceUser next;
    next.release();
    // The task ran exactly once over the whole test.
    EXPECT_EQ(1, task->runs());
}

TEST(JSchedulerInterfaceTest, TwoInitsNeedTwoReleases)
{
    InterfaceUser first;
    InterfaceUser second;
    int32 id = 0;
    ASSERT_EQ(QvError::eNoError, JSchedulerInterface::createScheduler(u"Kept", kLoopTimeoutMs, id).getCode());

    // One user remains, so the container and the scheduler it holds stay in service.
    first.release();
    auto task = std::make_shared<LambdaSchedulerTask>();
    EXPECT_EQ(QvError::eNoError, JSchedulerInterface::injectTask(id, task, false).getCode());

    second.release();
    // The second release removes the last user, so every call now answers eNotInitialized.
    EXPECT_EQ(QvError::eNotInitialized, JSchedulerInterface::injectTask(id, task, false).getCode());
    EXPECT_EQ(QvError::eNotInitialized, JSchedulerInterface::createScheduler(u"Late", kLoopTimeoutMs, id).getCode());
    EXPECT_EQ(QvError::eNotInitialized, JSchedulerInterface::destroyScheduler(id).getCode());
}

TEST(JSchedulerInterfaceTest, UnbalancedReleaseDoesNotTakeTheContainerFromALaterUser)
{
    // A release with no init before it; the init that follows must still get a working container.
    JSchedulerInterface::release();
    InterfaceUser user;
    int32 id = 0;
    EXPECT_EQ(QvError::eNoError, JSchedulerInterface::createScheduler(u"Fresh", kLoopTimeoutMs, id).getCode());
    // A fresh container hands out -1 again.
    EXPECT_EQ(-1, id);
}

} // namespace
} // namespace j_scheduler_interface_test
} // namespace sockets::jscheduler
