/*
 * Tests JAsyncSemaphore through JAsyncSemaphoreLock: acquire takes a free permit and calls the
 * listener's onGranted before returning, or else leaves the lock waiting. A release while others
 * wait passes the permit to the next waiter without raising the free count. That waiter's
 * onGranted runs only on a later turn of its scheduler. The fixture tests cover releasing or
 * destroying a lock between that hand-over and the grant, and the driver test checks that the
 * grant lands on the waiter's own loop thread.
 */
#include "sockets/JScheduler/JAsyncSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvThread.h"
#include "sockets/JScheduler/JAsyncSemaphoreLock.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/JSchedulerDriver.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jscheduler {
namespace j_async_semaphore_test {
namespace {

using test::eventually;
using test::FakeSchedulerClock;
using test::LambdaSchedulerTask;

// Returns the caller's thread id as QvThread reports it, comparable with
// JSchedulerDriver::getThreadId.
uint32 currentThreadId()
{
    uint32 id = 0;
    QvThread::getCurrentThreadId(&id);
    return id;
}

// Counts its grants and notes the thread of the last one.
class GrantCounter final : public ISemaphoreListener
{
public:
    void onGranted() override
    {
        ++grants;
        thread = currentThreadId();
    }
    // Atomic because in the driver test onGranted runs on a driver thread while the test thread
    // reads the values.
    std::atomic<int> grants{0};
    std::atomic<uint32> thread{0};
};

class JAsyncSemaphoreTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
};

TEST_F(JAsyncSemaphoreTest, TwoPermitsThreeLocksTheThirdIsGrantedOnTheLoopAfterARelease)
{
    auto semaphore = std::make_shared<JAsyncSemaphore>(2);
    GrantCounter users[3];
    JAsyncSemaphoreLock first(semaphore, &users[0]);
    JAsyncSemaphoreLock second(semaphore, &users[1]);
    JAsyncSemaphoreLock third(semaphore, &users[2]);

    first.acquire(scheduler);
    second.acquire(scheduler);
    EXPECT_EQ(1, users[0].grants.load());
    EXPECT_EQ(1, users[1].grants.load());
    EXPECT_TRUE(first.isHeld());
    third.acquire(scheduler);
    EXPECT_TRUE(third.isWaiting());
    EXPECT_EQ(0, semaphore->getFreeCount());

    // Trace with 2 permits: first's permit goes straight to third, so the free count stays 0 and
    // third's grant waits for the next turn.
    first.release();
    EXPECT_EQ(0, users[2].grants.load());
    scheduler.runOnce(0);
    EXPECT_EQ(1, users[2].grants.load());
    EXPECT_TRUE(third.isHeld());
    EXPECT_EQ(0, semaphore->getFreeCount());

    second.release();
    third.release();
    EXPECT_EQ(2, semaphore->getFreeCount());
}

TEST_F(JAsyncSemaphoreTest, WaitReleasedBeforeAnyPermitFreesIsWithdrawnAndGivesNothingBack)
{
    auto semaphore = std::make_shared<JAsyncSemaphore>(1);
    GrantCounter holderUser;
    GrantCounter waiterUser;
    JAsyncSemaphoreLock holder(semaphore, &holderUser);
    JAsyncSemaphoreLock waiter(semaphore, &waiterUser);
    holder.acquire(scheduler);
    waiter.acquire(scheduler);

    // A lock that never got a permit gives none back on release, so the count stays 0; the
    // holder's release then finds no waiter and frees its permit.
    waiter.release();
    EXPECT_FALSE(waiter.isWaiting());
    EXPECT_EQ(0, semaphore->getFreeCount());
    holder.release();
    EXPECT_EQ(1, semaphore->getFreeCount());
    scheduler.runOnce(0);
    EXPECT_EQ(0, waiterUser.grants.load());
    EXPECT_EQ(1, semaphore->getFreeCount());
}

TEST_F(JAsyncSemaphoreTest, ReleaseAfterTheGrantWasSignalledButBeforeItRanGivesThePermitBackOnce)
{
    auto semaphore = std::make_shared<JAsyncSemaphore>(2);
    GrantCounter users[3];
    JAsyncSemaphoreLock first(semaphore, &users[0]);
    JAsyncSemaphoreLock second(semaphore, &users[1]);
    JAsyncSemaphoreLock third(semaphore, &users[2]);
    first.acquire(scheduler);
    second.acquire(scheduler);
    third.acquire(scheduler);

    first.release();   // the permit passes to the third lock, whose grant is now signalled
    third.release();   // ... which gives up before its grant ran
    // Third's release returns the handed-over permit exactly once: the count is 1, and second's
    // release later brings it to 2, not 3.
    EXPECT_EQ(1, semaphore->getFreeCount());
    scheduler.runOnce(0);
    EXPECT_EQ(0, users[2].grants.load());

    second.release();
    EXPECT_EQ(2, semaphore->getFreeCount());
}

TEST_F(JAsyncSemaphoreTest, SignalledPermitGivenUpPassesToTheNextWaiter)
{
    auto semaphore = std::make_shared<JAsyncSemaphore>(1);
    GrantCounter users[3];
    JAsyncSemaphoreLock holder(semaphore, &users[0]);
    JAsyncSemaphoreLock quitter(semaphore, &users[1]);
    JAsyncSemaphoreLock patient(semaphore, &users[2]);
    holder.acquire(scheduler);
    quitter.acquire(scheduler);
    patient.acquire(scheduler);

    holder.release();
    // Here the permit goes on to patient instead of back to the free count, and patient is granted
    // on the next turn.
    quitter.release();
    scheduler.runOnce(0);
    EXPECT_EQ(0, users[1].grants.load());
    EXPECT_EQ(1, users[2].grants.load());
    EXPECT_EQ(0, semaphore->getFreeCount());
    patient.release();
    EXPECT_EQ(1, semaphore->getFreeCount());
}

TEST_F(JAsyncSemaphoreTest, LockDestroyedWhileItsGrantIsSignalledIsNeverCalled)
{
    auto semaphore = std::make_shared<JAsyncSemaphore>(1);
    GrantCounter users[2];
    JAsyncSemaphoreLock holder(semaphore, &users[0]);
    auto waiter = std::make_unique<JAsyncSemaphoreLock>(semaphore, &users[1]);
    holder.acquire(scheduler);
    waiter->acquire(scheduler);
    holder.release();
    // Destroying the waiter after the hand-over returns the permit, and its grant never runs.
    waiter.reset();

    scheduler.runOnce(0);
    EXPECT_EQ(0, users[1].grants.load());
    EXPECT_EQ(1, semaphore->getFreeCount());
}

TEST_F(JAsyncSemaphoreTest, SecondAcquireOfALockTakesNoSecondPermit)
{
    auto semaphore = std::make_shared<JAsyncSemaphore>(2);
    GrantCounter user;
    {
        JAsyncSemaphoreLock lock(semaphore, &user);
        lock.acquire(scheduler);
        // The second acquire on a held lock takes nothing, leaving one grant and one permit used;
        // the scope end destroys the lock, which frees the permit.
        lock.acquire(scheduler);
        EXPECT_EQ(1, user.grants.load());
        EXPECT_EQ(1, semaphore->getFreeCount());
    }
    EXPECT_EQ(2, semaphore->getFreeCount());
}

TEST(JAsyncSemaphoreDriverTest, WaitingGrantRunsOnTheWaitersSchedulerThread)
{
    auto semaphore = std::make_shared<JAsyncSemaphore>(1);
    JSchedulerDriver holderDriver(u"Holder", 5);
    JSchedulerDriver waiterDriver(u"Waiter", 5);
    ASSERT_EQ(QvError::eNoError, holderDriver.start().getCode());
    ASSERT_EQ(QvError::eNoError, waiterDriver.start().getCode());
    GrantCounter holderUser;
    GrantCounter waiterUser;
    JAsyncSemaphoreLock holder(semaphore, &holderUser);
    JAsyncSemaphoreLock waiter(semaphore, &waiterUser);

    // Injects the body as a task on the driver's loop and waits until it has run once, so acquire
    // and release run on that driver's thread.
    auto onLoop = [](JSchedulerDriver& driver, std::function<void(IScheduler&)> body) {
        auto task = std::make_shared<LambdaSchedulerTask>(std::move(body));
        EXPECT_EQ(QvError::eNoError, driver.injectTask(task, false).getCode());
        EXPECT_TRUE(eventually([&] { return task->finishedRuns() == 1; }));
    };
    onLoop(holderDriver, [&](IScheduler& loop) { holder.acquire(loop); });
    EXPECT_EQ(holderDriver.getThreadId(), holderUser.thread.load());
    onLoop(waiterDriver, [&](IScheduler& loop) { waiter.acquire(loop); });
    EXPECT_EQ(0, waiterUser.grants.load());

    onLoop(holderDriver, [&](IScheduler&) { holder.release(); });
    // The holder releases on its own thread, yet the waiter's grant is delivered on the waiter
    // driver's thread.
    ASSERT_TRUE(eventually([&] { return waiterUser.grants.load() == 1; }));
    EXPECT_EQ(waiterDriver.getThreadId(), waiterUser.thread.load());
    EXPECT_EQ(0, semaphore->getFreeCount());

    onLoop(waiterDriver, [&](IScheduler&) { waiter.release(); });
    EXPECT_EQ(1, semaphore->getFreeCount());
    holderDriver.stop();
    waiterDriver.stop();
    holderDriver.join();
    waiterDriver.join();
}

} // namespace
} // namespace j_async_semaphore_test
} // namespace sockets::jscheduler
