#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "comm/schedule/thread/LogicalScheduler.h"
#include "comm/schedule/thread/LogicalSchedulerBinding.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/QvThreadFactory.h"
#include "comm/thread/service/ThreadServices.h"
#include "comm/time/PlatformTime.h"
#include "tests/support/LogCapture.h"

using namespace comm::schedule;
using namespace comm::schedule::thread;
using comm::thread::service::IThreadServices;

namespace logical_scheduler_test {

// now and resync both return the constructor value, so a test can tell whether this clock is the
// one installed on the thread.
class FixedTimeProviderForLogical final : public comm::time::ITimeProvider
{
public:
    explicit FixedTimeProviderForLogical(int64 value) : _value(value) {}
    int64 now() override { return _value; }
    int64 resync() override { return _value; }

private:
    int64 _value;
};

// Services that hold only a named lock and a fixed clock; getService clears the output and reports
// 2000 for any id, and setService stores nothing.
class LockedServicesForLogical final : public IThreadServices
{
public:
    explicit LockedServicesForLogical(int64 time)
        : _lock(std::make_shared<comm::thread::Lockable<QvMutex>>(u"LockedServicesForLogical")),
          _time(std::make_shared<FixedTimeProviderForLogical>(time))
    {
    }
    int32 getService(int32, std::shared_ptr<comm::thread::service::IThreadService>& out) const override
    {
        out.reset();
        return 2000;
    }
    int32 setService(int32, std::shared_ptr<comm::thread::service::IThreadService>) override { return 2000; }
    std::shared_ptr<comm::thread::ILockable> lockable() const override { return _lock; }
    std::shared_ptr<comm::time::ITimeProvider> timeProvider() const override { return _time; }

private:
    std::shared_ptr<comm::thread::ILockable> _lock;
    std::shared_ptr<comm::time::ITimeProvider> _time;
};

// Records what the calling thread sees while it runs.
class ObservingSchedulerForLogical final : public IScheduler
{
public:
    // Returns 1001 rather than 2000, so any 2000 the wrapper reports comes from its own mapping
    // and not from passing the inner result through.
    int32 run(int64) override
    {
        ++runs;
        seenServices = comm::thread::service::getThreadServices();
        seenTime = comm::time::nowMicroseconds();
        return 1001;
    }
    // A fixed 77 lets the test see that nextRun passes the inner scheduler's answer through
    // unchanged.
    int64 nextRun(int64) override { return 77; }
    int32 setNotifiable(std::shared_ptr<comm::notify::INotifiable>) override { return 2000; }

    int runs = 0;
    std::shared_ptr<IThreadServices> seenServices;
    int64 seenTime = 0;
};

} // namespace logical_scheduler_test

using namespace logical_scheduler_test;

TEST(LogicalSchedulerTest, RunsInsideItsServicesAndRestoresTheThread)
{
    auto services = std::make_shared<LockedServicesForLogical>(123456789);
    auto scheduler = std::make_shared<ObservingSchedulerForLogical>();
    LogicalScheduler logical(scheduler, services, u"conn");
    // Taken before the run so the test can prove the thread's earlier services come back
    // afterward.
    const auto before = comm::thread::service::getThreadServices();

    EXPECT_EQ(logical.run(1), 2000) << "success codes are mapped to 2000";
    EXPECT_EQ(scheduler->seenServices, services);
    EXPECT_EQ(scheduler->seenTime, 123456789);
    EXPECT_EQ(logical.runs(), 1);
    EXPECT_EQ(logical.nextRun(1), 77);
    EXPECT_EQ(comm::thread::service::getThreadServices(), before);
    // Once the run is over the fixed clock is gone, so real time no longer reads 123456789.
    EXPECT_NE(comm::time::nowMicroseconds(), 123456789);
}

// With null services both calls are refused: run gives 2035 and nextRun gives 0, neither counter
// moves, and each call logs once at level 2.
TEST(LogicalSchedulerTest, WithoutServicesNothingRuns)
{
    qvtest::LogCapture capture;
    auto scheduler = std::make_shared<ObservingSchedulerForLogical>();
    LogicalScheduler logical(scheduler, nullptr, u"conn");
    EXPECT_EQ(logical.run(1), 2035);
    EXPECT_EQ(logical.nextRun(1), 0);
    EXPECT_EQ(logical.runs(), 0);
    EXPECT_EQ(scheduler->runs, 0);
    EXPECT_EQ(capture.count(2, u"run: failed to acquire services for the scheduler"), 1u);
    EXPECT_EQ(capture.count(2, u"nextRun: failed to acquire services for the scheduler"), 1u);
}

// begin installs the services, and the clock then reads 555. If other code replaces the services
// before end, end keeps that replacement but still removes the binding's own clock. A second begin
// and end with nothing else installed leaves the thread without services.
TEST(LogicalSchedulerBindingTest, EndLeavesServicesThatOtherCodeInstalled)
{
    auto services = std::make_shared<LockedServicesForLogical>(555);
    LogicalSchedulerBinding binding(nullptr, services);
    ASSERT_EQ(binding.begin(), 2000);
    EXPECT_EQ(comm::thread::service::getThreadServices(), services);
    EXPECT_EQ(comm::time::nowMicroseconds(), 555);

    auto replacement = std::make_shared<LockedServicesForLogical>(1);
    ASSERT_EQ(comm::thread::service::setThreadServices(replacement), 2000);
    EXPECT_EQ(binding.end(), 2000);
    EXPECT_EQ(comm::thread::service::getThreadServices(), replacement);
    EXPECT_NE(comm::time::nowMicroseconds(), 555) << "the binding's time provider is taken out";
    // Clears the replacement so the second begin and end start from a thread with no services.
    comm::thread::service::setThreadServices(nullptr);

    ASSERT_EQ(binding.begin(), 2000);
    EXPECT_EQ(binding.end(), 2000);
    EXPECT_EQ(comm::thread::service::getThreadServices(), nullptr);
}

// A binding that has a context but null services fails begin with 2021. When it is used as a
// thread's context, the thread still joins with 2000 but never runs its work.
TEST(LogicalSchedulerBindingTest, BindingWithoutServicesRunsNothingOnItsThread)
{
    // A minimal context: it supplies only a name, its begin and end succeed, and it has no config
    // or stats.
    struct NamedContextForLogical final : comm::thread::IThreadContext
    {
        const QvString& name() const override { return text; }
        int32 priority() const override { return 3; }
        bool running() const override { return false; }
        bool begun() const override { return false; }
        int32 begin() override { return 2000; }
        int32 end() override { return 2000; }
        std::shared_ptr<SchedulerConfig> config() const override { return nullptr; }
        std::shared_ptr<SchedulerStats> stats() const override { return nullptr; }
        QvString text{u"UnboundLogical"};
    };
    struct CountingWorkForLogical final : comm::thread::IRunnable
    {
        int32 run() override { ++runs; return 2000; }
        int runs = 0;
    };
    auto binding = std::make_shared<LogicalSchedulerBinding>(std::make_shared<NamedContextForLogical>(), nullptr);
    EXPECT_EQ(binding->begin(), 2021);
    comm::thread::QvThreadFactory factory(u"BindingTest");
    auto work = std::make_shared<CountingWorkForLogical>();
    std::shared_ptr<comm::thread::IThread> thread;
    ASSERT_EQ(factory.createThread(work, binding, thread), 2000);
    ASSERT_EQ(thread->start(), 2000);
    EXPECT_EQ(thread->join(-1), 2000);
    // The join succeeds, yet the runnable's counter stays at zero.
    EXPECT_EQ(work->runs, 0);
}
