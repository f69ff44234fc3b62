/*
 * Tests JAddress's asynchronous name resolution against FakeAddressResolver, using scheduler loops
 * on threads of their own or a JScheduler turned by hand. A request goes through resolve with a
 * scheduler and a callback, the fake records the lookup, and the test answers it, often from
 * another thread. RecordingCallback notes each answer and the thread it arrived on. The tests
 * expect concurrent requests to share one lookup and each answer to reach its requester on the
 * scheduler it asked from. Failures keep earlier results, and destroying the address mid-lookup
 * answers its waiters with eEnd.
 */
#include "sockets/JInet/Address/JAddress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sockets/JInet/Address/IAddressResolvedCallback.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/JSchedulerDriver.h"
#include "tests/sockets/JInet/Address/FakeAddressResolver.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::test::ipv4Of;
using jscheduler::test::loopbackIpv6;

using jscheduler::IScheduler;
using jscheduler::Ipv4Address;
using jscheduler::Ipv6Address;
using test::FakeAddressResolver;

// Notes every answer with the thread it came on; tests wait for a number of them.
class RecordingCallback final : public IAddressResolvedCallback
{
public:
    // A success carries eNoError and the addresses, while a failure leaves the addresses at zero
    // and carries the result's code and message.
    struct Answer
    {
        Ipv4Address ipv4 = 0;
        Ipv6Address ipv6{};
        int32 code = QvError::eNoError;
        std::u16string message;
        std::thread::id thread;
    };

    void onAddressResolved(Ipv4Address ipv4, Ipv6Address ipv6) override
    {
        _add(Answer{ipv4, ipv6, QvError::eNoError, {}, std::this_thread::get_id()});
    }
    void onAddressResolveFailed(const QvResult& result) override
    {
        _add(Answer{0, {}, result.getCode(), result.getMessage(), std::this_thread::get_id()});
    }

    // The first `count` answers, once there are that many (10 s at most).
    std::vector<Answer> waitFor(std::size_t count)
    {
        std::unique_lock guard(_lock);
        // wait_for also returns on timeout, so callers must check the size; every answer so far is
        // returned, which may be more than count.
        _changed.wait_for(guard, std::chrono::seconds(10), [&] { return _answers.size() >= count; });
        return _answers;
    }
    std::vector<Answer> answers()
    {
        std::lock_guard guard(_lock);
        return _answers;
    }

private:
    // The notify follows the push under the lock, so a woken waiter's predicate always sees the
    // new answer.
    void _add(Answer answer)
    {
        std::lock_guard guard(_lock);
        _answers.push_back(std::move(answer));
        _changed.notify_all();
    }

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<Answer> _answers;
};

using LoopThread = jscheduler::test::SchedulerLoopThread;

// Answers from a thread of its own, as the resolver's pool does.
void onResolverThread(const std::function<void()>& answer)
{
    // Joining at once finishes the answer before the test goes on, while it still runs on a thread
    // that is neither the test's nor a loop's.
    std::thread resolverThread(answer);
    resolverThread.join();
}

class JAddressTest : public ::testing::Test
{
protected:
    std::shared_ptr<JAddress> makeAddress(const QvChar* host, Ipv4Address initialIpv4 = 0)
    {
        return std::make_shared<JAddress>(resolver, QvString(host), initialIpv4, Ipv6Address{});
    }

    // Every address in a test shares this one fake, and first and second are two independent
    // requesters.
    std::shared_ptr<FakeAddressResolver> resolver = std::make_shared<FakeAddressResolver>();
    std::shared_ptr<RecordingCallback> first = std::make_shared<RecordingCallback>();
    std::shared_ptr<RecordingCallback> second = std::make_shared<RecordingCallback>();
};

TEST_F(JAddressTest, RequestsDuringOneLookupShareItAndAreAnsweredOnTheirOwnSchedulers)
{
    LoopThread loopA(u"LoopA");
    LoopThread loopB(u"LoopB");
    const std::shared_ptr<JAddress> address = makeAddress(u"gw");

    // Both requests are made from their loops before any answer, so the second joins the running
    // lookup and the fake counts one.
    loopA.runOnLoop([&](IScheduler& scheduler) { EXPECT_TRUE(address->resolve(scheduler, first).succeeded()); });
    loopB.runOnLoop([&](IScheduler& scheduler) { EXPECT_TRUE(address->resolve(scheduler, second).succeeded()); });
    EXPECT_EQ(1, resolver->lookups());
    EXPECT_EQ(u"gw", std::u16string(resolver->lastHost().getText()));
    // Before any answer, toString shows only the host name.
    EXPECT_EQ(u"gw", std::u16string(address->toString().getText()));

    std::thread::id resolverThreadId;
    onResolverThread([&] {
        resolverThreadId = std::this_thread::get_id();
        resolver->answer({ipv4Of(10, 1, 2, 3), ipv4Of(10, 1, 2, 4)}, {});
    });

    const auto firstAnswers = first->waitFor(1);
    const auto secondAnswers = second->waitFor(1);
    ASSERT_EQ(1u, firstAnswers.size());
    ASSERT_EQ(1u, secondAnswers.size());
    EXPECT_EQ(ipv4Of(10, 1, 2, 3), firstAnswers[0].ipv4);
    EXPECT_EQ(ipv4Of(10, 1, 2, 3), secondAnswers[0].ipv4);
    EXPECT_EQ(loopA.thread, firstAnswers[0].thread);
    EXPECT_EQ(loopB.thread, secondAnswers[0].thread);
    // The answers were moved onto the requesters' loops instead of arriving on the resolver's
    // thread.
    EXPECT_NE(resolverThreadId, firstAnswers[0].thread);
    EXPECT_EQ(u"gw(10.1.2.3<resolved>)", std::u16string(address->toString().getText()));
}

