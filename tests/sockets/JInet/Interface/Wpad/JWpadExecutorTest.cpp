/*
 * Drives JWpadExecutor from two scheduler driver threads against a stub detector whose detections
 * block until the test answers them. Each request calls runWpad inside a driver task. One
 * discovery is shared by every requester waiting at the time, and each requester is answered on
 * the driver that asked. A found URL is served from the cache while its age, read from the
 * executor's own SettableEpochClock, is at most six hours. Time-outs run on each driver's separate
 * clock, which moves only when a test advances it.
 */
#include "sockets/JInet/Interface/JWpadExecutor.h"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/IScheduler.h"
#include "tests/sockets/JInet/Interface/Wpad/WpadTestSupport.h"
#include "tests/support/LogCapture.h"

namespace sockets::jinet::test {
namespace {

using Kind = RecordingRequester::Kind;

// Ages are in seconds, the unit setExecutorClock takes.
constexpr uint64 kHour = 3600;
// Driver clocks stand still, so this never passes unless a test moves them.
constexpr uint32 kLongTimeoutMs = 600000;
// This equals the one second the tests advance a driver clock, so that advance makes the time-out
// due.
constexpr uint32 kShortTimeoutMs = 1000;

class JWpadExecutorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A discovery still waiting in the stub would hold up the pool's stop.
        stub.releaseAll();
        // The executor goes only after the stub's release, so no discovery is left blocked inside
        // the detector while it is destroyed.
        executor.reset();
    }

    // A failed ASSERT here leaves only this helper, not the calling test. The default time-out
    // never fires on its own.
    void request(DriverThread& driver, RecordingRequester& requester, uint32 timeoutMs = kLongTimeoutMs)
    {
        ASSERT_TRUE(driver.run([&](jscheduler::IScheduler& scheduler) {
            executor->runWpad(scheduler, timeoutMs, requester);
        }));
    }

    // Asks on the driver and answers whether the answer came during the call.
    bool answeredAtOnce(DriverThread& driver, RecordingRequester& requester)
    {
        // The count is compared inside the same driver task as runWpad, so only an answer given
        // synchronously from the cache counts; an answer posted for a later turn does not.
        bool atOnce = false;
        EXPECT_TRUE(driver.run([&](jscheduler::IScheduler& scheduler) {
            const std::size_t before = requester.answers().size();
            executor->runWpad(scheduler, kLongTimeoutMs, requester);
            atOnce = requester.answers().size() == before + 1;
        }));
        return atOnce;
    }

    void cancel(DriverThread& driver, RecordingRequester& requester)
    {
        ASSERT_TRUE(driver.run([&](jscheduler::IScheduler&) { executor->cancel(requester); }));
    }

    // A discovery that finds the URL, asked for and awaited by the requester.
    void discover(const std::string& url, RecordingRequester& requester)
    {
        // Always asks on driverA, then answers the discovery and requires exactly one new answer,
        // a URL.
        const std::size_t before = requester.answers().size();
        request(driverA, requester);
        stub.answerUrl(url);
        ASSERT_TRUE(requester.waitForAnswers(before + 1));
        ASSERT_EQ(requester.answers().back().kind, Kind::url);
    }

    void expectState(bool started, bool found)
    {
        // The outputs start at the opposite of what is expected, so a getWpadState that writes
        // nothing fails the check.
        bool isStarted = !started;
        bool isFound = !found;
        executor->getWpadState(isStarted, isFound);
        EXPECT_EQ(isStarted, started);
        EXPECT_EQ(isFound, found);
    }

    // The executor's clock takes milliseconds, so the seconds are scaled by 1000.
    void setExecutorClock(uint64 seconds) { executorClock->setEpochMilliseconds(seconds * 1000); }

    RecordingRequester first;
    RecordingRequester second;
    qvtest::LogCapture log;
    StubAutoProxyDetector stub;
    // This clock is separate from the drivers' clocks. Moving it changes only the cache age, never
    // a time-out.
    const std::shared_ptr<SettableEpochClock> executorClock = std::make_shared<SettableEpochClock>();
    // The starting epoch in seconds, the base that cache ages are added to.
    const uint64 startSeconds = SettableEpochClock::kStartMs / 1000;
    DriverThread driverA{u"WpadTestA"};
    DriverThread driverB{u"WpadTestB"};
    // Declared last, so it is built after its clock.
    std::unique_ptr<JWpadExecutor> executor = std::make_unique<JWpadExecutor>(executorClock);
};

