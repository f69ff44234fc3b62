/*
 * Checks JSchedulerContainer, which makes named scheduler drivers that each run their own thread.
 * It hands out ids counting down from -1 that are never reused, even after a failed create. It
 * finds drivers by id, destroys them, and stops and joins them all when it goes. A factory passed
 * to the constructor lets the tests supply drivers whose start hook fails, or none at all. The
 * last test destroys a scheduler from a task running on that same scheduler's thread.
 */
#include "sockets/JScheduler/JSchedulerContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jscheduler {
namespace j_scheduler_container_test {
namespace {

// The loop timeout in milliseconds that every driver here gets.
constexpr uint32 kLoopTimeoutMs = 5;

// Any status other than eYes counts as not running.
bool isRunning(JSchedulerDriver& driver)
{
    return driver.isRunning().getCode() == QvStatus::eYes;
}

TEST(JSchedulerContainerTest, IdsCountDownFromMinusOneAndDestroyReturnsAfterTheThreadEnded)
{
    JSchedulerContainer container;
    int32 first = 0;
    int32 second = 0;
    ASSERT_EQ(QvError::eNoError, container.createScheduler(u"First", kLoopTimeoutMs, first).getCode());
    ASSERT_EQ(QvError::eNoError, container.createScheduler(u"Second", kLoopTimeoutMs, second).getCode());
    EXPECT_EQ(-1, first);
    EXPECT_EQ(-2, second);

    std::shared_ptr<JSchedulerDriver> driver;
    ASSERT_TRUE(container.findScheduler(first, driver));
    EXPECT_EQ(u"First", std::u16string(driver->getName().getText()));
    EXPECT_TRUE(isRunning(*driver));

    // Destroy returns only after the thread has ended, so the driver the test still holds is
    // already not running. A failed findScheduler also sets the out pointer to null.
    EXPECT_EQ(QvError::eNoError, container.destroyScheduler(first).getCode());
    EXPECT_FALSE(isRunning(*driver));
    EXPECT_FALSE(container.findScheduler(first, driver));
    EXPECT_EQ(nullptr, driver);

    // Destroying the same id again gives eNotFound, with a message the test looks for.
    const QvResult unknown = container.destroyScheduler(first);
    EXPECT_EQ(QvError::eNotFound, unknown.getCode());
    EXPECT_NE(std::u16string::npos, std::u16string(unknown.getMessage()).find(u"Scheduler not active"));

    int32 third = 0;
    ASSERT_EQ(QvError::eNoError, container.createScheduler(u"Third", kLoopTimeoutMs, third).getCode());
    // After -1 was destroyed, the next id is still -3, so freed ids are not reused.
    EXPECT_EQ(-3, third);
}

class RefusingDriver final : public JSchedulerDriver
{
public:
    RefusingDriver(const QvChar* name, uint32 loopTimeoutMs) : JSchedulerDriver(name, loopTimeoutMs) {}

protected:
    // The container passes this hook's eNotReady back to the caller of createScheduler.
    QvResult onThreadStart() override { return QvResult(QvError::eNotReady); }
};

TEST(JSchedulerContainerTest, DriverWhoseStartFailsIsNotKeptAndItsIdIsNotReused)
{
    bool refuse = true;
    // refuse is captured by reference, so changing it changes the kind of driver the next
    // createScheduler makes.
    JSchedulerContainer container([&refuse](const QvChar* name, uint32 loopTimeoutMs) -> std::shared_ptr<JSchedulerDriver> {
        if (refuse) return std::make_shared<RefusingDriver>(name, loopTimeoutMs);
        return std::make_shared<JSchedulerDriver>(name, loopTimeoutMs);
    });
    int32 id = 0;
    // The refused create still uses up -1 and writes it to id, yet the container keeps no driver
    // under it.
    EXPECT_EQ(QvError::eNotReady, container.createScheduler(u"Refused", kLoopTimeoutMs, id).getCode());
    EXPECT_EQ(-1, id);
    std::shared_ptr<JSchedulerDriver> driver;
    EXPECT_FALSE(container.findScheduler(-1, driver));

    refuse = false;
    ASSERT_EQ(QvError::eNoError, container.createScheduler(u"Accepted", kLoopTimeoutMs, id).getCode());
    EXPECT_EQ(-2, id);
}

TEST(JSchedulerContainerTest, DriverThatCannotBeMadeGivesFailedToCreateScheduler)
{
    // A factory that returns an empty pointer gives eSomeError, with the "Failed to create
    // scheduler" message.
    JSchedulerContainer container([](const QvChar*, uint32) { return std::shared_ptr<JSchedulerDriver>(); });
    int32 id = 0;
    const QvResult failed = container.createScheduler(u"None", kLoopTimeoutMs, id);
    EXPECT_EQ(QvError::eSomeError, failed.getCode());
    EXPECT_NE(std::u16string::npos, std::u16string(failed.getMessage()).find(u"Failed to create scheduler"));
}

TEST(JSchedulerContainerTest, DestructionStopsAndJoinsEveryDriver)
{
    // These pointers outlive the container, so the test can see that its destruction stopped both
    // drivers.
    std::shared_ptr<JSchedulerDriver> first;
    std::shared_ptr<JSchedulerDriver> second;
    {
        JSchedulerContainer container;
        int32 id = 0;
        ASSERT_EQ(QvError::eNoError, container.createScheduler(u"A", kLoopTimeoutMs, id).getCode());
        ASSERT_TRUE(container.findScheduler(id, first));
        ASSERT_EQ(QvError::eNoError, container.createScheduler(u"B", kLoopTimeoutMs, id).getCode());
        ASSERT_TRUE(container.findScheduler(id, second));
    }
    EXPECT_FALSE(isRunning(*first));
    EXPECT_FALSE(isRunning(*second));
}

// A task of the driver destroys its own scheduler: the call answers at once, the
// loop ends after the task, and the driver is joined and freed later.
TEST(JSchedulerContainerTest, DestroyFromTheDriversOwnTaskEndsTheLoopAfterTheTask)
{
    // A weak_ptr lets the test check, once the container is gone, that the driver was freed
    // without keeping it alive.
    std::weak_ptr<JSchedulerDriver> watched;
    std::atomic<int32> answer{-1};
    std::atomic<bool> taskEnded{false};
    std::atomic<bool> onlyTheContainerHoldsIt{false};
    {
        JSchedulerContainer container;
        int32 id = 0;
        ASSERT_EQ(QvError::eNoError, container.createScheduler(u"SelfDestroying", kLoopTimeoutMs, id).getCode());
        std::shared_ptr<JSchedulerDriver> driver;
        ASSERT_TRUE(container.findScheduler(id, driver));
        watched = driver;
        auto task = std::make_shared<test::LambdaSchedulerTask>([&, id](IScheduler&) {
            // The task waits until the test has dropped its own pointer, so during destroy the
            // container holds the only one.
            test::eventually([&] { return onlyTheContainerHoldsIt.load(); });
            answer = container.destroyScheduler(id).getCode();
            taskEnded = true;
        });
        ASSERT_EQ(QvError::eNoError, driver->injectTask(task, false).getCode());
        driver.reset();
        onlyTheContainerHoldsIt = true;
        ASSERT_TRUE(test::eventually([&] { return taskEnded.load(); }));
        EXPECT_EQ(QvError::eNoError, answer.load());
        std::shared_ptr<JSchedulerDriver> found;
        EXPECT_FALSE(container.findScheduler(id, found));
    }
    // Once the container is destroyed, the driver that destroyed itself has been freed.
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace j_scheduler_container_test
} // namespace sockets::jscheduler
