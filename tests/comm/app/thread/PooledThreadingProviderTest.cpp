/*
 * Exercises the pooled threading provider from end to end. A global environment registers the
 * provider factories and runs the runtime initializers once. Each test then fetches the current
 * provider, creates named application threads and starts them. The tests check which logical pool
 * thread each one borrows, which config and stats nodes appear under threads, what statistics
 * reach the aggregate, and how certificate reloads reach each pool thread's io service. All tests
 * share the one provider, so each test stops and joins its own threads before it ends.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "comm/app/ProviderRegistration.h"
#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/app/thread/PooledThreadingProviderFactory.h"
#include "comm/io/service/IIoFactory.h"
#include "comm/io/service/IoService.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "comm/thread/service/NodeHolderService.h"
#include "runtime/Shared/Init/RuntimeInitializersStore.h"
#include "tests/comm/schedule/thread/ThreadRunLog.h"
#include "tests/support/LogCapture.h"

using namespace comm::app::thread;
using comm::schedule::thread::ILogicalThread;
using comm::schedule::thread::ServicesScope;
using comm::thread::service::IThreadServices;

namespace pooled_threading_provider_test {

// The program's runtime: the providers open before the first test and close
// after the last.
class ProvidersEnvironment final : public testing::Environment
{
public:
    // Factories are registered before the initializers run. The assertion stops the setup if any
    // initializer reported failure.
    void SetUp() override
    {
        comm::registerProviderFactories();
        RuntimeInitializersStore::getInstance().runInitializers();
        ASSERT_TRUE(RuntimeInitializersStore::getInstance().getResult().succeeded());
    }
    // Called after the last test to shut down what runInitializers started.
    void TearDown() override { RuntimeInitializersStore::getInstance().runShutdown(); }
};

// AddGlobalTestEnvironment takes ownership of the environment. Assigning its result to a
// namespace-scope constant makes the registration happen during static initialization, before
// gtest runs any test.
const testing::Environment* const providersEnvironment = testing::AddGlobalTestEnvironment(new ProvidersEnvironment);

// Nodes at a path of both trees of the services.
struct TreeNodes
{
    // Both pointers stay null when the services cannot be bound or when either root cannot be
    // fetched.
    comm::config::IConfigNode* config = nullptr;
    comm::stats::IStatsNode* stats = nullptr;
};

// Binds the services to the calling thread for the scope's lifetime, then looks up path under the
// config root and the stats root. A null member therefore means either that the node is absent or
// that the lookup never ran.
TreeNodes findInTrees(const std::shared_ptr<IThreadServices>& services, const QvString& path)
{
    const ServicesScope scope(services);
    std::shared_ptr<comm::config::IConfigNode> configRoot;
    std::shared_ptr<comm::stats::IStatsNode> statsRoot;
    TreeNodes nodes;
    // getConfigRoot and getStatsRoot take no services argument, so they are called only after the
    // scope reports that it bound them.
    if (scope.bound() && comm::thread::service::getConfigRoot(configRoot) == 2000 &&
        comm::thread::service::getStatsRoot(statsRoot) == 2000) {
        nodes.config = configRoot->find(path);
        nodes.stats = statsRoot->find(path);
    }
    return nodes;
}

// A failed lookup is recorded as a non-fatal failure and returns a null provider, which every
// caller then asserts against.
std::shared_ptr<PooledThreadingProvider> currentThreading()
{
    std::shared_ptr<PooledThreadingProvider> provider;
    EXPECT_EQ(PooledThreadingProviderFactory::currentProvider(provider), 2000);
    return provider;
}

// The names and priorities of the running pool threads.
std::vector<std::pair<QvString, int32>> poolThreads(PooledThreadingProvider& provider)
{
    std::vector<std::pair<QvString, int32>> threads;
    provider.pool()->visitThreads([&](const std::shared_ptr<ILogicalThread>& thread) {
        const auto context = thread->boundContext();
        // A pool thread with no bound context is listed with priority -1.
        threads.emplace_back(thread->name(), context ? context->priority() : -1);
    });
    return threads;
}

} // namespace pooled_threading_provider_test

using namespace pooled_threading_provider_test;

// A thread created without services borrows a pool thread. The first pool thread started is
// LogicalPool.1, and it carries both nodes at /threads/conn. Stopping the last borrower removes
// those nodes and ends the pool thread, so the next borrower gets a newly started LogicalPool.2.
TEST(PooledThreadingProviderTest, ConnRunsTimedTasksOnTheFirstPoolThreadAndLeavesNoNodesBehind)
{
    // The capture starts before any work, so the reload message logged later in this test is
    // recorded.
    qvtest::LogCapture capture;
    const auto provider = currentThreading();
    ASSERT_NE(provider, nullptr);
    std::shared_ptr<ApplicationThread> conn;
    ASSERT_EQ(provider->createThread(u"conn", conn), 2000);
    EXPECT_EQ(conn->path(), QvString(u"/threads/conn"));
    EXPECT_FALSE(conn->isRunning());
    ASSERT_EQ(conn->start(), 2000);
    EXPECT_TRUE(conn->isRunning());
    EXPECT_EQ(conn->bind(nullptr), 2006) << "a borrowed thread cannot be bound";

    const auto threads = poolThreads(*provider);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].first, QvString(u"LogicalPool.1"));
    EXPECT_EQ(threads[0].second, 6) << "a bound thread at the highest priority number";

    const std::shared_ptr<IThreadServices> services = conn->services();
    ASSERT_NE(services, nullptr);
    // The nodes the thread reports are the very nodes found in its services' trees, compared by
    // pointer.
    const TreeNodes attached = findInTrees(services, u"/threads/conn");
    EXPECT_NE(attached.config, nullptr);
    EXPECT_EQ(attached.config, conn->configNode());
    EXPECT_NE(attached.stats, nullptr);
    EXPECT_EQ(attached.stats, conn->statsNode());

    const auto log = std::make_shared<comm_thread_testing::ThreadRunLog>();
    // The task runs on the pool thread that owns these services, and the log records that thread's
    // name.
    ASSERT_EQ(comm_thread_testing::postRecordingTask(services, log), 2000);
    ASSERT_TRUE(log->waitForRuns(1));
    EXPECT_EQ(log->threadName(), QvString(u"LogicalPool.1"));

    comm::stats::StatsAggregate<AggregateThreadingStats> aggregate;
    EXPECT_EQ(provider->getStats(aggregate), 2000);
    EXPECT_EQ(aggregate.entries.size(), 1u) << "the pool thread's reporter entry";

    // No io service is set on the pool thread, yet the reload still returns 2000. The failure
    // appears only as one captured line that names the thread.
    EXPECT_EQ(provider->reloadIoCertificates(), 2000);
    EXPECT_EQ(capture.countStartingWith(
                  2, u"reloadIoCertificates: failed to reload certificated for thread LogicalPool.1"),
              1u)
        << "the pool threads have no io service here";

    EXPECT_EQ(conn->stop(), 2000);
    EXPECT_EQ(conn->join(-1), 2000);
    EXPECT_TRUE(conn->isFinished());
    // The lookup goes through services captured before the stop, which outlive conn itself.
    const TreeNodes detached = findInTrees(services, u"threads");
    EXPECT_EQ(detached.config, nullptr) << "the group goes with its last child";
    EXPECT_EQ(detached.stats, nullptr);
    EXPECT_TRUE(poolThreads(*provider).empty()) << "stopped with the last release";

    // A borrower that arrives after the pool emptied starts a fresh pool thread, and its number
    // continues from the previous one, here 2.
    std::shared_ptr<ApplicationThread> next;
    ASSERT_EQ(provider->createThread(u"next", next), 2000);
    ASSERT_EQ(next->start(), 2000);
    const auto after = poolThreads(*provider);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].first, QvString(u"LogicalPool.2"));
    EXPECT_EQ(next->stop(), 2000);
    EXPECT_EQ(next->join(-1), 2000);
}

namespace pooled_threading_provider_test {

// An io factory that counts certificate reloads and answers as told.
class ReloadCountingFactory final : public comm::io::service::IIoFactory
{
public:
    // Returns 2018 without looking at its arguments; only the reload count matters to these tests.
    int32 assemble(const std::shared_ptr<comm::io::IIoAssembly>&, std::shared_ptr<comm::io::stack::IoStack>&) override
    {
        return 2018;
    }
    int32 reloadCertificates() override
    {
        ++reloads;
        return answer;
    }
    // Atomic, because the test thread reads and changes these values while the provider calls
    // reloadCertificates.
    std::atomic<int> reloads{0};
    std::atomic<int32> answer{2000};
};

} // namespace pooled_threading_provider_test

// The reload reaches each pool thread's io service inside that thread's
// services, and a failure names the thread.
TEST(PooledThreadingProviderTest, ReloadIoCertificatesReachesTheIoServiceOfEveryPoolThread)
{
    const auto provider = currentThreading();
    ASSERT_NE(provider, nullptr);
    // With this configuration two borrowers get two separate pool threads, as the assertions below
    // check. The last step of the test restores the earlier configuration.
    ASSERT_EQ(provider->configure(0, 2, 1), 2000);
    std::shared_ptr<ApplicationThread> first, second;
    ASSERT_EQ(provider->createThread(u"first", first), 2000);
    ASSERT_EQ(first->start(), 2000);
    ASSERT_EQ(provider->createThread(u"second", second), 2000);
    ASSERT_EQ(second->start(), 2000);
    ASSERT_NE(first->services(), second->services()) << "two pool threads";
    const auto threads = poolThreads(*provider);
    ASSERT_EQ(threads.size(), 2u);

    std::vector<std::shared_ptr<ReloadCountingFactory>> factories;
    // Each thread's services get their own io service over a counting factory, registered under
    // kIoService as an ICertificateReloader.
    for (const auto& thread : {first, second}) {
        auto factory = std::make_shared<ReloadCountingFactory>();
        auto ioService = std::make_shared<comm::io::service::IoService>();
        ASSERT_EQ(ioService->setFactory(factory), 2000);
        const std::shared_ptr<comm::thread::service::ICertificateReloader> reloader = ioService;
        ASSERT_EQ(comm::thread::service::setService(comm::thread::service::kIoService, thread->services(), reloader),
                  2000);
        factories.push_back(factory);
    }

    qvtest::LogCapture capture;
    // One provider call reaches each factory once. With both factories answering 2000, nothing is
    // logged.
    EXPECT_EQ(provider->reloadIoCertificates(), 2000);
    EXPECT_EQ(factories[0]->reloads, 1);
    EXPECT_EQ(factories[1]->reloads, 1);
    EXPECT_EQ(capture.countStartingWith(2, u"reloadIoCertificates:"), 0u);

    // Only the second factory fails now. The provider still calls both, still returns 2000, and
    // logs one line naming the pool thread that owns second's services.
    factories[1]->answer = 2021;
    EXPECT_EQ(provider->reloadIoCertificates(), 2000);
    EXPECT_EQ(factories[0]->reloads, 2);
    EXPECT_EQ(factories[1]->reloads, 2);
    QvString secondName;
    // The name is found by matching services, because a pool thread's number depends on how many
    // pool threads started before it.
    provider->pool()->visitThreads([&](const std::shared_ptr<ILogicalThread>& thread) {
        if (thread->services() == second->services()) secondName = thread->name();
    });
    ASSERT_GT(secondName.getLength(), 0u);
    const std::u16string failedThread =
        u"reloadIoCertificates: failed to reload certificated for thread " + std::u16string(secondName.getText());
    EXPECT_EQ(capture.countStartingWith(2, u"reloadIoCertificates: failed to reload certificated for thread "), 1u);
    EXPECT_EQ(capture.countStartingWith(2, failedThread), 1u) << "the second pool thread is named";

    for (const auto& thread : {first, second}) {
        // Clearing kIoService first leaves each thread's services without the test's factory
        // before the thread stops.
        comm::thread::service::setService(comm::thread::service::kIoService, thread->services(), nullptr);
        EXPECT_EQ(thread->stop(), 2000);
        EXPECT_EQ(thread->join(-1), 2000);
    }
    // Restores the configuration in which borrowers share one pool thread, which the following
    // tests assume.
    ASSERT_EQ(provider->configure(0, 1, 1), 2000);
}

// Two borrowers share one pool thread. A name containing a slash creates the nested nodes
// threads/base/1234. Stopping the nested thread also removes base, which is left empty, while
// threads stays for plain until plain stops. Paths given without a leading slash still resolve.
TEST(PooledThreadingProviderTest, NestedNamesShareTheThreadsGroupUntilTheLastOneGoes)
{
    const auto provider = currentThreading();
    ASSERT_NE(provider, nullptr);
    std::shared_ptr<ApplicationThread> plain;
    std::shared_ptr<ApplicationThread> nested;
    ASSERT_EQ(provider->createThread(u"plain", plain), 2000);
    ASSERT_EQ(provider->createThread(u"base/1234", nested), 2000);
    ASSERT_EQ(plain->start(), 2000);
    ASSERT_EQ(nested->start(), 2000);
    const std::shared_ptr<IThreadServices> services = plain->services();
    ASSERT_EQ(nested->services(), services) << "one pool thread for both";
    EXPECT_NE(findInTrees(services, u"threads/base/1234").config, nullptr);
    EXPECT_NE(findInTrees(services, u"threads/base/1234").stats, nullptr);

    // stop alone, before join, is enough to remove the nodes.
    EXPECT_EQ(nested->stop(), 2000);
    EXPECT_EQ(findInTrees(services, u"threads/base").config, nullptr) << "the emptied group goes too";
    EXPECT_EQ(findInTrees(services, u"threads/base").stats, nullptr);
    EXPECT_NE(findInTrees(services, u"threads/plain").config, nullptr);

    EXPECT_EQ(plain->stop(), 2000);
    EXPECT_EQ(findInTrees(services, u"threads").config, nullptr);
    EXPECT_EQ(plain->join(-1), 2000);
    EXPECT_EQ(nested->join(-1), 2000);
}

// A thread made over given services gets no path and adds no threads group to those services. Once
// started it is already attached, and its tasks run on the execution provider's unbound pool
// rather than on a LogicalPool thread.
TEST(PooledThreadingProviderTest, ThreadOverGivenServicesHasNoPath)
{
    const auto provider = currentThreading();
    ASSERT_NE(provider, nullptr);
    // The config and stats are built and checked before the services are created from them.
    auto config = std::make_shared<comm::app::service::ApplicationServicesConfig>();
    config->ownerKey = 1;
    auto stats = std::make_shared<comm::app::service::ApplicationServicesStats>();
    ASSERT_TRUE(comm::app::service::ApplicationServicesFactory::buildConfig(*config).succeeded());
    ASSERT_TRUE(comm::app::service::ApplicationServicesFactory::buildStats(*stats).succeeded());
    std::shared_ptr<comm::app::service::ApplicationServices> services;
    ASSERT_EQ(comm::app::service::ApplicationServicesFactory::createServices(config, stats, services), 2000);

    std::shared_ptr<ApplicationThread> own;
    // Null services are refused with 2002.
    EXPECT_EQ(provider->createThread(u"own", nullptr, own), 2002);
    ASSERT_EQ(provider->createThread(u"own", services, own), 2000);
    EXPECT_EQ(own->path().getLength(), 0u);
    ASSERT_EQ(own->start(), 2000);
    EXPECT_EQ(own->attach(), 2021) << "attached already";
    EXPECT_EQ(findInTrees(services, u"threads").config, nullptr);

    const auto log = std::make_shared<comm_thread_testing::ThreadRunLog>();
    ASSERT_EQ(comm_thread_testing::postRecordingTask(services, log), 2000);
    ASSERT_TRUE(log->waitForRuns(1));
    const std::u16string ranOn(log->threadName().getText());
    // rfind from position 0 checks only the prefix, so any suffix on the unbound pool thread's
    // name does not matter.
    EXPECT_EQ(ranOn.rfind(u"ThreadPoolProvider::Unbound", 0), 0u)
        << "a pooled logical thread runs on the execution provider's unbound pool";
    EXPECT_EQ(own->stop(), 2000);
    EXPECT_EQ(own->join(-1), 2000);
    EXPECT_TRUE(own->isFinished());
}

namespace pooled_threading_provider_test {

// Posts count recording tasks on the thread and waits for them.
void runTasksOn(const std::shared_ptr<IThreadServices>& services, int count)
{
    // One log counts runs from all posts. With count 0 nothing is posted, and waitForRuns(0) must
    // still succeed, which the first stats row relies on. An ASSERT inside this void helper
    // returns only from the helper.
    const auto log = std::make_shared<comm_thread_testing::ThreadRunLog>();
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(comm_thread_testing::postRecordingTask(services, log), 2000);
    ASSERT_TRUE(log->waitForRuns(count));
}

int niceOfCallingThread()
{
    // getpriority can legitimately return -1, so errno is cleared first and checked afterwards.
    // Any error yields 0. On Linux, PRIO_PROCESS with a thread id reads that single thread's nice
    // value.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : 0;
}

// A failed getStats is a non-fatal expectation, and whatever the aggregate holds is returned.
comm::stats::StatsAggregate<AggregateThreadingStats> statsOf(PooledThreadingProvider& provider)
{
    comm::stats::StatsAggregate<AggregateThreadingStats> aggregate;
    EXPECT_EQ(provider.getStats(aggregate), 2000);
    return aggregate;
}

} // namespace pooled_threading_provider_test

// Once a pool thread stops, its reporter entry is retired into the aggregate total. The total must
// then count the reporter's own task plus every test task, whether or not a periodic copy ran
// before the stop. The second row waits 1.5 s so that one copy falls between its early and late
// tasks.
TEST(PooledThreadingProviderTest, AStoppedPoolThreadLeavesEveryTaskItRanInTheTotal)
{
    const auto provider = currentThreading();
    ASSERT_NE(provider, nullptr);
    // before includes whatever earlier tests left retired, because the provider's aggregate
    // persists across tests.
    const uint64 before = statsOf(*provider).total.scheduler.tasksScheduled;
    struct Row
    {
        const char* name;
        int earlyTasks;
        std::chrono::milliseconds life;   // one periodic copy of the reporter after a second
        int lateTasks;
    };
    const Row rows[] = {{"five tasks, then stopped", 5, std::chrono::milliseconds(0), 0},
                        {"three more tasks after the reporter's periodic copy", 5, std::chrono::milliseconds(1500), 3}};
    uint64 expected = before;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<ApplicationThread> thread;
        // Both rows reuse the name short, and createThread accepts it again once the previous
        // thread has stopped.
        ASSERT_EQ(provider->createThread(u"short", thread), 2000);
        ASSERT_EQ(thread->start(), 2000);
        const std::shared_ptr<IThreadServices> services = thread->services();
        ASSERT_NE(services, nullptr);
        runTasksOn(services, row.earlyTasks);
        std::this_thread::sleep_for(row.life);
        runTasksOn(services, row.lateTasks);
        ASSERT_EQ(thread->stop(), 2000);
        ASSERT_EQ(thread->join(-1), 2000);
        ASSERT_TRUE(poolThreads(*provider).empty());
        // The reporter's task and the test's tasks.
        expected += 1 + row.earlyTasks + row.lateTasks;
        // The pool thread ends by itself once released: its last copy comes then.
        auto aggregate = statsOf(*provider);
        // Polls every 20 ms, for at most 10 s, until the entry goes. Rows adding 1+5+0 and 1+5+3
        // leave the total at before + 15.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!aggregate.entries.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            aggregate = statsOf(*provider);
        }
        EXPECT_TRUE(aggregate.entries.empty()) << "the gone thread's reporter entry is still live";
        EXPECT_EQ(aggregate.total.scheduler.tasksScheduled, expected);
    }
}

// A live pool thread's reporter copies its counts into its entry periodically. The test also
// checks that the thread runs with a lower nice value than the test process.
TEST(PooledThreadingProviderTest, APoolThreadsValuesReachTheAggregateAndItRunsAtItsPriority)
{
    const auto provider = currentThreading();
    ASSERT_NE(provider, nullptr);
    std::shared_ptr<ApplicationThread> thread;
    ASSERT_EQ(provider->createThread(u"valued", thread), 2000);
    ASSERT_EQ(thread->start(), 2000);
    const std::shared_ptr<IThreadServices> services = thread->services();
    ASSERT_NE(services, nullptr);
    // The loop below waits until the live entry shows at least 3 (the reporter's task plus two
    // posted tasks) and the total has grown by 3 over this value.
    const uint64 retired = statsOf(*provider).total.scheduler.tasksScheduled;
    runTasksOn(services, 2);

    // The reporter copies every second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    uint64 live = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto aggregate = statsOf(*provider);
        live = aggregate.entries.empty() ? 0 : aggregate.entries[0].scheduler.tasksScheduled;
        if (live >= 3 && aggregate.total.scheduler.tasksScheduled >= retired + 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(live, 3u) << "the reporter's task and the two tasks reached the entry";

    // The priority the thread really runs at (its nice value), read on the thread.
    std::atomic<int> threadNice{0};
    const auto log = std::make_shared<comm_thread_testing::ThreadRunLog>();
    // The lambda captures threadNice and log by reference. waitForRuns(1) keeps the test from
    // leaving this scope before the task has run.
    ASSERT_EQ(comm_thread_testing::postFunctionTask(services, [&] {
                  threadNice = niceOfCallingThread();
                  log->record();
                  return 2000;
              }),
              2000);
    ASSERT_TRUE(log->waitForRuns(1));
    EXPECT_EQ(thread->stop(), 2000);
    EXPECT_EQ(thread->join(-1), 2000);
    // Read on the test thread, this is the baseline the pool thread is compared against.
    const int processNice = niceOfCallingThread();
    // Lowering a nice value needs privilege. Equal values without root skip the test, while root
    // must show the raise.
    if (threadNice.load() == processNice && geteuid() != 0)
        GTEST_SKIP() << "the process may not raise a thread's priority here";
    EXPECT_LT(threadNice.load(), processNice) << "the pool thread runs at the process's priority";
}