TEST_F(JWpadExecutorTest, TwoRequestersShareOneDiscoveryAndHearOnTheirOwnThreads)
{
    expectState(false, false);

    // The second request finds the first discovery running, which logs "WPAD already running" and
    // starts no second detection.
    request(driverA, first);
    request(driverB, second);
    EXPECT_EQ(log.count(0, u"WPAD already running"), 1u);
    expectState(true, false);

    stub.answerUrl("http://wpad.corp.example/wpad.dat");
    ASSERT_TRUE(first.waitForAnswers(1));
    ASSERT_TRUE(second.waitForAnswers(1));

    // Each requester must be answered on the driver that issued its request.
    for (auto [requester, driver] : {std::pair{&first, &driverA}, std::pair{&second, &driverB}}) {
        const auto answers = requester->answers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, Kind::url);
        EXPECT_EQ(answers[0].url, u"http://wpad.corp.example/wpad.dat");
        EXPECT_EQ(answers[0].thread, driver->threadId());
    }
    EXPECT_EQ(stub.calls(), 1);
    EXPECT_EQ(stub.flagsSeen(), std::vector<uint32>{3u});
    expectState(true, true);

    // The answers can arrive before the discovery task logs its exit, so the log is polled.
    ASSERT_TRUE(waitUntil([&] { return log.count(0, u"JRunWpadTask: exit") == 1; }));
    EXPECT_EQ(log.count(0, u"JRunWpadTask: enter"), 1u);
    EXPECT_EQ(log.count(0, u"WPAD source 3"), 1u);
    EXPECT_EQ(log.count(0, u"JRunWpadTask: url=http://wpad.corp.example/wpad.dat"), 1u);
}

TEST_F(JWpadExecutorTest, FoundUrlIsReusedForSixHours)
{
    discover("http://wpad/one.pac", first);

    // Ages of 5 and 6 hours are both still fresh, so exactly six hours still counts as fresh.
    for (const uint64 age : {5 * kHour, 6 * kHour}) {
        SCOPED_TRACE(age);
        // Only the executor's clock moves; the driver clocks stay put, so no time-out fires.
        setExecutorClock(startSeconds + age);
        EXPECT_TRUE(answeredAtOnce(driverA, first));
        EXPECT_EQ(first.answers().back().url, u"http://wpad/one.pac");
        EXPECT_EQ(first.answers().back().thread, driverA.threadId());
    }
    EXPECT_EQ(stub.calls(), 1);

    // One second past six hours the next request starts a discovery.
    const uint64 secondFind = startSeconds + 6 * kHour + 1;
    setExecutorClock(secondFind);
    discover("http://wpad/two.pac", first);
    EXPECT_EQ(first.answers().back().url, u"http://wpad/two.pac");
    EXPECT_EQ(stub.calls(), 2);

    // Five hours after the second find the URL is served at once; at seven hours it is stale and a
    // third detection runs.
    setExecutorClock(secondFind + 5 * kHour);
    EXPECT_TRUE(answeredAtOnce(driverA, first));
    setExecutorClock(secondFind + 7 * kHour);
    discover("http://wpad/three.pac", first);
    EXPECT_EQ(stub.calls(), 3);

    // A clock set back before the last find makes the URL stale, not fresh for ever.
    setExecutorClock(secondFind + 7 * kHour - 1);
    // The last find was at secondFind + 7 h, and the clock now reads one second earlier. That
    // negative age counts as stale, so a fourth detection runs.
    discover("http://wpad/four.pac", first);
    EXPECT_EQ(stub.calls(), 4);
}

TEST_F(JWpadExecutorTest, TimeoutWithoutAnyUrlGivesTimeoutWhileTheDiscoveryGoesOn)
{
    // The first requester has a one-second time-out and the second a long one, and both share one
    // discovery.
    request(driverA, first, kShortTimeoutMs);
    request(driverB, second);
    // Waiting until the detection has started ensures that the time-out, not the discovery,
    // answers the first requester.
    ASSERT_TRUE(stub.waitForCalls(1));

    // One second on driverA's clock reaches kShortTimeoutMs, so the first requester hears a
    // time-out on driverA.
    driverA.clock().advanceSeconds(1);
    ASSERT_TRUE(first.waitForAnswers(1));
    EXPECT_EQ(first.answers()[0].kind, Kind::timeout);
    EXPECT_EQ(first.answers()[0].thread, driverA.threadId());

    stub.answerUrl("http://wpad/late.pac");
    ASSERT_TRUE(second.waitForAnswers(1));
    EXPECT_EQ(second.answers()[0].url, u"http://wpad/late.pac");
    // After driverA has settled, any late delivery to the first requester would have run; it still
    // has only its time-out.
    ASSERT_TRUE(driverA.settle());
    EXPECT_EQ(first.answers().size(), 1u);

    // The late answer still filled the cache.
    EXPECT_TRUE(answeredAtOnce(driverA, first));
    EXPECT_EQ(first.answers().back().url, u"http://wpad/late.pac");
}

