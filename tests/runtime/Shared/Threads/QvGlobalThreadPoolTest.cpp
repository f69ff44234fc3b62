/*
 * Checks the lifecycle of the process-wide pool: the first init creates a pool named
 * QvGlobalThreadPool, and a second init still answers eNoError but keeps that same pool and logs
 * "already initialized" exactly once. Shutdown empties the global slot and stops the pool, so it
 * refuses new tasks with eSomeError, and a repeated shutdown answers eNotInitialized.
 */
#include "runtime/Shared/Threads/QvGlobalThreadPool.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "runtime/Shared/Threads/QvEmptyTask.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"
#include "tests/support/WideText.h"

namespace {

TEST(QvGlobalThreadPoolTest, InitTwiceKeepsTheFirstPoolAndSaysSoOnce)
{
    qvtest::LogRecorder log;
    ASSERT_EQ(QvGlobalThreadPool::init().getCode(), QvError::eNoError);
    const std::shared_ptr<QvDynamicThreadPool> first = QvGlobalThreadPool::get();
    ASSERT_TRUE(first);
    EXPECT_EQ(qvtest::wide(first->getName()), u"QvGlobalThreadPool");
    EXPECT_EQ(log.count(u"already initialized"), 0u);

    EXPECT_EQ(QvGlobalThreadPool::init().getCode(), QvError::eNoError);
    EXPECT_EQ(QvGlobalThreadPool::get(), first);
    const auto lines = log.find(u"QvGlobalThreadPool::init(): already initialized", 0);
    EXPECT_EQ(lines.size(), 1u);

    auto task = std::make_shared<QvEmptyTask>();
    ASSERT_EQ(first->addTask(task).getCode(), QvError::eNoError);
    // An empty task run to completion shows that the kept pool still has working threads before
    // shutdown.
    EXPECT_EQ(task->waitForCompletion(QvSync::kInfinite).getCode(), QvError::eNoError);

    EXPECT_EQ(QvGlobalThreadPool::shutdown().getCode(), QvError::eNoError);
    EXPECT_FALSE(QvGlobalThreadPool::get());
    // The stopped pool takes no more work.
    EXPECT_EQ(first->addTask(std::make_shared<QvEmptyTask>()).getCode(), QvError::eSomeError);
    EXPECT_EQ(QvGlobalThreadPool::shutdown().getCode(), QvError::eNotInitialized);
}

} // namespace
