/*
 * Tests the connection-spec providers made by the Orlo creators. The cached provider waits on a
 * JConnectionSpecStore and answers on the requester's scheduler loop once a record is stored. The
 * direct provider answers at once from its first port. The explicit creators offer a copy of their
 * fixed spec only when its port is among those asked for. Every acquire runs on a
 * SchedulerLoopThread, and RecordingSpecListener notes each answer with its thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JConnSpecProviderCreators.h"
#include "sockets/JInet/Connect/IConnectionSpecListener.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/SchedulerLoopThread.h"

namespace sockets::jinet::providertest {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::SchedulerLoopThread;
using PortList = IConnectionSpecProvider::PortList;

// Bounds each wait for an answer, so a missing answer fails the test instead of hanging it.
constexpr std::chrono::seconds kPatience{10};

// Notes each answer with the thread it came on.
class RecordingSpecListener final : public IConnectionSpecListener
{
public:
    struct Answer
    {
        std::shared_ptr<JConnectionSpec> spec; // null for a failure
        // Stays eNoError for an acquired spec; only specFailed sets it.
        int32 code = QvError::eNoError;
        std::u16string message;
        std::thread::id thread;
    };

    void specAcquired(const std::shared_ptr<JConnectionSpec>& spec) override
    {
        Answer answer;
        answer.spec = spec;
        _note(std::move(answer));
    }
    void specFailed(const QvResult& result) override
    {
        Answer answer;
        answer.code = result.getCode();
        // A null message is recorded as an empty string.
        answer.message = result.getMessage() ? result.getMessage() : u"";
        _note(std::move(answer));
    }

    // The answers once there is at least one (none after the patience ran out).
    std::vector<Answer> waitForAnswer()
    {
        std::unique_lock guard(_lock);
        // This may return an empty list once the patience runs out, so callers check the size
        // before indexing.
        _changed.wait_for(guard, kPatience, [&] { return !_answers.empty(); });
        return _answers;
    }
    std::vector<Answer> answers()
    {
        std::lock_guard guard(_lock);
        return _answers;
    }

private:
    void _note(Answer answer)
    {
        // The thread is read before the lock, on the thread that delivered the answer.
        answer.thread = std::this_thread::get_id();
        std::lock_guard guard(_lock);
        _answers.push_back(std::move(answer));
        _changed.notify_all();
    }

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<Answer> _answers;
};

// A direct Orlo spec marked eSpecSourceCda, the form of record the cached provider reads from the
// store.
std::shared_ptr<JConnectionSpec> makeSpec(uint16 targetPort, uint32 method = ConnectionSpec::kMethodDirect)
{
    auto spec = std::make_shared<JConnectionSpec>();
    spec->protocol = JInetProtocolOrlo::kProtocolIndex;
    spec->method = method;
    spec->targetPort = targetPort;
    spec->source = eSpecSourceCda;
    return spec;
}

class JConnSpecProvidersTest : public ::testing::Test
{
protected:
    JConnSpecProvidersTest()
    {
        // The store gets a raw pointer. config is declared before store, so config outlives it.
        store->setConfig(config.get());
    }

    // The creator gets an empty list; the ports are set on the provider afterwards. Config, store
    // and ports are all set before any acquire.
    std::shared_ptr<IConnectionSpecProvider> makeCached(const PortList& ports)
    {
        auto provider = JConnSpecProviderOrloCachedCreator(false).create({});
        provider->setConfig(config);
        provider->setSpecStore(store);
        provider->setPorts(ports);
        return provider;
    }

    // Acquires on the loop; answers what the listener had when acquire returned.
    std::size_t acquireOnLoop(IConnectionSpecProvider& provider, const std::shared_ptr<RecordingSpecListener>& listener)
    {
        std::size_t answeredAtOnce = 0;
        loop.runOnLoop([&](IScheduler& scheduler) {
            provider.acquire(scheduler, listener);
            // The count is taken in the same loop task as acquire, so only answers given
            // synchronously count.
            answeredAtOnce = listener->answers().size();
        });
        return answeredAtOnce;
    }

    sniff_test::FixtureSources sources;
    const std::shared_ptr<JInetConfig> config = sources.config;
    std::shared_ptr<JConnectionSpecStore> store = std::make_shared<JConnectionSpecStore>();
    // Declared last, so the loop stops before the store and config are destroyed.
    SchedulerLoopThread loop{u"ProviderLoop"};
};

TEST_F(JConnSpecProvidersTest, CachedProviderRefusesAStoredRecordForAnotherPort)
{
    const auto provider = makeCached({443});
    const auto listener = std::make_shared<RecordingSpecListener>();
    EXPECT_EQ(0u, acquireOnLoop(*provider, listener));

    // A record for port 80 reaches a provider waiting for 443, which answers with eNotFound
    // instead of a spec.
    store->storeSpec(makeSpec(80));
    const auto answers = listener->waitForAnswer();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(nullptr, answers[0].spec);
    EXPECT_EQ(QvError::eNotFound, answers[0].code);
    EXPECT_TRUE(answers[0].message.starts_with(u"No ConnSpec for port")) << qvtest::utf8(answers[0].message.c_str());
}

TEST_F(JConnSpecProvidersTest, CachedProviderAnswersOnTheRequestersSchedulerWhenTheFirstRecordIsStored)
{
    const auto waiting = makeCached({80, 443});
    const auto cancelled = makeCached({443});
    const auto waitingListener = std::make_shared<RecordingSpecListener>();
    const auto cancelledListener = std::make_shared<RecordingSpecListener>();
    EXPECT_EQ(0u, acquireOnLoop(*waiting, waitingListener));
    EXPECT_EQ(0u, acquireOnLoop(*cancelled, cancelledListener));
    // The cancel runs on the loop, the same scheduler the acquire used.
    loop.runOnLoop([&](IScheduler& scheduler) { cancelled->cancel(scheduler, *cancelledListener); });

    // Storing the 443 record answers the provider waiting on 80 and 443, on the loop thread; the
    // cancelled provider hears nothing.
    store->storeSpec(makeSpec(443));
    const auto answers = waitingListener->waitForAnswer();
    ASSERT_EQ(1u, answers.size());
    ASSERT_NE(nullptr, answers[0].spec);
    EXPECT_EQ(443, answers[0].spec->targetPort);
    EXPECT_EQ(loop.thread, answers[0].thread);

    loop.runOnLoop([](IScheduler&) {}); // a turn after the delivery's
    EXPECT_TRUE(cancelledListener->answers().empty());
    EXPECT_EQ(1u, waitingListener->answers().size());

    // Once the store holds a record, the next request is answered before acquire returns.
    const auto later = std::make_shared<RecordingSpecListener>();
    // The provider cancelled earlier is reused with a new listener. Because the store already
    // holds a record, the answer comes before acquire returns.
    EXPECT_EQ(1u, acquireOnLoop(*cancelled, later));
    ASSERT_NE(nullptr, later->answers()[0].spec);
    EXPECT_EQ(443, later->answers()[0].spec->targetPort);
}

TEST_F(JConnSpecProvidersTest, CachedProviderAnswersTheLatestListenerOnce)
{
    const auto provider = makeCached({443});
    const auto first = std::make_shared<RecordingSpecListener>();
    const auto second = std::make_shared<RecordingSpecListener>();
    acquireOnLoop(*provider, first);
    // The second acquire on the same provider replaces the first listener.
    acquireOnLoop(*provider, second);

    store->storeSpec(makeSpec(443));
    EXPECT_EQ(1u, second->waitForAnswer().size());
    // An extra turn would reveal a duplicate delivery.
    loop.runOnLoop([](IScheduler&) {});
    EXPECT_EQ(1u, second->answers().size());
    EXPECT_TRUE(first->answers().empty());
}

TEST_F(JConnSpecProvidersTest, DirectProviderAnswersAtOnceWithTheFirstPortOrRefusesAnEmptyList)
{
    auto provider = JConnSpecProviderOrloDirectCreator(false).create({});
    provider->setPorts({8200, 443});
    const auto listener = std::make_shared<RecordingSpecListener>();
    // The answer comes before acquire returns and uses the first port, 8200, not 443. The spec is
    // marked eSpecSourceManual.
    ASSERT_EQ(1u, acquireOnLoop(*provider, listener));
    const std::shared_ptr<JConnectionSpec> spec = listener->answers()[0].spec;
    ASSERT_NE(nullptr, spec);
    EXPECT_EQ(ConnectionSpec::kMethodDirect, spec->method);
    EXPECT_EQ(eSpecSourceManual, spec->source);
    EXPECT_EQ(8200, spec->targetPort);
    EXPECT_EQ(JInetProtocolOrlo::kProtocolIndex, spec->protocol);

    provider->setPorts({});
    const auto refused = std::make_shared<RecordingSpecListener>();
    // An empty port list is refused at once with eBadParameter.
    ASSERT_EQ(1u, acquireOnLoop(*provider, refused));
    EXPECT_EQ(nullptr, refused->answers()[0].spec);
    EXPECT_EQ(QvError::eBadParameter, refused->answers()[0].code);
}

TEST_F(JConnSpecProvidersTest, ExplicitCreatorsOfferTheirRecordOnlyForItsPort)
{
    const auto fixed = makeSpec(443, ConnectionSpec::kMethodHttpProxy);
    // All three creators wrap the same fixed HTTP-proxy spec for port 443.
    const std::shared_ptr<IConnectionSpecProviderCreator> creators[] = {
        std::make_shared<JConnSpecProviderOrloExplicitCreator>(fixed, true),
        std::make_shared<JConnSpecProviderOrloExplicitCachedCreator>(fixed, true),
        std::make_shared<JConnSpecProviderOrloExplicitDirectCreator>(fixed, true),
    };
    const int32 ids[] = {JInetServiceId::eOrloSpecProviderCreator, JInetServiceId::eOrloCachedSpecProviderCreator,
                         JInetServiceId::eOrloDirectSpecProviderCreator};
    for (std::size_t i = 0; i < std::size(creators); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(ids[i], creators[i]->getServiceId());
        // Asked for port 80 only, each creator makes no provider, since its record is for 443.
        EXPECT_EQ(nullptr, creators[i]->create({80}));

        const auto provider = creators[i]->create({80, 443});
        ASSERT_NE(nullptr, provider);
        const auto listener = std::make_shared<RecordingSpecListener>();
        ASSERT_EQ(1u, acquireOnLoop(*provider, listener));
        const std::shared_ptr<JConnectionSpec> spec = listener->answers()[0].spec;
        ASSERT_NE(nullptr, spec);
        EXPECT_NE(fixed, spec); // a copy: the user may change its own
        EXPECT_EQ(ConnectionSpec::kMethodHttpProxy, spec->method);
        EXPECT_EQ(443, spec->targetPort);
    }
    // A null fixed spec makes no provider even when 443 is in the list.
    EXPECT_EQ(nullptr, JConnSpecProviderOrloExplicitCreator(nullptr, false).create({443}));
}

} // namespace
} // namespace sockets::jinet::providertest