TEST_F(JWpadExecutorTest, TimeoutAfterAnEarlierFindGivesTheOldUrl)
{
    discover("http://wpad/old.pac", first);
    // Seven hours after the find the cached URL is stale, so the next request starts a second
    // detection.
    setExecutorClock(startSeconds + 7 * kHour);

    request(driverA, first, kShortTimeoutMs);
    ASSERT_TRUE(stub.waitForCalls(2));
    // With a URL found before, the time-out answers with that old URL as a url answer, not a
    // timeout.
    driverA.clock().advanceSeconds(1);
    ASSERT_TRUE(first.waitForAnswers(2));
    EXPECT_EQ(first.answers()[1].kind, Kind::url);
    EXPECT_EQ(first.answers()[1].url, u"http://wpad/old.pac");

    // The pending discovery fails after the first requester was already answered, so it gets
    // nothing more.
    stub.answerFailure(12002);
    ASSERT_TRUE(waitUntil([&] { return log.count(0, u"JRunWpadTask: exit") == 2; }));
    ASSERT_TRUE(driverA.settle());
    EXPECT_EQ(first.answers().size(), 2u);
}

TEST_F(JWpadExecutorTest, FailedDiscoveryReachesEveryWaitingRequesterAndKeepsTheCache)
{
    discover("http://wpad/old.pac", first);
    setExecutorClock(startSeconds + 7 * kHour);

    request(driverA, first);
    request(driverB, second);
    stub.answerFailure(12002);
    ASSERT_TRUE(first.waitForAnswers(2));
    ASSERT_TRUE(second.waitForAnswers(1));
    for (const auto& answer : {first.answers()[1], second.answers()[0]}) {
        EXPECT_EQ(answer.kind, Kind::failed);
        // Both requesters get eSomeError, with the detector's error number in the message.
        EXPECT_EQ(answer.code, QvError::eSomeError);
        EXPECT_EQ(answer.message, u"WPAD failed, err=12002");
    }
    EXPECT_EQ(second.answers()[0].thread, driverB.threadId());
    EXPECT_EQ(log.count(0, u"JRunWpadTask: failed, err=12002"), 1u);
    // Found stays true because the failure did not clear the cached URL.
    expectState(true, true);

    // The old URL is kept but still stale: the next request asks again.
    discover("http://wpad/new.pac", second);
    // Three detections so far: the first find, the failed one and this one.
    EXPECT_EQ(stub.calls(), 3);
}

TEST_F(JWpadExecutorTest, CancelledRequesterHearsNothingButTheCacheLearns)
{
    request(driverA, first);
    request(driverB, second);
    cancel(driverA, first);
    // A second cancel for the same requester finds nothing pending and does no harm.
    cancel(driverA, first);   // nothing left to cancel

    stub.answerUrl("http://wpad/found.pac");
    ASSERT_TRUE(second.waitForAnswers(1));
    // Settling driverA first ensures that a delivery to the cancelled requester would already have
    // shown up.
    ASSERT_TRUE(driverA.settle());
    EXPECT_TRUE(first.answers().empty());

    // The discovery the first requester cancelled still filled the cache, so asking again is
    // answered at once.
    EXPECT_TRUE(answeredAtOnce(driverA, first));
    EXPECT_EQ(first.answers()[0].url, u"http://wpad/found.pac");
}

TEST_F(JWpadExecutorTest, CancelledLoneRequestStillUpdatesTheCache)
{
    request(driverA, first);
    cancel(driverA, first);
    stub.answerUrl("http://wpad/alone.pac");
    // No requester is left to wait on, so the test polls the found state instead.
    ASSERT_TRUE(waitUntil([&] {
        bool started = false;
        bool found = false;
        executor->getWpadState(started, found);
        return found;
    }));
    ASSERT_TRUE(driverA.settle());
    EXPECT_TRUE(first.answers().empty());
    EXPECT_TRUE(answeredAtOnce(driverA, first));
}

TEST_F(JWpadExecutorTest, SuccessWithoutUrlFailsTheRequestersAndKeepsTheFoundUrl)
{
    discover("http://wpad/old.pac", first);
    setExecutorClock(startSeconds + 7 * kHour);

    request(driverA, first);
    request(driverB, second);
    stub.answerSuccessWithoutUrl();
    ASSERT_TRUE(first.waitForAnswers(2));
    ASSERT_TRUE(second.waitForAnswers(1));
    for (const auto& answer : {first.answers()[1], second.answers()[0]}) {
        EXPECT_EQ(answer.kind, Kind::failed);
        // A detection that succeeds without a URL is reported as eNotFound to every waiting
        // requester.
        EXPECT_EQ(answer.code, QvError::eNotFound);
        EXPECT_EQ(answer.message, u"WPAD execution reported success without valid URL");
    }

    // The empty answer neither replaced nor refreshed the URL found before.
    expectState(true, true);
    // A short time-out shows the old URL is still held: the time-out falls back to it as the third
    // answer.
    request(driverA, first, kShortTimeoutMs);
    ASSERT_TRUE(stub.waitForCalls(3));
    driverA.clock().advanceSeconds(1);
    ASSERT_TRUE(first.waitForAnswers(3));
    EXPECT_EQ(first.answers()[2].url, u"http://wpad/old.pac");
    stub.answerFailure(12002);
}

