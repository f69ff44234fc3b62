/*
 * Tests ServicesWarden. On lock it takes its own lock and the application's thread-services lock
 * and installs those services for the calling thread. On unlock it restores the thread's earlier
 * services and frees both locks. freeForOthers probes a lock from another thread, and assembled
 * builds a fresh set of thread services. The tests cover a second lock by the holder, two wardens
 * nested on one thread, the per-thread entered flag, and refusal when the services or the lock are
 * missing.
 */
#include <gtest/gtest.h>

#include <future>

#include "comm/rpcapi/agent/ServicesWarden.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/service/ThreadServices.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"
#include "tests/support/LogCapture.h"

using comm::rpcapi::agent::ServicesWarden;
namespace service = comm::thread::service;

namespace services_warden_test {

// Whether another thread can take the lock within the bound (it lets go at once).
bool freeForOthers(comm::thread::ILockable& lock)
{
    // Runs on a separate thread, so the probe does not count as the holder; it succeeds only if
    // that thread gets the lock and releases it.
    auto taken = std::async(std::launch::async, [&] {
        if (lock.lock() != 2000) return false;
        lock.unlock();
        return true;
    });
    return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready && taken.get();
}

std::shared_ptr<service::IThreadServices> assembled()
{
    qvtest::AssembledServices services;
    // Returns null when assembly fails, which the tests catch with ASSERT_NE.
    return qvtest::assembleServices(services) == 2000 ? services.services : nullptr;
}

} // namespace services_warden_test

using namespace services_warden_test;

TEST(ServicesWardenTest, LockInstallsTheApplicationThreadsServicesUntilUnlock)
{
    const auto application = assembled();
    const auto own = assembled();
    ASSERT_NE(application, nullptr);
    ASSERT_NE(own, nullptr);
    const auto lock = std::make_shared<comm::thread::Lockable<QvMutex>>(u"ServicesWarden::Lock");
    ServicesWarden warden(application, lock);

    // Unlocking a warden that was never locked still returns 2000.
    EXPECT_EQ(warden.unlock(), 2000) << "not locked";
    // own stands for the thread's earlier services, which unlock must put back.
    service::setThreadServices(own);
    ASSERT_EQ(warden.lock(), 2000);
    EXPECT_EQ(service::getThreadServices(), application);
    // A second lock by the same thread returns 2029 and changes nothing, so a single unlock later
    // frees everything.
    EXPECT_EQ(warden.lock(), 2029) << "a second lock by the holder";
    EXPECT_EQ(service::getThreadServices(), application);
    // Another thread waits for the services' lock until the holder unlocks.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        if (application->lockable()->lock() != 2000) return;
        taken = true;
        application->lockable()->unlock();
    });
    // After the fixed wait, the other thread has had time to try the lock and must still be
    // blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken.load());
    EXPECT_EQ(warden.unlock(), 2000);
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(service::getThreadServices(), own);
    EXPECT_TRUE(freeForOthers(*lock)) << "one unlock releases the holder's lock";
    EXPECT_TRUE(freeForOthers(*application->lockable()));
    // A further unlock after the release returns 2000, as it did at the start.
    EXPECT_EQ(warden.unlock(), 2000);
    // Clears the thread services so that later tests on this thread start with none.
    service::setThreadServices(nullptr);
}

TEST(ServicesWardenTest, AThreadHasEnteredFromItsFirstLockUntilItsLastUnlock)
{
    const auto first = assembled();
    const auto second = assembled();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ServicesWarden one(first, std::make_shared<comm::thread::Lockable<QvMutex>>(u"ServicesWarden::Lock"));
    ServicesWarden two(second, std::make_shared<comm::thread::Lockable<QvMutex>>(u"ServicesWarden::Lock"));
    const auto enteredElsewhere = [] {
        // The flag is read on a fresh thread, which has entered nothing.
        return std::async(std::launch::async, [] { return ServicesWarden::enteredOnThisThread(); }).get();
    };

    EXPECT_FALSE(ServicesWarden::enteredOnThisThread());
    ASSERT_EQ(one.lock(), 2000);
    EXPECT_TRUE(ServicesWarden::enteredOnThisThread());
    EXPECT_EQ(one.lock(), 2029) << "a second lock by the holder";
    // A second warden nests inside the first on the same thread.
    ASSERT_EQ(two.lock(), 2000) << "another endpoint entered from inside the first";
    EXPECT_FALSE(enteredElsewhere()) << "only the holder has entered";
    EXPECT_EQ(two.unlock(), 2000);
    EXPECT_TRUE(ServicesWarden::enteredOnThisThread()) << "still inside the first";
    EXPECT_EQ(one.unlock(), 2000);
    EXPECT_FALSE(ServicesWarden::enteredOnThisThread()) << "the refused lock left nothing behind";
    service::setThreadServices(nullptr);
}

TEST(ServicesWardenTest, AWardenWithoutServicesOrLockRefusesAndLeavesTheLockFree)
{
    qvtest::LogCapture capture;
    const auto lock = std::make_shared<comm::thread::Lockable<QvMutex>>(u"ServicesWarden::Lock");
    // Without services the lock fails with 2035, and the 7 shows up as the session number in the
    // logged component.
    ServicesWarden empty(nullptr, lock, 7);
    EXPECT_EQ(empty.lock(), 2035);
    const auto records = capture.snapshot();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().component, u"Session 7 ServicesWarden::");
    EXPECT_EQ(records.back().message.rfind(u"lock: failed to acquire the lock on thread-specific services", 0), 0u);
    // The failed lock must not leave the warden's own lock held.
    EXPECT_TRUE(freeForOthers(*lock));
    EXPECT_EQ(empty.unlock(), 2000);

    ServicesWarden lockless(assembled(), nullptr);
    // Without a lock, both lock and unlock return 2021.
    EXPECT_EQ(lockless.lock(), 2021);
    EXPECT_EQ(lockless.unlock(), 2021);

    ServicesWarden released(assembled(), lock);
    // releaseServices drops the services, so a later lock fails like the warden that was built
    // without any.
    released.releaseServices();
    EXPECT_EQ(released.lock(), 2035);
    EXPECT_TRUE(freeForOthers(*lock));
}
