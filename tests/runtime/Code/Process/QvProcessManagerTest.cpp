/*
 * Checks the lifecycle of the process-manager singleton. getInstance answers null until the
 * runtime initialisers run, and a second init only logs an already-initialized record and keeps
 * the same instance. runShutdown clears the singleton.
 */
#include "runtime/Code/Process/QvProcessManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "runtime/Shared/Init/RuntimeInitializersStore.h"
#include "tests/support/LogCapture.h"

namespace {

TEST(QvProcessManagerTest, RuntimeInitialiserMakesTheInstanceAndShutdownReleasesIt)
{
    EXPECT_EQ(QvProcessManager::getInstance(), nullptr) << "nothing before the initialisers ran";

    RuntimeInitializersStore& runtime = RuntimeInitializersStore::getInstance();
    runtime.runInitializers();
    ASSERT_EQ(runtime.getResult().getCode(), QvError::eNoError);
    const std::shared_ptr<QvProcessManager> manager = QvProcessManager::getInstance();
    ASSERT_NE(manager, nullptr);
    // The manager must report the same process id that getpid gives for this test process.
    EXPECT_EQ(manager->getCurrentProcessId(), static_cast<uint32>(::getpid()));

    {
        qvtest::LogCapture log;
        // A repeated init succeeds, but it logs exactly one record instead of making a new
        // manager.
        EXPECT_EQ(QvProcessManager::init().getCode(), QvError::eNoError);
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].level, 0);
        EXPECT_EQ(log.records()[0].message, u"QvProcessManager::init(): already initialized");
    }
    EXPECT_EQ(QvProcessManager::getInstance(), manager);

    // Shutdown empties the singleton, but it cannot free a manager that the local shared_ptr still
    // owns.
    runtime.runShutdown();
    EXPECT_EQ(QvProcessManager::getInstance(), nullptr);
    // A pointer taken before the shutdown keeps the manager usable.
    EXPECT_NE(manager->getCurrentProcessId(), 0u);
}

} // namespace
