/*
 * Checks JDnsResolver on a JScheduler: numeric texts are answered inside resolve, while names are
 * looked up off the loop and delivered on the thread that turns it. GatedLookup replaces the
 * system name lookup through ScopedAddrInfoLookup and can hold one name's lookup until released.
 * This lets the tests start a second resolve, cancel, or destroy the resolver while a lookup is
 * still running. RecordingListener keeps each answer with its code and thread.
 */
#include "sockets/JScheduler/JDnsResolver.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/AddressInfo.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jscheduler {
namespace {

using test::ipv4Of;
using test::loopbackIpv6;

// Notes every answer and the thread it came on.
class RecordingListener final : public IDnsQueryListener
{
public:
    // One delivery: address lists for a success, or empty lists with the failure code; thread lets
    // a test check that the answer arrived on the loop thread.
    struct Answer
    {
        Ipv4List ipv4;
        Ipv6List ipv6;
        int32 code = QvError::eNoError;
        std::thread::id thread;
    };

    void onQueryDone(const Ipv4List& ipv4, const Ipv6List& ipv6) override
    {
        answers.push_back(Answer{ipv4, ipv6, QvError::eNoError, std::this_thread::get_id()});
    }
    void onQueryFailed(const QvResult& result) override
    {
        answers.push_back(Answer{{}, {}, result.getCode(), std::this_thread::get_id()});
    }

    // Has no lock; the tests read it only from the thread that turns the loop, which is where
    // answers are delivered.
    std::vector<Answer> answers;
};

// Name lookups in place of the system resolver: "blocked.test" waits until released
// and then answers 10.0.0.1; "second.test" answers 10.0.0.2 at once; every other
// name is unknown.
class GatedLookup
{
public:
    // The installed lookup forwards every call to _answer, on whatever thread the resolver runs
    // it.
    GatedLookup()
        : _scoped([this](const char* node, const char*, const platform::net::AddrInfoHints*,
                         std::vector<platform::net::AddrInfoEntry>& results) { return _answer(node, results); })
    {
    }
    // Releasing on destruction wakes any lookup still blocked on blocked.test, so its thread does
    // not wait forever.
    ~GatedLookup() { release(); }

    void release()
    {
        std::lock_guard guard(_lock);
        _released = true;
        _changed.notify_all();
    }
    // Returns false if fewer than count blocked lookups have finished within 10 s.
    bool waitUntilBlockedLookupsDone(int count)
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, std::chrono::seconds(10), [&] { return _blockedDone >= count; });
    }

private:
    int _answer(const char* node, std::vector<platform::net::AddrInfoEntry>& results)
    {
        const std::string name = node != nullptr ? node : "";
        platform::net::AddrInfoEntry entry;
        entry.family = 2;
        entry.addressLength = 16;
        if (name == "blocked.test") {
            std::unique_lock guard(_lock);
            // The wait drops the lock, so release can take it; after waking, the done count is
            // raised and waiters are notified under the same lock.
            _changed.wait(guard, [this] { return _released; });
            entry.address = platform::net::SocketAddress::fromIpv4(ipv4Of(10, 0, 0, 1), 0);
            results.push_back(entry);
            ++_blockedDone;
            _changed.notify_all();
            return 0;
        }
        if (name == "second.test") {
            entry.address = platform::net::SocketAddress::fromIpv4(ipv4Of(10, 0, 0, 2), 0);
            results.push_back(entry);
            return 0;
        }
        // Any other name, including a null node turned into the empty string, gets EAI_NONAME.
        return EAI_NONAME;
    }

    std::mutex _lock;
    std::condition_variable _changed;
    bool _released = false;
    int _blockedDone = 0;
    platform::net::ScopedAddrInfoLookup _scoped;
};

// Turns the loop on this thread until the condition holds (at most 10 s).
bool runUntil(JScheduler& scheduler, const std::function<bool()>& condition)
{
    // The condition is tested before each turn, so one that already holds returns with no turn;
    // the limit is measured on steady_clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        scheduler.runOnce(1);
    }
    return true;
}

// Gives a late answer a few chances to arrive before a test checks that none did.
void runTurns(JScheduler& scheduler, int turns)
{
    for (int i = 0; i < turns; ++i) scheduler.runOnce(1);
}

class JDnsResolverTest : public ::testing::Test
{
protected:
    JDnsResolverTest() { resolver.setListener(listener); }

    JScheduler scheduler;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    JDnsResolver resolver;
};

TEST_F(JDnsResolverTest, NumericTextsAreAnsweredBeforeResolveReturns)
{
    // The answer is already recorded when resolve returns, with no loop turn taken.
    ASSERT_TRUE(resolver.resolve(QvString(u"10.0.0.1"), scheduler).succeeded());
    ASSERT_EQ(1u, listener->answers.size());
    EXPECT_EQ(Ipv4List{ipv4Of(10, 0, 0, 1)}, listener->answers[0].ipv4);
    EXPECT_TRUE(listener->answers[0].ipv6.empty());

    ASSERT_TRUE(resolver.resolve(QvString(u"::1"), scheduler).succeeded());
    ASSERT_EQ(2u, listener->answers.size());
    EXPECT_TRUE(listener->answers[1].ipv4.empty());
    EXPECT_EQ(Ipv6List{loopbackIpv6()}, listener->answers[1].ipv6);
    EXPECT_FALSE(resolver.isPending());
}

