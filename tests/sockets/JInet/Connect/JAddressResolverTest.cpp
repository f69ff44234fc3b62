/*
 * Drives JAddressResolver through an injected name lookup and checks what it answers, how many
 * lookups it runs at once, and how it behaves when its owners go away. Each requester forwards
 * both its callbacks into one shared ResolverAnswers. The test thread waits on that object for a
 * given number of answers, for at most 10 s. The lookup's hold and release calls keep lookups in
 * flight. This lets the tests count busy threads, drop a requester before its answer arrives, or
 * have an answer drop the resolver's last owner on the resolver's own worker.
 */
#include "sockets/JInet/Connect/JAddressResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sockets/JInet/Address/IAddressResolverCallback.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::Ipv4List;
using jscheduler::Ipv6List;
using jscheduler::test::InjectedNameLookup;
using jscheduler::test::ipv4Of;
using jscheduler::test::loopbackIpv6;

// Counts the answers of every requester that shares it.
class ResolverAnswers
{
public:
    // One callback captured as plain values. The host is turned into UTF-8, a failure carries
    // empty address lists, and a success carries eNoError.
    struct Answer
    {
        std::string host;
        Ipv4List ipv4;
        Ipv6List ipv6;
        QvResult result;
    };

    void add(Answer answer)
    {
        // Callbacks arrive on resolver worker threads while the test thread reads in waitFor, so
        // every access to the vector happens under this mutex.
        std::lock_guard guard(_lock);
        _answers.push_back(std::move(answer));
        // notify_all wakes every waiter. Each waiter checks its own count again, so a wake before
        // enough answers have arrived just puts it back to sleep.
        _changed.notify_all();
    }
    // The first `count` answers once there are that many (10 s at most).
    std::vector<Answer> waitFor(std::size_t count)
    {
        std::unique_lock guard(_lock);
        // If 10 s pass without enough answers, wait_for gives up and the vector is returned short,
        // which is why callers assert the size. With a count of 0 the predicate holds at once, so
        // this becomes an immediate snapshot.
        _changed.wait_for(guard, std::chrono::seconds(10), [&] { return _answers.size() >= count; });
        // Returns a copy of every answer gathered so far, taken while the lock is still held.
        return _answers;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<Answer> _answers;
};

// Holds the answers through a shared_ptr so that what it recorded outlives the requester, which
// the third test resets before the answer can come.
class ResolverRequester final : public IAddressResolverCallback
{
public:
    explicit ResolverRequester(std::shared_ptr<ResolverAnswers> answers) : _answers(std::move(answers)) {}

