/*
 * Tests LogicalThreadPool together with the PooledLogicalThread handles it creates. Starting a
 * handle borrows one of the pool's threads, and stopping it gives that thread back. The pool makes
 * threads through its factory only when needed, stays within its configured minimum and maximum,
 * and stops a thread once nothing is lent on it. The scripted threads have no OS thread, so a test
 * can read their running and finished flags directly. The factory keeps the name and object of
 * each thread in creation order, so the tests can tell which pool thread a handle borrowed by
 * comparing services.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/schedule/thread/LogicalThreadPool.h"
#include "comm/schedule/thread/PooledLogicalThread.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/service/ThreadServices.h"

using namespace comm::schedule::thread;
using comm::thread::service::IThreadServices;

namespace logical_thread_pool_test {

// getService hands out an empty service with 2000 for every id; timeProvider is null, so these
// services carry no clock.
class LockedServicesForPool final : public IThreadServices
{
public:
    int32 getService(int32, std::shared_ptr<comm::thread::service::IThreadService>& out) const override
    {
        out.reset();
        return 2000;
    }
    int32 setService(int32, std::shared_ptr<comm::thread::service::IThreadService>) override { return 2000; }
    std::shared_ptr<comm::thread::ILockable> lockable() const override { return _lock; }
    std::shared_ptr<comm::time::ITimeProvider> timeProvider() const override { return nullptr; }

private:
    std::shared_ptr<comm::thread::ILockable> _lock =
        std::make_shared<comm::thread::Lockable<QvMutex>>(u"LockedServicesForPool");
};

// A logical thread without an OS thread: running from start to stop, finished
// once joined after the stop.
class ScriptedLogicalThread final : public ILogicalThread
{
public:
    explicit ScriptedLogicalThread(const QvString& name) : _name(name) {}

    int32 start() override
    {
        _running = true;
        return 2000;
    }
    int32 stop() override
    {
        _running = false;
        _stopped = true;
        return 2000;
    }
    int32 join(int32) override
    {
        // A thread counts as finished only if stop came before join; a join without a stop leaves
        // it unfinished.
        _finished = _stopped;
        return 2000;
    }
    bool isRunning() override { return _running; }
    bool isFinished() override { return _finished; }
    const QvString& name() const override { return _name; }
    std::shared_ptr<IThreadServices> services() override { return _services; }
    std::shared_ptr<comm::thread::IThreadContext> boundContext() override { return nullptr; }
    int32 bind(std::shared_ptr<comm::thread::IThreadContext>) override { return 2000; }
    void notify() override {}

private:
    QvString _name;
    bool _running = false;
    bool _stopped = false;
    bool _finished = false;
    // Each scripted thread owns a separate services object, so comparing services() identifies the
    // pool thread behind a handle.
    std::shared_ptr<IThreadServices> _services = std::make_shared<LockedServicesForPool>();
};

class ScriptedThreadFactory final : public ILogicalThreadFactory
{
public:
    // Pushes to names and made together, so made[i] is always the thread named names[i].
    int32 createThread(const QvString& name, std::shared_ptr<ILogicalThread>& out) override
    {
        names.push_back(name);
        auto thread = std::make_shared<ScriptedLogicalThread>(name);
        made.push_back(thread);
        out = thread;
        return 2000;
    }

    std::vector<QvString> names;
    std::vector<std::shared_ptr<ScriptedLogicalThread>> made;
};

class LogicalThreadPoolTest : public testing::Test
{
protected:
    // Runs even after a failed assertion, so every test's pool is stopped and joined.
    void TearDown() override
    {
        pool->stop();
        pool->join(-1);
    }

    // Makes a handle through the pool and starts it; the start is what borrows a pool thread.
    std::shared_ptr<ILogicalThread> startedPooledThread(const QvString& name)
    {
        std::shared_ptr<ILogicalThread> thread;
        EXPECT_EQ(pool->createThread(name, thread), 2000);
        EXPECT_EQ(thread->start(), 2000);
        return thread;
    }

    std::shared_ptr<ScriptedThreadFactory> factory = std::make_shared<ScriptedThreadFactory>();
    std::shared_ptr<LogicalThreadPool> pool = std::make_shared<LogicalThreadPool>(factory);
};

} // namespace logical_thread_pool_test

using namespace logical_thread_pool_test;

TEST_F(LogicalThreadPoolTest, PooledThreadsShareOnePoolThreadUntilTheLastOneStops)
{
    // Minimum 0, maximum 1, threshold 1: no thread exists at start, and at most one can ever be
    // made.
    ASSERT_EQ(pool->configure(0, 1, 1), 2000);
    ASSERT_EQ(pool->start(), 2000);
    EXPECT_TRUE(factory->names.empty()) << "threads are made on the first acquire";

    const auto first = startedPooledThread(u"first");
    const auto second = startedPooledThread(u"second");
    ASSERT_EQ(factory->names, std::vector<QvString>{QvString(u"LogicalPool.1")});
    EXPECT_EQ(first->services(), second->services()) << "both borrow LogicalPool.1";
    EXPECT_TRUE(first->isRunning());

    // Releasing the first handle leaves the pool thread running because the second still holds it.
    EXPECT_EQ(first->stop(), 2000);
    EXPECT_TRUE(factory->made[0]->isRunning()) << "still lent to the second";
    EXPECT_EQ(second->stop(), 2000);
    EXPECT_FALSE(factory->made[0]->isRunning()) << "stopped with the last release";
    // The first handle reports finished, and join(0) succeeds without waiting.
    EXPECT_TRUE(first->isFinished());
    EXPECT_EQ(first->join(0), 2000);

    // The stopped pool thread is not reused: the next start makes a new one, and the numbering
    // continues at 2.
    const auto third = startedPooledThread(u"third");
    ASSERT_EQ(factory->names.size(), 2u);
    EXPECT_EQ(factory->names[1], QvString(u"LogicalPool.2"));
    EXPECT_EQ(third->services(), factory->made[1]->services());
    // Stopped here so its release happens before TearDown stops the pool.
    third->stop();
}

TEST_F(LogicalThreadPoolTest, MaximumBelowTheMinimumIsTheMinimum)
{
    // The minimum of 2 is above the maximum of 1, so the pool treats the maximum as 2 and makes
    // both threads at start.
    ASSERT_EQ(pool->configure(2, 1, 1), 2000);
    ASSERT_EQ(pool->start(), 2000);
    EXPECT_EQ(factory->names.size(), 2u) << "the minimum is made at start";
    // Three acquires against two threads: one thread ends up lent twice, and the first two
    // acquires go to different threads.
    std::vector<std::shared_ptr<ILogicalThread>> lent(3);
    for (auto& thread : lent)
        ASSERT_EQ(pool->acquire(thread), 2000);
    EXPECT_EQ(factory->names.size(), 2u) << "no third thread above the maximum of 2";
    EXPECT_NE(lent[0], lent[1]) << "the least lent thread goes first";

    // With the maximum raised to 3 and a threshold of 1, the next acquire makes a third thread
    // because each existing thread already has a lend.
    ASSERT_EQ(pool->configure(0, 3, 1), 2000);
    std::shared_ptr<ILogicalThread> more;
    ASSERT_EQ(pool->acquire(more), 2000);
    EXPECT_EQ(factory->names.size(), 3u) << "every thread reached the threshold";
    for (auto& thread : lent)
        pool->release(thread);
    pool->release(more);
    // After every lend is released, refresh stops any thread that is idle and above the minimum;
    // with minimum 0, that means all three.
    EXPECT_EQ(pool->refresh(0), 2000);
    for (const auto& made : factory->made)
        EXPECT_FALSE(made->isRunning()) << "nothing lent, minimum 0";
}

TEST_F(LogicalThreadPoolTest, WrongStatesAndMissingParts)
{
    std::shared_ptr<ILogicalThread> thread;
    // Before start, acquire, createThread and join all give 2019; a pool with a null factory fails
    // start with 2021.
    EXPECT_EQ(pool->acquire(thread), 2019);
    EXPECT_EQ(pool->createThread(u"early", thread), 2019);
    EXPECT_EQ(pool->join(0), 2019);
    EXPECT_EQ(LogicalThreadPool(nullptr).start(), 2021);

    // An empty weak pointer gives the handle no lender, so start has nothing to borrow from.
    PooledLogicalThread orphan(u"orphan", std::weak_ptr<ILogicalThreadLender>());
    EXPECT_EQ(orphan.join(0), 2019) << "never started";
    EXPECT_EQ(orphan.start(), 2021) << "no pool";
    EXPECT_EQ(orphan.bind(nullptr), 2006);
    EXPECT_EQ(orphan.services(), nullptr);
    // stop and join still succeed after the failed start, and the handle has no services.
    EXPECT_EQ(orphan.stop(), 2000);
    EXPECT_EQ(orphan.join(-1), 2000);

    ASSERT_EQ(pool->start(), 2000);
    pool->stop();
    EXPECT_EQ(pool->acquire(thread), 2019) << "a stopped pool lends nothing";
}

TEST_F(LogicalThreadPoolTest, VisitorRunsInsideEachRunningThreadsServices)
{
    ASSERT_EQ(pool->configure(2, 2, 1), 2000);
    // Before start the visitor is refused with 2019; after start a null visitor gives 2022.
    EXPECT_EQ(pool->visitThreads([](const std::shared_ptr<ILogicalThread>&) {}), 2019);
    ASSERT_EQ(pool->start(), 2000);
    EXPECT_EQ(pool->visitThreads(nullptr), 2022);

    std::vector<std::shared_ptr<IThreadServices>> seen;
    // The visitor runs once for each pool thread in creation order, with that thread's services
    // installed on the calling thread for each call.
    ASSERT_EQ(pool->visitThreads([&](const std::shared_ptr<ILogicalThread>& thread) {
        EXPECT_EQ(comm::thread::service::getThreadServices(), thread->services());
        seen.push_back(comm::thread::service::getThreadServices());
    }),
              2000);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], factory->made[0]->services());
    EXPECT_EQ(seen[1], factory->made[1]->services());
    EXPECT_EQ(comm::thread::service::getThreadServices(), nullptr) << "the caller's services come back";
}
