/*
 * Tests ProcessWaitObject, which wraps a ProcessHandle as a sync::KernelObject so a process's end
 * can be waited on with sync::waitForMultipleObjects alongside other objects. It checks that a
 * null handle is refused, that a multi-object wait wakes with the process's index when another
 * thread terminates the process, and that the object stays signalled. It also checks that
 * destroying the object leaves a running process untouched.
 */
#include "platform/process/ProcessWaitObject.h"

#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "tests/platform/process/LaunchedChild.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform::process {
namespace {

TEST(ProcessWaitObjectTest, NullHandleIsRefused)
{
    std::shared_ptr<ProcessWaitObject> object;
    // Creation fails and leaves the output pointer null.
    EXPECT_EQ(ProcessWaitObject::create(ProcessHandle(), object), kErrorInvalidHandle);
    EXPECT_EQ(object, nullptr);
}

TEST(ProcessWaitObjectTest, WaitOnSeveralObjectsWakesWhenTheProcessEnds)
{
    CreatedProcess sleeper = qvtest::launchOrFail("/bin/sleep", {"300"});
    std::shared_ptr<ProcessWaitObject> ended;
    ASSERT_EQ(ProcessWaitObject::create(sleeper.process, ended), kErrorSuccess);
    EXPECT_EQ(ended->processId(), sleeper.processId);
    // This event is never set, so only the process can end the wait.
    const auto never = std::make_shared<sync::Event>(true, false);
    sync::KernelObject* const objects[] = {never.get(), ended.get()};
    EXPECT_EQ(sync::waitForMultipleObjects(objects, false, 0).code, sync::kWaitTimeout);

    // The end comes from another thread while this one sleeps in the wait.
    std::thread terminator([&] { EXPECT_EQ(sleeper.process.terminate(1), kErrorSuccess); });
    // The process is second in the array, so the wait answers kWaitObject0 + 1.
    EXPECT_EQ(sync::waitForMultipleObjects(objects, false, sync::kInfinite).code, sync::kWaitObject0 + 1);
    terminator.join();
    // Nothing is consumed: the process stays signalled.
    EXPECT_EQ(sync::waitForSingleObject(*ended, 0).code, sync::kWaitObject0);
}

TEST(ProcessWaitObjectTest, ObjectOfARunningProcessGoesWithoutWaitingForIt)
{
    CreatedProcess sleeper = qvtest::launchOrFail("/bin/sleep", {"300"});
    {
        std::shared_ptr<ProcessWaitObject> object;
        // The object goes at the end of this scope; the sleeper must still be running afterwards.
        ASSERT_EQ(ProcessWaitObject::create(sleeper.process, object), kErrorSuccess);
    }
    EXPECT_EQ(sleeper.process.wait(0).waitCode, kWaitTimeout);
    EXPECT_EQ(sleeper.process.terminate(1), kErrorSuccess);
}

}  // namespace
}  // namespace platform::process