TEST_F(JWpadExecutorTest, EmptyAnswerIsNoFindWhenNothingWasFoundBefore)
{
    request(driverA, first);
    stub.answerSuccessWithoutUrl();
    ASSERT_TRUE(first.waitForAnswers(1));
    EXPECT_EQ(first.answers()[0].code, QvError::eNotFound);
    // With no earlier find, the empty answer leaves found false.
    expectState(true, false);
}

// Asks again from inside its answer: the fresh answer comes under the executor's
// lock, which the nested request takes once more.
class ReaskingRequester final : public IWpadListener
{
public:
    // The scheduler is held as a reference to a pointer because it is known only inside the driver
    // task, after construction.
    ReaskingRequester(JWpadExecutor& executor, jscheduler::IScheduler*& scheduler)
        : _executor(executor), _scheduler(scheduler)
    {
    }
    void onWpadUrl(const QvString&) override
    {
        // Only the first URL asks again, so the nesting stops after one level. The nested request
        // is served from the cache during the outer answer.
        if (++urls == 1) _executor.runWpad(*_scheduler, kLongTimeoutMs, *this);
    }
    void onWpadFailed(const QvResult&) override {}
    void onWpadTimeout() override {}

    int urls = 0;

private:
    JWpadExecutor& _executor;
    jscheduler::IScheduler*& _scheduler;
};

TEST_F(JWpadExecutorTest, RequesterMayAskAgainFromItsFreshAnswer)
{
    discover("http://wpad/one.pac", first);

    // Filled in by the driver task before runWpad, so ReaskingRequester can use it for its nested
    // request.
    jscheduler::IScheduler* scheduler = nullptr;
    ReaskingRequester reasking(*executor, scheduler);
    ASSERT_TRUE(driverA.run([&](jscheduler::IScheduler& current) {
        scheduler = &current;
        executor->runWpad(current, kLongTimeoutMs, reasking);
    }));
    // Both URLs came within the one runWpad call, and the nested call under the executor's lock
    // did not deadlock.
    EXPECT_EQ(reasking.urls, 2);
}

TEST_F(JWpadExecutorTest, DestroyingTheExecutorCutsOffItsPendingRequests)
{
    request(driverA, first, kShortTimeoutMs);
    request(driverB, second);
    // With both drivers held, any answer or time-out the executor posts stays queued until
    // release.
    ASSERT_TRUE(driverA.hold());
    ASSERT_TRUE(driverB.hold());

    // Both requests are answered but not yet delivered, and the first one's
    // time-out is due as well, when the executor goes.
    stub.answerUrl("http://wpad/orphan.pac");
    ASSERT_TRUE(waitUntil([&] { return log.count(0, u"JRunWpadTask: exit") == 1; }));
    // The first request's time-out is now due as well, but it cannot run while driverA is held.
    driverA.clock().advanceSeconds(1);
    // The executor goes while its deliveries are still queued; after release, both drivers run
    // their queues and neither requester hears anything.
    executor.reset();
    driverA.release();
    driverB.release();

    ASSERT_TRUE(driverA.settle());
    ASSERT_TRUE(driverB.settle());
    EXPECT_TRUE(first.answers().empty());
    EXPECT_TRUE(second.answers().empty());
}

TEST(JWpadExecutorDefaultDetectionTest, WithoutADiscoverySourceRequestsFail)
{
    RecordingRequester requester;
    DriverThread driver(u"WpadTestDefault");
    // A default executor with no stub installed uses the detector set by default. Here that
    // detection fails, and the error number appears in the message.
    JWpadExecutor executor;

    ASSERT_TRUE(driver.run([&](jscheduler::IScheduler& scheduler) {
        executor.runWpad(scheduler, kLongTimeoutMs, requester);
    }));
    ASSERT_TRUE(requester.waitForAnswers(1));
    const auto answer = requester.answers()[0];
    EXPECT_EQ(answer.kind, Kind::failed);
    EXPECT_EQ(answer.code, QvError::eSomeError);
    EXPECT_EQ(answer.message, u"WPAD failed, err=12180");
}

} // namespace
} // namespace sockets::jinet::test