    void onResolved(const QvString& host, const Ipv4List& ipv4, const Ipv6List& ipv6) override
    {
        _answers->add({qvtest::utf8(host), ipv4, ipv6, QvResult(QvError::eNoError)});
    }
    void onResolveFailed(const QvString& host, const QvResult& result) override
    {
        _answers->add({qvtest::utf8(host), {}, {}, result});
    }

private:
    std::shared_ptr<ResolverAnswers> _answers;
};

TEST(JAddressResolverTest, AnswersTheAddressesOfANameAndTheLookupsFailure)
{
    InjectedNameLookup lookup;
    // Two IPv4 addresses and one IPv6 address are registered, and the assertions below expect the
    // same lists in the same order.
    lookup.addName("gw.example", {ipv4Of(127, 0, 0, 2), ipv4Of(127, 0, 0, 3)}, {loopbackIpv6()});
    JAddressResolver resolver;
    EXPECT_EQ(408, resolver.getServiceId());
    auto answers = std::make_shared<ResolverAnswers>();
    auto requester = std::make_shared<ResolverRequester>(answers);

    resolver.resolve(u"gw.example", requester);
    std::vector<ResolverAnswers::Answer> got = answers->waitFor(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("gw.example", got[0].host);
    EXPECT_EQ(QvError::eNoError, got[0].result.getCode());
    EXPECT_EQ((Ipv4List{ipv4Of(127, 0, 0, 2), ipv4Of(127, 0, 0, 3)}), got[0].ipv4);
    EXPECT_EQ(Ipv6List{loopbackIpv6()}, got[0].ipv6);

    // This name was never registered, so the lookup fails. The test expects eNotFound with a
    // message that names both the host and the resolver's source file.
    resolver.resolve(u"nowhere.invalid", requester);
    got = answers->waitFor(2);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("nowhere.invalid", got[1].host);
    EXPECT_EQ(QvError::eNotFound, got[1].result.getCode());
    const std::string message = qvtest::message(got[1].result);
    EXPECT_NE(std::string::npos, message.find("nowhere.invalid")) << message;
    EXPECT_NE(std::string::npos, message.find("jaddressresolver.cpp")) << message;
}

TEST(JAddressResolverTest, TenLookupsRunAtOnceAndTheEleventhWaitsForAFreeThread)
{
    InjectedNameLookup lookup;
    // Every lookup that starts from now on blocks until release or releaseAll lets it go.
    lookup.holdLookups();
    JAddressResolver resolver;
    auto answers = std::make_shared<ResolverAnswers>();
    auto requester = std::make_shared<ResolverRequester>(answers);
    for (int index = 0; index < 11; ++index) {
        // Each host gets its own address, 127.0.0.(index+1); for example, host10 maps to
        // 127.0.0.11.
        lookup.addName("host" + std::to_string(index), {ipv4Of(127, 0, 0, static_cast<uint8>(index + 1))}, {});
        resolver.resolve(qvtest::qvString("host" + std::to_string(index)), requester);
    }

    // Only ten of the eleven requests can be inside the lookup before anything is released.
    ASSERT_TRUE(lookup.waitForStarted(10));
    // Ten lookups hold ten threads; the eleventh can only start once one ends.
    lookup.release(1);
    EXPECT_EQ(1u, answers->waitFor(1).size());
    // Freeing one lookup frees one thread, which then picks up the waiting eleventh request.
    ASSERT_TRUE(lookup.waitForStarted(11));
    lookup.releaseAll();
    const std::vector<ResolverAnswers::Answer> got = answers->waitFor(11);
    EXPECT_EQ(11u, got.size());
    for (const ResolverAnswers::Answer& answer : got) EXPECT_EQ(QvError::eNoError, answer.result.getCode());

    EXPECT_EQ(10, lookup.mostRunningAtOnce());
    std::set<std::u16string> threads;
    for (const QvString& name : lookup.threadNames()) {
        const std::u16string text = qvtest::wide(name);
        EXPECT_EQ(0u, text.find(u"AddressResolver(")) << qvtest::utf8(name);
        // Each name is cut at its first ')' so only the "AddressResolver(...)" part is compared.
        // Ten distinct prefixes across eleven lookups mean a thread was reused, not added.
        threads.insert(text.substr(0, text.find(u')') + 1));
    }
    EXPECT_EQ(10u, threads.size());
}

TEST(JAddressResolverTest, RequesterGoneBeforeTheAnswerHearsNothing)
{
    InjectedNameLookup lookup;
    lookup.holdLookups();
    lookup.addName("gw.example", {ipv4Of(127, 0, 0, 2)}, {});
    auto answers = std::make_shared<ResolverAnswers>();
    {
        JAddressResolver resolver;
        auto requester = std::make_shared<ResolverRequester>(answers);
        resolver.resolve(u"gw.example", requester);
        ASSERT_TRUE(lookup.waitForStarted(1));
        // The requester's only owner lets it go while its lookup is still held. The test expects
        // no callback once the lookup is released.
        requester.reset();
        lookup.releaseAll();
        // Destroying the resolver waits for the lookup to end.
    }
    // A count of 0 returns at once, so this checks that nothing arrived before the resolver was
    // destroyed.
    EXPECT_TRUE(answers->waitFor(0).empty());
}

// Holds the resolver and lets it go in its answer, on the resolver's own worker.
class LastOwnerRequester final : public IAddressResolverCallback
{
public:
    // Holds a strong reference to the resolver so that, once the test drops its own, this
    // requester is the resolver's last owner.
    LastOwnerRequester(std::shared_ptr<JAddressResolver> resolver, std::shared_ptr<ResolverAnswers> answers)
        : _resolver(std::move(resolver)), _answers(std::move(answers))
    {
    }

    void onResolved(const QvString& host, const Ipv4List& ipv4, const Ipv6List& ipv6) override
    {
        // Drops the resolver first, while still inside the resolver's worker callback, and only
        // then records the answer the test waits on.
        _resolver.reset();
        _answers->add({qvtest::utf8(host), ipv4, ipv6, QvResult(QvError::eNoError)});
    }
    void onResolveFailed(const QvString& host, const QvResult& result) override
    {
        _resolver.reset();
        _answers->add({qvtest::utf8(host), {}, {}, result});
    }

private:
    std::shared_ptr<JAddressResolver> _resolver;
    std::shared_ptr<ResolverAnswers> _answers;
};

TEST(JAddressResolverTest, ALastOwnerThatLetsGoInItsAnswerLeavesTheWorkerAPoolToReturnTo)
{
    InjectedNameLookup lookup;
    lookup.addName("gw.example", {ipv4Of(127, 0, 0, 2)}, {});
    auto answers = std::make_shared<ResolverAnswers>();
    // Twenty rounds repeat the destroy-inside-callback path on a fresh resolver each time.
    for (int round = 0; round < 20; ++round) {
        auto resolver = std::make_shared<JAddressResolver>();
        auto requester = std::make_shared<LastOwnerRequester>(resolver, answers);
        resolver->resolve(u"gw.example", requester);
        // After this reset, only the requester keeps the resolver alive.
        resolver.reset();
        ASSERT_EQ(static_cast<std::size_t>(round + 1), answers->waitFor(round + 1).size());
    }
    // Freed under the worker, a pool crashes the process once its worker returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace
} // namespace sockets::jinet
