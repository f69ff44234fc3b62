/*
 * Two kinds of tests. The first registers the real provider factories and runs the runtime's
 * initializers and shutdown, checking the code each currentProvider and module function returns
 * before start-up (2007), while running (2000, or 2018 for the asynchronous io calls), and after
 * shutdown (2014). The others drive SingletonContainer with a probe factory that returns chosen
 * codes, whose provider records its start, stop and join calls. Together they pin down open,
 * repeated open, close, creation failure and release.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/app/ProviderRegistration.h"
#include "comm/app/thread/PooledThreadingProviderFactory.h"
#include "comm/io/async/DisabledAsyncProviderFactory.h"
#include "comm/provider/SingletonContainer.h"
#include "comm/provider/StartableProviderFactory.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/schedule/thread/SchedulingProviderFactory.h"
#include "comm/thread/ExecutionProviderFactory.h"
#include "comm/time/PlatformTime.h"
#include "comm/time/provider/TimeProviderFactory.h"
#include "runtime/Shared/Init/RuntimeInitializersStore.h"
#include "tests/support/LogCapture.h"

using comm::provider::SingletonContainer;
using comm::provider::StartableProviderFactory;

namespace {

// A startable provider that records its calls and answers the codes it is given.
struct ProbeStartableProvider
{
    // The codes start and stop return. Tests set other values (2019, 2009) to see how the
    // container and factory react.
    int32 startCode = 2000;
    int32 stopCode = 2000;
    int starts = 0;
    int stops = 0;
    int joins = 0;
    int32 joinTimeout = 0;

    int32 start() { ++starts; return startCode; }
    int32 stop() { ++stops; return stopCode; }
    // join always returns 2000, so only stop failures are tested, and joinTimeout keeps the last
    // timeout given.
    int32 join(int32 timeout) { ++joins; joinTimeout = timeout; return 2000; }
};

// Makes what the test sets up: an object or none, and a code.
class ProbeProviderFactory : public StartableProviderFactory<ProbeStartableProvider>
{
public:
    static constexpr uint32 kOrder = 99;

    ProbeProviderFactory() : StartableProviderFactory(u"ProbeProviderFactory") {}

    // Counts every call. It makes an object only if makeObject is set, and returns newCode either
    // way, so a test can get an object with a failing code or no object with code 2000.
    int32 newProvider(std::shared_ptr<ProbeStartableProvider>& out) override
    {
        ++made;
        if (makeObject) {
            out = std::make_shared<ProbeStartableProvider>();
            out->startCode = startCode;
            out->stopCode = stopCode;
        }
        return newCode;
    }
    // Counts the call, then leaves the real release to the base class.
    int32 deleteProvider(std::shared_ptr<ProbeStartableProvider> provider) override
    {
        ++deleted;
        return StartableProviderFactory::deleteProvider(std::move(provider));
    }

    bool makeObject = true;
    int32 newCode = 2000;
    int32 startCode = 2000;
    int32 stopCode = 2000;
    int made = 0;
    int deleted = 0;
};

using ProbeContainer = SingletonContainer<ProbeProviderFactory>;

} // namespace

TEST(ProviderRegistrationTest, ContainersOpenAtStartUpAndCloseAtShutdown)
{
    comm::registerProviderFactories();
    std::shared_ptr<comm::time::TimeProvider> time;
    std::shared_ptr<comm::queues::SharedQueuesProvider> queues;
    // Before the initializers run, every container reports 2007 and leaves its out parameter null.
    EXPECT_EQ(comm::time::TimeProviderFactory::currentProvider(time), 2007);
    EXPECT_EQ(comm::queues::QueuesProviderFactory::currentProvider(queues), 2007);
    EXPECT_EQ(time, nullptr);
    std::shared_ptr<comm::thread::ThreadPoolProvider> execution;
    EXPECT_EQ(comm::thread::ExecutionProviderFactory::currentProvider(execution), 2007);
    std::shared_ptr<comm::schedule::thread::PooledSchedulingProvider> scheduling;
    std::shared_ptr<comm::app::thread::PooledThreadingProvider> threading;
    std::shared_ptr<comm::io::async::DisabledAsyncProvider> async;
    EXPECT_EQ(comm::schedule::thread::SchedulingProviderFactory::currentProvider(scheduling), 2007);
    EXPECT_EQ(comm::app::thread::PooledThreadingProviderFactory::currentProvider(threading), 2007);
    EXPECT_EQ(comm::io::async::DisabledAsyncProviderFactory::currentProvider(async), 2007);
    int64 deviceId = 0;
    EXPECT_EQ(comm::io::async::newDeviceId(deviceId), 2007);
    std::shared_ptr<comm::io::async::IAsyncChannel> channel;
    EXPECT_EQ(comm::io::async::openChannel({}, channel), 2007);

    RuntimeInitializersStore& runtime = RuntimeInitializersStore::getInstance();
    // Running the initializers opens every registered container. After this, each currentProvider
    // returns 2000 with an object.
    runtime.runInitializers();
    ASSERT_TRUE(runtime.getResult().succeeded());
    EXPECT_EQ(comm::time::TimeProviderFactory::currentProvider(time), 2000);
    EXPECT_EQ(comm::queues::QueuesProviderFactory::currentProvider(queues), 2000);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(queues, nullptr);
    ASSERT_EQ(comm::thread::ExecutionProviderFactory::currentProvider(execution), 2000);
    EXPECT_TRUE(execution->isRunning());
    // Opened in order: the scheduling provider found the execution provider.
    EXPECT_EQ(comm::schedule::thread::SchedulingProviderFactory::currentProvider(scheduling), 2000);
    EXPECT_EQ(comm::app::thread::PooledThreadingProviderFactory::currentProvider(threading), 2000);
    EXPECT_EQ(comm::io::async::DisabledAsyncProviderFactory::currentProvider(async), 2000);
    EXPECT_EQ(comm::io::async::newDeviceId(deviceId), 2018) << "asynchronous io is switched off";
    EXPECT_EQ(comm::io::async::openChannel({}, channel), 2018);
    EXPECT_EQ(async->openChannel({}, channel), 2018);
    EXPECT_EQ(channel, nullptr);
    // These references are dropped before shutdown. The test keeps execution to check isStopped
    // afterwards, and keeps time to compare with the process-wide provider.
    scheduling.reset();
    threading.reset();
    async.reset();
    // The time provider serves every thread without a provider of its own.
    std::shared_ptr<comm::time::ITimeProvider> installed = comm::time::exchangeProcessTimeProvider(nullptr);
    EXPECT_EQ(installed, time);
    comm::time::exchangeProcessTimeProvider(installed);
    installed.reset();

    // After shutdown, every container and module function answers 2014, not the 2007 seen before
    // start-up.
    runtime.runShutdown();
    std::shared_ptr<comm::time::TimeProvider> afterTime;
    std::shared_ptr<comm::queues::SharedQueuesProvider> afterQueues;
    EXPECT_EQ(comm::time::TimeProviderFactory::currentProvider(afterTime), 2014);
    EXPECT_EQ(comm::queues::QueuesProviderFactory::currentProvider(afterQueues), 2014);
    EXPECT_EQ(afterTime, nullptr);
    EXPECT_TRUE(execution->isStopped());
    execution.reset();
    EXPECT_EQ(comm::thread::ExecutionProviderFactory::currentProvider(execution), 2014);
    EXPECT_EQ(comm::schedule::thread::SchedulingProviderFactory::currentProvider(scheduling), 2014);
    EXPECT_EQ(comm::app::thread::PooledThreadingProviderFactory::currentProvider(threading), 2014);
    EXPECT_EQ(comm::io::async::DisabledAsyncProviderFactory::currentProvider(async), 2014);
    EXPECT_EQ(comm::io::async::newDeviceId(deviceId), 2014);
    EXPECT_EQ(comm::io::async::openChannel({}, channel), 2014);
    // Shutdown took the time provider out of the process-wide slot, so the exchange returns null.
    EXPECT_EQ(comm::time::exchangeProcessTimeProvider(nullptr), nullptr) << "the released provider was taken out";
}

TEST(SingletonContainerTest, OpenKeepsOneInstanceAndCloseReleasesItOnce)
{
    ProbeContainer container;
    std::shared_ptr<ProbeStartableProvider> current;
    EXPECT_EQ(container.current(current), 2007);

    const std::shared_ptr<ProbeStartableProvider> opened = container.open();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->starts, 1);
    // A second open returns the same instance without calling newProvider again.
    EXPECT_EQ(container.open(), opened);
    EXPECT_EQ(container.made, 1);
    EXPECT_EQ(container.current(current), 2000);
    EXPECT_EQ(current, opened);
    current.reset();

    // close stops the provider, joins it with timeout -1 and deletes it once. A second close
    // returns null and calls nothing again.
    EXPECT_EQ(container.close(), opened);
    EXPECT_EQ(opened->stops, 1);
    EXPECT_EQ(opened->joins, 1);
    EXPECT_EQ(opened->joinTimeout, -1);
    EXPECT_EQ(container.close(), nullptr);
    EXPECT_EQ(container.deleted, 1);
    EXPECT_EQ(opened->stops, 1);
    // A closed container answers 2014, unlike the 2007 of one never opened.
    EXPECT_EQ(container.current(current), 2014);

    // Opening again after the close makes a new instance.
    EXPECT_NE(container.open(), nullptr);
    EXPECT_EQ(container.current(current), 2000);
}

// With no object and code 2004, open returns null and current answers 2007, as if the container
// were never opened. Two level-3 errors are logged.
TEST(SingletonContainerTest, FactoryThatMakesNothingLeavesTheContainerEmpty)
{
    qvtest::LogCapture capture;
    ProbeContainer container;
    container.makeObject = false;
    container.newCode = 2004;
    EXPECT_EQ(container.open(), nullptr);
    std::shared_ptr<ProbeStartableProvider> current;
    EXPECT_EQ(container.current(current), 2007);
    EXPECT_EQ(capture.countStartingWith(3, u"createProvider: failed to create a new provider [(2004)"), 1u);
    EXPECT_EQ(capture.count(3, u"SingletonContainer::open: failed to create a new singleton instance"), 1u);
}

// An object made with a failing code is stopped but never started, yet open still returns it. A
// provider whose start fails with 2019 is logged at level 3 and still returned.
TEST(SingletonContainerTest, ObjectMadeWithAFailureIsStoppedAndAProviderThatFailedToStartIsStillInstalled)
{
    qvtest::LogCapture capture;
    {
        ProbeContainer container;
        container.newCode = 2004;
        const std::shared_ptr<ProbeStartableProvider> opened = container.open();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->stops, 1);
        EXPECT_EQ(opened->starts, 0);
    }
    {
        ProbeContainer container;
        container.startCode = 2019;
        const std::shared_ptr<ProbeStartableProvider> opened = container.open();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->starts, 1);
        EXPECT_EQ(capture.countStartingWith(3, u"createProvider: failed to start the new provider [(2019)"), 1u);
    }
}

// When stop fails with 2009, release still joins and deletes the provider, logs at level 2 and
// returns 2009.
TEST(SingletonContainerTest, ReleaseWhoseStopFailsStillJoinsAndReportsTheStopCode)
{
    qvtest::LogCapture capture;
    ProbeProviderFactory factory;
    auto provider = std::make_shared<ProbeStartableProvider>();
    provider->stopCode = 2009;
    EXPECT_EQ(factory.releaseProvider(provider), 2009);
    EXPECT_EQ(factory.deleted, 1);
    EXPECT_EQ(provider->joins, 1);
    EXPECT_EQ(capture.countStartingWith(2, u"releaseProvider: failed to stop the provider cleanly [(2009)"), 1u);
    // Releasing null returns 2000 and deletes nothing.
    EXPECT_EQ(factory.releaseProvider(nullptr), 2000);
    EXPECT_EQ(factory.deleted, 1);
}
