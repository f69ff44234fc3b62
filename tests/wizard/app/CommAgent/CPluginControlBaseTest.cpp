/*
 * Tests how the plugin control base reports status, using a stub plugin. setStatus hands each
 * listener's callback to the application's thread pool. The tests check ordering, that one
 * listener cannot hold up another, that a destroyed listener is skipped, that only a real change
 * is logged, the registration codes and the stop result. The fixture gives each test a fresh
 * application, whose pool carries the callbacks, and a fresh stub plugin. Results that arrive
 * later are awaited by polling the recording listener up to a deadline, not by joining threads.
 */
#include "wizard/app/CommAgent/CPluginControlBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "PluginFrameworkTestSupport.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "tests/support/LogCapture.h"
#include "wizard/app/CommAgent/CPluginApplication.h"

namespace plugin_framework_test {
namespace {

// Upper bound for every polling wait. It is long enough that a slow machine does not turn a late
// callback into a failure, while a callback that hangs still ends the test.
constexpr auto kPatience = std::chrono::seconds(30);

// Waits until the listener heard the count of statuses.
bool waitForHeard(RecordingStatusListener& listener, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (listener.heard().size() < count) {
        // Returns false rather than asserting, so each caller decides whether a timeout fails its
        // test.
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The short sleep keeps the poll from spinning a core while the pool works.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Holds a pool worker until released.
class BlockingTask final : public QvTask
{
public:
    // The shared future lets many tasks wait on one promise, so a single set_value frees every
    // blocked worker at once.
    explicit BlockingTask(std::shared_future<void> released) : QvTask(u"Blocking", 0), _released(std::move(released)) {}

    void run(QvResult& result, QvThread&) override
    {
        _released.wait();
        result = QvResult(QvError::eNoError);
    }

private:
    std::shared_future<void> _released;
};

class CPluginControlBaseTest : public ::testing::Test
{
protected:
    // The fixture application is built without a log file creator. Its thread pool is the one the
    // tests expect callbacks to run on.
    CPluginApplication application{{.commandLine = u"w.exe", .createLogFileCreator = false}};
    std::shared_ptr<StubPlugin> plugin = std::make_shared<StubPlugin>();
};

TEST_F(CPluginControlBaseTest, AListenerHearsQuickChangesInOrderOnThePoolNeverOnTheSettingThread)
{
    auto listener = std::make_shared<RecordingStatusListener>();
    // Starts true and can only be cleared, so a single callback that runs off the pool makes the
    // final check fail.
    std::atomic<bool> onPool{true};
    const std::shared_ptr<QvDynamicThreadPool> pool = application.getThreadPool();
    // Captures by reference. This is sound because the test waits for all 100 calls before these
    // locals go out of scope.
    listener->onCall = [&] { onPool = onPool && pool->isWorkerThread(); };
    ASSERT_TRUE(plugin->addStatusListener(listener).succeeded());

    // Fifty rounds of two changes give 100 statuses that alternate between Started and Stopped,
    // and the test expects every one of them to be heard.
    for (int round = 0; round < 50; ++round) {
        plugin->setStatus(ePS_Started);
        plugin->setStatus(ePS_Stopped);
    }
    ASSERT_TRUE(waitForHeard(*listener, 100));
    const auto heard = listener->heard();
    for (std::size_t index = 0; index < heard.size(); ++index) {
        // Even indices must be Started and odd ones Stopped, so any reordering on the pool shows
        // up at its index.
        EXPECT_EQ(heard[index].status, index % 2 == 0 ? ePS_Started : ePS_Stopped) << index;
        // Each recorded thread must differ from the test thread, which shows that delivery does
        // not happen inside setStatus itself.
        EXPECT_NE(heard[index].thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(onPool);
}

TEST_F(CPluginControlBaseTest, ABlockedListenerDoesNotHoldUpAnother)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto blocked = std::make_shared<RecordingStatusListener>();
    // This callback waits on the future and keeps a pool worker busy until the test releases it.
    blocked->onCall = [released] { released.wait(); };
    auto free = std::make_shared<RecordingStatusListener>();
    ASSERT_TRUE(plugin->addStatusListener(blocked).succeeded());
    ASSERT_TRUE(plugin->addStatusListener(free).succeeded());

    plugin->setStatus(ePS_Started);
    // The free listener must be heard while the other is still stuck, so callbacks for different
    // listeners are not queued one behind another.
    EXPECT_TRUE(waitForHeard(*free, 1));
    // Expected to be empty while the blocked callback is still waiting on the future.
    EXPECT_TRUE(blocked->heard().empty());
    // Fulfilling the promise lets the blocked callback return, after which its status is recorded.
    release.set_value();
    EXPECT_TRUE(waitForHeard(*blocked, 1));
}

TEST_F(CPluginControlBaseTest, AListenerDestroyedBeforeItsTaskRunsIsSkipped)
{
    // Every worker the pool may have is busy, so the callbacks wait in its queue.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::shared_ptr<QvDynamicThreadPool> pool = application.getThreadPool();
    // Queues one blocking task per allowed thread. With fewer, a free worker could run the doomed
    // callback before the reset below.
    for (uint32 index = 0; index < CPluginApplication::kPoolMaximumThreads; ++index) {
        ASSERT_TRUE(pool->addTask(std::make_shared<BlockingTask>(released)).succeeded());
    }
    // Shared, so the flag outlives the doomed listener. The lambda inside that listener holds its
    // own reference.
    auto called = std::make_shared<std::atomic<bool>>(false);
    auto doomed = std::make_shared<RecordingStatusListener>();
    doomed->onCall = [called] { *called = true; };
    auto witness = std::make_shared<RecordingStatusListener>();
    ASSERT_TRUE(plugin->addStatusListener(doomed).succeeded());
    ASSERT_TRUE(plugin->addStatusListener(witness).succeeded());

    plugin->setStatus(ePS_Started);
    // Drops the test's reference while the callback is still queued. The test relies on nothing
    // else keeping the listener alive, so the queued task finds it gone.
    doomed.reset();
    // Frees every blocking worker, and the queued callbacks then run.
    release.set_value();
    EXPECT_TRUE(waitForHeard(*witness, 1));
    // The witness's task was queued after the doomed one's; give that one time too.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(*called);
}

TEST_F(CPluginControlBaseTest, SetStatusLogsOnlyARealChange)
{
    qvtest::LogCapture capture;
    auto listener = std::make_shared<RecordingStatusListener>();
    ASSERT_TRUE(plugin->addStatusListener(listener).succeeded());
    // Setting Stopped is expected to log nothing and notify no one, so the fresh stub already
    // reports Stopped. The first Failed is the only real change, and the second Failed repeats it.
    plugin->setStatus(ePS_Stopped);
    plugin->setStatus(ePS_Failed);
    plugin->setStatus(ePS_Failed);
    ASSERT_TRUE(waitForHeard(*listener, 1));
    // The extra wait gives a wrongly queued second callback time to arrive before the count is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(listener->heard().size(), 1u);
    EXPECT_EQ(capture.count(0, u"CPluginControlBase::setStatus()(ePS_Failed)"), 1u);
    EXPECT_EQ(capture.count(0, u"CPluginControlBase::setStatus()(ePS_Stopped)"), 0u);
    // Seeded with a different value, so a getStatus that wrote nothing would be caught.
    PluginStatus status = ePS_Stopped;
    ASSERT_TRUE(plugin->getStatus(status).succeeded());
    EXPECT_EQ(status, ePS_Failed);
}

TEST_F(CPluginControlBaseTest, ListenerRegistrationAnswersItsCodes)
{
    auto listener = std::make_shared<RecordingStatusListener>();
    // A null listener is a precondition failure, adding the same listener twice answers eExists,
    // and the second removal answers eNotFound.
    EXPECT_EQ(plugin->addStatusListener(nullptr).getCode(), QvError::ePreconditionFailed);
    EXPECT_TRUE(plugin->addStatusListener(listener).succeeded());
    EXPECT_EQ(plugin->addStatusListener(listener).getCode(), QvError::eExists);
    EXPECT_TRUE(plugin->removeStatusListener(listener).succeeded());
    EXPECT_EQ(plugin->removeStatusListener(listener).getCode(), QvError::eNotFound);
}

TEST_F(CPluginControlBaseTest, TheStopResultIsNoErrorUnlessThePluginSetsOne)
{
    // Seeded with an error, so the check proves that getStopResult overwrites it with eNoError
    // before any stop result has been set.
    QvResult result(QvError::eSomeError);
    ASSERT_TRUE(plugin->getStopResult(result).succeeded());
    EXPECT_EQ(result.getCode(), QvError::eNoError);
    plugin->setStopResult(QvResult(QvError::ePreconditionFailed));
    ASSERT_TRUE(plugin->getStopResult(result).succeeded());
    EXPECT_EQ(result.getCode(), QvError::ePreconditionFailed);
}

} // namespace
} // namespace plugin_framework_test
