#include "runtime/Shared/Threads/QvCondition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <semaphore.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"

namespace {

using qvtest::eventually;

// Waits on the condition until the flag is set, the way callers use it.
void waitForFlag(QvCondition& condition, QvCriticalSection& section, const bool& flag, std::atomic<int>& waiting)
{
    QvCriticalSectionLock lock(section);
    ++waiting;
    while (!flag) condition.wait(section, QvSync::kInfinite);
}

TEST(QvConditionTest, SignalWakesAWaiter)
{
    QvCondition condition;
    QvCriticalSection section;
    bool ready = false;
    std::atomic<int> waiting{0};
    std::thread waiter([&] { waitForFlag(condition, section, ready, waiting); });
    ASSERT_TRUE(eventually([&] { return waiting.load() == 1; }));
    {
        QvCriticalSectionLock lock(section);
        ready = true;
        EXPECT_EQ(condition.signal().getCode(), QvError::eNoError);
    }
    waiter.join();
}

TEST(QvConditionTest, WaitTimesOutWithTheSectionHeldAgain)
{
    QvCondition condition;
    QvCriticalSection section;
    QvCriticalSectionLock lock(section);
    EXPECT_EQ(condition.wait(section, 5).getCode(), QvError::eTimeout);
    // Still held by this thread: another thread cannot enter.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        QvCriticalSectionLock inner(section);
        entered = true;
    });
    QvThread::sleep(5);
    EXPECT_FALSE(entered.load());
    lock.unlock();
    other.join();
}

TEST(QvConditionTest, BroadcastWithoutWaitersLeavesTheSemaphoreAlone)
{
    QvCondition condition;
    EXPECT_EQ(condition.broadcast().getCode(), QvError::eNoError);
    EXPECT_EQ(condition.signal().getCode(), QvError::eNoError);
    // Nothing was released for a later waiter.
    EXPECT_EQ(static_cast<QvSemaphore&>(condition).wait(0).getCode(), QvError::eTimeout);
}

TEST(QvConditionTest, BroadcastWakesEveryWaiter)
{
    QvCondition condition;
    QvCriticalSection section;
    bool ready = false;
    std::atomic<int> waiting{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) waiters.emplace_back([&] { waitForFlag(condition, section, ready, waiting); });
    ASSERT_TRUE(eventually([&] { return waiting.load() == 4; }));
    {
        QvCriticalSectionLock lock(section);
        ready = true;
        // Every waiter counted itself in before it left the section.
        EXPECT_EQ(condition.broadcast().getCode(), QvError::eNoError);
    }
    for (std::thread& waiter : waiters) waiter.join();
}

// A waiter held inside a signal handler cannot wake, whatever is released.
sem_t gInHandler;
sem_t gLeaveHandler;

void holdingHandler(int)
{
    sem_post(&gInHandler);
    while (sem_wait(&gLeaveHandler) != 0) {
    }
}

// True while the thread sleeps in a futex wait. A waiter of the condition sleeps
// there only inside its semaphore wait, holding none of the semaphore's locks, so
// a handler that stops it there cannot keep broadcast from releasing it.
bool conditionWaiterSleepsInFutex(pid_t threadId)
{
    std::ifstream syscallFile("/proc/self/task/" + std::to_string(threadId) + "/syscall");
    long number = -1;
    return static_cast<bool>(syscallFile >> number) && number == SYS_futex;
}

TEST(QvConditionTest, BroadcastToAWaiterThatDoesNotWakeTimesOut)
{
    sem_init(&gInHandler, 0, 0);
    sem_init(&gLeaveHandler, 0, 0);
    const int signalNumber = SIGRTMIN + 3;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = holdingHandler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(signalNumber, &action, &previous), 0);

    QvCondition condition;
    QvCriticalSection section;
    bool ready = false;
    std::atomic<int> waiting{0};
    std::atomic<pid_t> waiterId{0};
    std::thread waiter([&] {
        waiterId = static_cast<pid_t>(::syscall(SYS_gettid));
        waitForFlag(condition, section, ready, waiting);
    });
    ASSERT_TRUE(eventually([&] { return waiting.load() == 1; }));
    {
        // Once the section is free again, the waiter has counted itself in.
        QvCriticalSectionLock lock(section);
    }
    // Stopped anywhere else, the waiter could hold the semaphore's lock that
    // broadcast needs, and both would wait for each other.
    ASSERT_TRUE(eventually([&] { return conditionWaiterSleepsInFutex(waiterId.load()); }));
    pthread_kill(waiter.native_handle(), signalNumber);
    while (sem_wait(&gInHandler) != 0) {
    }
    {
        QvCriticalSectionLock lock(section);
        ready = true;
        EXPECT_EQ(condition.broadcast().getCode(), QvError::eTimeout);
    }
    sem_post(&gLeaveHandler);
    waiter.join();
    sigaction(signalNumber, &previous, nullptr);
    sem_destroy(&gInHandler);
    sem_destroy(&gLeaveHandler);
}

} // namespace