TEST_F(JAddressTest, DestroyedWhileResolvingAnswersItsWaitersWithEnd)
{
    LoopThread loop(u"Loop");
    std::shared_ptr<JAddress> address = makeAddress(u"gw");
    loop.runOnLoop([&](IScheduler& scheduler) { EXPECT_TRUE(address->resolve(scheduler, first).succeeded()); });
    // Dropping the only reference while the lookup runs must still answer the waiter, with eEnd,
    // on its own loop.
    address.reset();

    const auto answers = first->waitFor(1);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(QvError::eEnd, answers[0].code);
    EXPECT_NE(std::u16string::npos, answers[0].message.find(u"Address resolution did not complete"));
    EXPECT_EQ(loop.thread, answers[0].thread);

    // The late answer finds nobody.
    onResolverThread([&] { resolver->answer({ipv4Of(10, 1, 2, 3)}, {}); });
    // The address is gone, so the late answer reaches no one, and the first callback is expected
    // to hold one answer after another loop turn.
    loop.runOnLoop([](IScheduler&) {});
    EXPECT_EQ(1u, first->answers().size());
}

TEST_F(JAddressTest, EveryRequestAfterAnAnswerStartsANewLookupAndResultsSurviveFailures)
{
    LoopThread loop(u"Loop");
    // The initial IPv4 address is marked initial in toString until a lookup replaces it.
    const std::shared_ptr<JAddress> address = makeAddress(u"gw", ipv4Of(10, 9, 9, 9));
    EXPECT_EQ(u"gw(10.9.9.9<initial>)", std::u16string(address->toString().getText()));

    loop.runOnLoop([&](IScheduler& scheduler) { address->resolve(scheduler, first); });
    onResolverThread([&] { resolver->answer({ipv4Of(10, 1, 2, 3)}, {}); });
    ASSERT_EQ(1u, first->waitFor(1).size());

    // After an answer, a new request starts a second lookup instead of reusing the result.
    loop.runOnLoop([&](IScheduler& scheduler) { address->resolve(scheduler, second); });
    EXPECT_EQ(2, resolver->lookups());
    onResolverThread([&] { resolver->fail(QvResult(QvError::eNotFound, u"DNS resolution for \"gw\" failed")); });

    const auto answers = second->waitFor(1);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(QvError::eNotFound, answers[0].code);
    EXPECT_NE(std::u16string::npos, answers[0].message.find(u"DNS resolution for \"gw\" failed"));
    // The failure leaves the last resolved address in place, and the first requester hears nothing
    // of the second lookup.
    EXPECT_EQ(u"gw(10.1.2.3<resolved>)", std::u16string(address->toString().getText()));
    EXPECT_EQ(1u, first->answers().size());
}

TEST_F(JAddressTest, ResolverRefusingAtOnceStillAnswersTheRequester)
{
    // The fake now reports failure inside resolve itself, before resolve returns to JAddress.
    resolver->setFailAtOnce(true);
    LoopThread loop(u"Loop");
    const std::shared_ptr<JAddress> address = makeAddress(u"gw");
    // resolve still reports success, and the refusal reaches the requester as an eNoMemory answer.
    loop.runOnLoop([&](IScheduler& scheduler) { EXPECT_TRUE(address->resolve(scheduler, first).succeeded()); });

    const auto answers = first->waitFor(1);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(QvError::eNoMemory, answers[0].code);

    // Nothing is left running: the next request asks again.
    loop.runOnLoop([&](IScheduler& scheduler) { address->resolve(scheduler, second); });
    // The refused lookup left nothing pending, so the next request asks the resolver again.
    EXPECT_EQ(2, resolver->lookups());
    EXPECT_EQ(1u, second->waitFor(1).size());
}