TEST_F(JDnsResolverTest, NameIsLookedUpAwayFromTheLoopAndAnsweredOnIt)
{
    // No GatedLookup is installed here, so localhost goes through the system lookup, and the
    // resolver stays pending until a loop turn delivers the answer.
    ASSERT_TRUE(resolver.resolve(QvString(u"localhost"), scheduler).succeeded());
    EXPECT_TRUE(resolver.isPending());
    EXPECT_TRUE(listener->answers.empty());
    ASSERT_TRUE(runUntil(scheduler, [&] { return !listener->answers.empty(); }));

    const RecordingListener::Answer& answer = listener->answers[0];
    EXPECT_EQ(QvError::eNoError, answer.code);
    EXPECT_NE(answer.ipv4.end(), std::find(answer.ipv4.begin(), answer.ipv4.end(), ipv4Of(127, 0, 0, 1)));
    EXPECT_EQ(std::this_thread::get_id(), answer.thread);
    EXPECT_FALSE(resolver.isPending());
}

TEST_F(JDnsResolverTest, FailedLookupReachesTheListener)
{
    GatedLookup lookup;
    ASSERT_TRUE(resolver.resolve(QvString(u"unknown.test"), scheduler).succeeded());
    ASSERT_TRUE(runUntil(scheduler, [&] { return !listener->answers.empty(); }));
    // EAI_NONAME from the gated lookup arrives as eNotFound.
    EXPECT_EQ(QvError::eNotFound, listener->answers[0].code);

    // The empty name is refused by the lookup and reported the same way.
    ASSERT_TRUE(resolver.resolve(QvString(), scheduler).succeeded());
    // resolve itself still succeeds; the failure comes only through the listener.
    ASSERT_TRUE(runUntil(scheduler, [&] { return listener->answers.size() == 2; }));
    EXPECT_EQ(QvError::eBadParameter, listener->answers[1].code);
}

TEST_F(JDnsResolverTest, SecondResolveWhilePendingDeliversOnlyTheNewestAnswer)
{
    GatedLookup lookup;
    ASSERT_TRUE(resolver.resolve(QvString(u"blocked.test"), scheduler).succeeded());
    ASSERT_TRUE(resolver.resolve(QvString(u"second.test"), scheduler).succeeded());
    // This waits for the second.test answer while the first lookup is still held.
    ASSERT_TRUE(runUntil(scheduler, [&] { return !listener->answers.empty(); }));

    lookup.release();
    ASSERT_TRUE(lookup.waitUntilBlockedLookupsDone(1));
    runTurns(scheduler, 5);
    ASSERT_EQ(1u, listener->answers.size());
    EXPECT_EQ(Ipv4List{ipv4Of(10, 0, 0, 2)}, listener->answers[0].ipv4);
}

TEST_F(JDnsResolverTest, CancelledLookupFinishesUnseen)
{
    GatedLookup lookup;
    ASSERT_TRUE(resolver.resolve(QvString(u"blocked.test"), scheduler).succeeded());
    // cancel clears pending at once, before the held lookup has finished.
    resolver.cancel();
    EXPECT_FALSE(resolver.isPending());
    lookup.release();
    ASSERT_TRUE(lookup.waitUntilBlockedLookupsDone(1));
    runTurns(scheduler, 5);
    EXPECT_TRUE(listener->answers.empty());

    // The resolver is usable again afterwards.
    ASSERT_TRUE(resolver.resolve(QvString(u"second.test"), scheduler).succeeded());
    ASSERT_TRUE(runUntil(scheduler, [&] { return !listener->answers.empty(); }));
    EXPECT_EQ(Ipv4List{ipv4Of(10, 0, 0, 2)}, listener->answers[0].ipv4);
}

TEST_F(JDnsResolverTest, ResolverDestroyedWhileLookupRunsIsNeverCalled)
{
    GatedLookup lookup;
    auto shortLived = std::make_unique<JDnsResolver>();
    shortLived->setListener(listener);
    ASSERT_TRUE(shortLived->resolve(QvString(u"blocked.test"), scheduler).succeeded());
    // The resolver is gone while its lookup thread is still blocked; releasing that thread
    // afterwards produces no listener call.
    shortLived.reset();
    lookup.release();
    ASSERT_TRUE(lookup.waitUntilBlockedLookupsDone(1));
    runTurns(scheduler, 5);
    EXPECT_TRUE(listener->answers.empty());
}

TEST_F(JDnsResolverTest, ExpiredListenerGetsNothing)
{
    std::weak_ptr<RecordingListener> watched = listener;
    // The listener expires once the fixture drops its pointer, even though the resolver has it
    // set, so the resolver holds no owning reference and the synchronous numeric answer goes
    // nowhere.
    listener.reset();
    ASSERT_TRUE(resolver.resolve(QvString(u"10.0.0.1"), scheduler).succeeded());
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace sockets::jscheduler