// The answers below come on the test thread, which also owns the (idle) scheduler:
// the notifiers run when the test turns the loop.
TEST_F(JAddressTest, AnswersAndTexts)
{
    struct Row
    {
        const char* name;
        jscheduler::Ipv4List ipv4;
        jscheduler::Ipv6List ipv6;
        Ipv4Address expectedIpv4;
        Ipv6Address expectedIpv6;
        int32 expectedCode;
        std::u16string text;
    };
    // With both lists the answer carries the first of each and the text shows both. With neither
    // list the request fails as eUnknownHost and the text stays the bare host.
    const Row rows[] = {
        {"ipv4 only", {ipv4Of(10, 1, 2, 3)}, {}, ipv4Of(10, 1, 2, 3), {}, QvError::eNoError, u"gw(10.1.2.3<resolved>)"},
        {"both", {ipv4Of(10, 1, 2, 3)}, {loopbackIpv6()}, ipv4Of(10, 1, 2, 3), loopbackIpv6(), QvError::eNoError,
         u"gw(10.1.2.3, ::1<resolved>)"},
        {"ipv6 only", {}, {loopbackIpv6()}, 0, loopbackIpv6(), QvError::eNoError, u"gw(::1<resolved>)"},
        {"no addresses", {}, {}, 0, {}, QvNetworkError::eUnknownHost, u"gw"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh scheduler, address and callback per row keep rows from seeing each other's
        // answers; the shared fake keeps counting, which no row checks.
        jscheduler::JScheduler scheduler;
        const auto callback = std::make_shared<RecordingCallback>();
        const std::shared_ptr<JAddress> address = makeAddress(u"gw");
        ASSERT_TRUE(address->resolve(scheduler, callback).succeeded());
        // answer runs on the test thread, yet the result must wait for the scheduler instead of
        // arriving here.
        resolver->answer(row.ipv4, row.ipv6);
        EXPECT_TRUE(callback->answers().empty()) << "never on the resolver's thread";
        // A zero timeout makes one turn that runs the queued notifier without waiting.
        scheduler.runOnce(0);

        const auto answers = callback->answers();
        ASSERT_EQ(1u, answers.size());
        EXPECT_EQ(row.expectedIpv4, answers[0].ipv4);
        EXPECT_EQ(row.expectedIpv6, answers[0].ipv6);
        EXPECT_EQ(row.expectedCode, answers[0].code);
        EXPECT_EQ(row.text, std::u16string(address->toString().getText()));
    }
}

TEST_F(JAddressTest, NamesAndInitialAddresses)
{
    const Ipv6Address initialIpv6 = loopbackIpv6();
    // The name keeps its case for getHostName and toString, but getHostOrAddress lowercases it.
    const JAddress named(resolver, QvString(u"GW.Example.TEST"), ipv4Of(10, 1, 2, 3), initialIpv6);
    EXPECT_EQ(u"GW.Example.TEST", std::u16string(named.getHostName().getText()));
    EXPECT_EQ(u"gw.example.test", std::u16string(named.getHostOrAddress().getText()));
    EXPECT_EQ(ipv4Of(10, 1, 2, 3), named.getInitialIpv4Address());
    EXPECT_EQ(initialIpv6, named.getInitialIpv6Address());
    EXPECT_EQ(u"GW.Example.TEST(10.1.2.3<initial>)", std::u16string(named.toString().getText()));

    // Without a name, both texts fall back to the dotted IPv4 form, with no initial mark.
    const JAddress unnamed(resolver, QvString(), ipv4Of(10, 1, 2, 3), Ipv6Address{});
    EXPECT_EQ(u"10.1.2.3", std::u16string(unnamed.getHostOrAddress().getText()));
    EXPECT_EQ(u"10.1.2.3", std::u16string(unnamed.toString().getText()));
}

TEST_F(JAddressTest, ExpiredRequesterIsSkipped)
{
    jscheduler::JScheduler scheduler;
    const std::shared_ptr<JAddress> address = makeAddress(u"gw");
    std::weak_ptr<RecordingCallback> watched = first;
    ASSERT_TRUE(address->resolve(scheduler, first).succeeded());
    // The address does not keep the requester alive, so the answer skips it and the address still
    // takes the result.
    first.reset();
    resolver->answer({ipv4Of(10, 1, 2, 3)}, {});
    scheduler.runOnce(0);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(u"gw(10.1.2.3<resolved>)", std::u16string(address->toString().getText()));
}

// The answer of a lookup arrives on the resolver's thread while the loop waits
// in a turn far longer than the test's patience: it ends that wait, and the
// requester hears it in the same turn.
TEST_F(JAddressTest, AnAnswerOnTheResolversThreadEndsTheLoopsWait)
{
    jscheduler::JScheduler scheduler;
    const std::shared_ptr<JAddress> address = makeAddress(u"gw");
    ASSERT_TRUE(address->resolve(scheduler, first).succeeded());
    std::promise<void> turnEnded;
    // The turn runs on its own thread with a 60000 ms timeout, far beyond the 10 s the test waits
    // below.
    std::thread turn([&] {
        scheduler.runOnce(60000);
        turnEnded.set_value();
    });
    onResolverThread([&] { resolver->answer({ipv4Of(10, 1, 2, 3)}, {}); });
    // Ready within 10 s means the resolver thread's answer woke the waiting turn before its
    // timeout.
    const bool endedEarly = turnEnded.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    turn.join();
    EXPECT_TRUE(endedEarly);
    // The answer is recorded once the turn returns, so it was delivered in that same turn.
    const auto answers = first->answers();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(ipv4Of(10, 1, 2, 3), answers[0].ipv4);
}

} // namespace
} // namespace sockets::jinet
