/*
 * Drives JCustomCdaRunner end to end against local fixtures: a TLS gateway, Squid and Dante
 * proxies, a scripted PAC server, a temporary registry root and an injected name lookup.
 * EventJournal records every ICustomCdaListener callback as one text line and lets the test thread
 * block until cdaCompleted. expectPhasesInOrder then checks that the lines follow the run's
 * phases. The fixture builds the runner through the library factory and runs it on a
 * SchedulerLoopThread, while the budget and cancel tests build it directly on a fake clock and
 * turn the scheduler on the test thread. A last test covers which user proxies JCustomCdaConfig
 * keeps.
 */
#include "sockets/JInet/Cda/JCustomCdaRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Cda/JCustomCdaConfig.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/DetectionTestSupport.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::InjectedNameLookup;
using jscheduler::test::ipv4Of;
using jscheduler::test::SchedulerLoopThread;

// Gives method, target port, proxy type and history.getFirst(). Example: a direct candidate prints
// as "32 443 proxy 0 src 0".
std::string flatSpecText(const ConnectionSpec& spec)
{
    return std::to_string(spec.method) + " " + std::to_string(spec.targetPort) + " proxy " +
           std::to_string(spec.proxyType) + " src " + std::to_string(spec.history.getFirst());
}

// Every event as one line, in order, until cdaCompleted, which the test thread waits for.
class EventJournal final : public ICustomCdaListener
{
public:
    void cdaStarted() override { _add("started"); }
    void scriptDownloaded(const QvString& url, const QvString&) override { _add("script " + qvtest::utf8(url)); }
    void scriptProxyFound(const QvString&, int32 type, const QvString& endpoint) override
    {
        _add("script proxy " + std::to_string(type) + " " + qvtest::utf8(endpoint));
    }
    void winHttpProxyFound(const QvString&, int32 type, const QvString& endpoint) override
    {
        _add("winhttp proxy " + std::to_string(type) + " " + qvtest::utf8(endpoint));
    }
    void proxyFound(int32 type, const QvString& host, jscheduler::Ipv4Address ipv4, const jscheduler::Ipv6Address&,
                    uint16 port, const JDetectorsHistory& history) override
    {
        // An address-only proxy has an empty host, which yields two spaces, as in "proxy 1  src
        // 4".
        _add("proxy " + std::to_string(type) + " " + qvtest::utf8(host) + " src " + std::to_string(history.getFirst()));
        std::lock_guard guard(_lock);
        // Endpoints go to a list of their own, which clear empties and the event filters never
        // see.
        _endpoints.push_back(qvtest::utf8(jscheduler::JDnsUtil::ipv4ToString(ipv4)) + ":" + std::to_string(port));
    }
    void proxyDiscoveryFinished() override { _add("discovery finished"); }
    void candidateDetected(std::shared_ptr<ConnectionSpec> spec) override { _add("candidate " + flatSpecText(*spec)); }
    void candidatesReported() override
    {
        _add("candidates reported");
        // The hook runs after the event is recorded and the lock released, so it may itself call
        // the journal without deadlock.
        if (onCandidatesReported) onCandidatesReported();
    }
    void specVerified(std::shared_ptr<ConnectionSpec> spec) override { _add("verified " + flatSpecText(*spec)); }
    void cdaCompleted(std::shared_ptr<CdaStat> completed) override
    {
        std::lock_guard guard(_lock);
        // The stat is stored under the lock before the notify, so a waiter that wakes sees it.
        stat = completed;
        _events.push_back("completed");
        // clear never resets this counter, so a second run on the same journal must wait for 2.
        ++_completed;
        _changed.notify_all();
    }

    // The events once the run completed (["none"] after 60 s).
    std::vector<std::string> waitForCompletion(int runs = 1)
    {
        std::unique_lock guard(_lock);
        // The predicate covers spurious wakeups and a completion that came before the wait began.
        if (!_changed.wait_for(guard, std::chrono::seconds(60), [&] { return _completed >= runs; })) return {"none"};
        return _events;
    }
    void clear()
    {
        std::lock_guard guard(_lock);
        _events.clear();
        _endpoints.clear();
    }
    // "address:port" of each proxy found, in order.
    std::vector<std::string> endpoints()
    {
        std::lock_guard guard(_lock);
        return _endpoints;
    }

    // Number of events so far.
    std::size_t count()
    {
        std::lock_guard guard(_lock);
        return _events.size();
    }
    std::vector<std::string> events()
    {
        std::lock_guard guard(_lock);
        return _events;
    }

    std::shared_ptr<CdaStat> stat;
    std::function<void()> onCandidatesReported;

private:
    void _add(std::string event)
    {
        std::lock_guard guard(_lock);
        _events.push_back(std::move(event));
    }

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _events;
    std::vector<std::string> _endpoints;
    int _completed = 0;
};

// The events of one kind ("candidate", "verified", ...) in order.
std::vector<std::string> eventsStartingWith(const std::vector<std::string>& events, const std::string& start)
{
    std::vector<std::string> found;
    for (const std::string& event : events)
        if (event.rfind(start, 0) == 0) found.push_back(event);
    return found;
}

// The position of each event's kind must never go back: the run's phases in order.
void expectPhasesInOrder(const std::vector<std::string>& events)
{
    // Prefixes are tried in this order and the first hit wins. So "script proxy ..." counts as a
    // script event and "winhttp proxy ..." as a winhttp one, never as "proxy ". The trailing space
    // keeps "candidate " from matching "candidates reported".
    const std::vector<std::string> phases{"started", "script", "winhttp", "proxy ", "discovery finished", "candidate ",
                                          "candidates reported", "verified", "completed"};
    std::size_t phase = 0;
    for (const std::string& event : events) {
        std::size_t index = 0;
        while (index < phases.size() && event.rfind(phases[index], 0) != 0) ++index;
        // An event of no known kind stops the check; the ASSERT returns from this void function.
        ASSERT_LT(index, phases.size()) << event;
        // Example: the events started, proxy, script give indexes 0, 3, 1, so the script line
        // fails here.
        EXPECT_GE(index, phase) << event << " came after a later phase";
        phase = index;
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("started", events.front());
    EXPECT_EQ("completed", events.back());
}

// A runner made by the library's factory for gw.test at 127.0.27.<byte>, whose sources
// are fixtures: the product keys of a temporary registry root, the injected lookup.
class JCustomCdaRunnerTest : public ::testing::Test
{
protected:
    JCustomCdaRunnerTest()
    {
        // The connector trusts the test PKI, so TLS to the local gateway can succeed.
        sources.config->setSslConnectorFactory(
            std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
        sources.config->setAddressResolver(resolver);
        JInetLibraryServiceFactory factory;
        std::shared_ptr<ICustomCdaRunner> made;
        EXPECT_TRUE(factory.createCustomCdaRunner(sources.config, false, nullptr, made).succeeded());
        // The factory returns the interface. The cast gives the concrete runner, whose getConfig
        // the tests use to set switches.
        runner = std::dynamic_pointer_cast<JCustomCdaRunner>(made);
        // Only the stored list and what a test adds: no browser, script or WPAD source.
        runner->getConfig()->setBrowserEnabled(false);
        runner->getConfig()->setPacEnabled(false);
        runner->getConfig()->setWpadEnabled(false);
    }
    ~JCustomCdaRunnerTest() override
    {
        // The runner is released on the loop thread, where start ran.
        loop.runOnLoop([&](IScheduler&) { runner.reset(); });
    }

    std::unique_ptr<qvtest::SquidPeer> startSquid(uint8 byte)
    {
        qvtest::SquidOptions options;
        // Squid maps gw.test to the same 127.0.27.<byte> that the injected lookup returns, so
        // tunnels through it reach this test's gateway.
        options.hosts = {{"gw.test", "127.0.27." + std::to_string(byte)}};
        auto squid = std::make_unique<qvtest::SquidPeer>(options);
        squid->start();
        return squid;
    }

    QvResult start(uint8 byte, const std::vector<uint32>& ports, uint32 budgetMs = 60000)
    {
        // byte picks the address 127.0.27.<byte> that gw.test resolves to for this run.
        lookup.addName("gw.test", {ipv4Of(127, 0, 27, byte)}, {});
        QvResult result;
        loop.runOnLoop([&](IScheduler& scheduler) {
            // result is filled inside the lambda and read after runOnLoop returns. The journal is
            // the listener for the whole run.
            runner->start(result, scheduler, budgetMs, QvString(), QvString(u"gw.test"), ports, journal);
        });
        return result;
    }

    test::OnlyTestRootTrusted _trust;
    sniff_test::FixtureSources sources;
    qvtest::LogCapture log;
    InjectedNameLookup lookup;
    std::shared_ptr<JAddressResolver> resolver = std::make_shared<JAddressResolver>();
    std::shared_ptr<EventJournal> journal = std::make_shared<EventJournal>();
    // Declared after the journal and resolver, so it is destroyed, and its thread stopped, before
    // them.
    SchedulerLoopThread loop{u"CdaRunner"};
    std::shared_ptr<JCustomCdaRunner> runner;
};

TEST_F(JCustomCdaRunnerTest, AStoredProxyAndTheDirectWayAreDiscoveredDetectedAndVerifiedInOrder)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "ports 443 and 80 need privileges";
    const auto gateway = test::startGateway("127.0.27.10", 443, true);
    // A plain listener on port 80 beside the TLS gateway on 443.
    const auto front = test::startGateway("127.0.27.10", 80, false, 400);
    const auto squid = startSquid(10);
    qvtest::DantePeer dante;
    dante.start();
    // Stored list entries of the temporary registry root: an HTTP proxy and a SOCKS one, both
    // written as address:port.
    sources.connectionInfo().setString(u"Proxy", QvString(("127.0.0.1:" + std::to_string(squid->port())).c_str()));
    sources.connectionInfo().setString(u"SOCKS", QvString(("127.0.0.1:" + std::to_string(dante.port())).c_str()));
    // The browser's proxy script sends everything direct: it only shows in the order of events.
    qvtest::ScriptedHttpServer pacServer({qvtest::ScriptedHttpServer::withLength(
        200, "OK", "function FindProxyForURL(url, host) { return 'DIRECT'; }")});
    const std::string pacUrl = "http://127.0.0.1:" + std::to_string(pacServer.port()) + "/proxy.pac";
    sources.internetSettings().setString(u"AutoConfigURL", QvString(pacUrl.c_str()));
    // Turned back on for this test only, so the script's download appears among the events.
    runner->getConfig()->setPacEnabled(true);

    ASSERT_TRUE(start(10, {443}).succeeded());
    const std::vector<std::string> events = journal->waitForCompletion();

    expectPhasesInOrder(events);
    EXPECT_EQ(std::vector<std::string>{"script " + pacUrl}, eventsStartingWith(events, "script "));
    // The stored items are addresses: no host name.
    EXPECT_EQ((std::vector<std::string>{"proxy 1  src 4", "proxy 2  src 4"}), eventsStartingWith(events, "proxy "));
    // TLS directly by name (no address text was given: no literal way) and through
    // the stored proxies, best first.
    const std::vector<std::string> candidates = eventsStartingWith(events, "candidate ");
    // Example: the direct way is method 32 with proxy type 0. The Squid and Dante entries give
    // methods 2 and 4 with proxy types 1 and 2, each from source 4.
    EXPECT_EQ((std::vector<std::string>{"candidate 32 443 proxy 0 src 0", "candidate 2 443 proxy 1 src 4",
                                        "candidate 4 443 proxy 2 src 4"}),
              candidates);
    // Each candidate must be verified exactly once.
    EXPECT_EQ(candidates.size(), eventsStartingWith(events, "verified").size()) << ::testing::PrintToString(events);
    EXPECT_EQ(1u, log.countStartingWith(1, u"Started Custom CDA, target address = gw.test"));
    EXPECT_EQ(1u, log.countStartingWith(1, u"Detected 3 connections to gw.test"));
    EXPECT_EQ(1u, log.countStartingWith(1, u"Custom CDA finished, ellapsed time = "));

    ASSERT_TRUE(journal->stat);
    EXPECT_EQ(JDetectorsHistory::kRegistry, journal->stat->proxySources.getFirst());
    EXPECT_EQ(3u, journal->stat->candidateCount);
    // specSources is a set of bits; only the registry bit is checked here.
    EXPECT_NE(0u, journal->stat->specSources.getFirst() & JDetectorsHistory::kRegistry);
    EXPECT_FALSE(journal->stat->dpdUseful);
    // The detectors connected once each and verification connected every candidate again.
    EXPECT_EQ(2 * candidates.size(), gateway->connections().size());

    // A second run without the direct way and without the stored list: only its own sources.
    journal->clear();
    runner->getConfig()->setDirectEnabled(false);
    runner->getConfig()->setRegistryEnabled(false);
    ASSERT_TRUE(start(10, {443}).succeeded());
    // The journal's completion count is already 1, so this waits for the second completion.
    const std::vector<std::string> second = journal->waitForCompletion(2);
    // Nothing is found, detected or verified, yet the run still reports its phase markers.
    EXPECT_EQ((std::vector<std::string>{"started", "discovery finished", "candidates reported", "completed"}), second);
    ASSERT_TRUE(journal->stat);
    EXPECT_EQ(0u, journal->stat->specSources.getFirst());
    EXPECT_EQ(0u, journal->stat->candidateCount);
}

TEST_F(JCustomCdaRunnerTest, AUserProxyIsFoundByTheUserSourceAndVerified)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    const auto gateway = test::startGateway("127.0.27.11", 443, true);
    const auto squid = startSquid(11);
    // The user proxy is given by name, so the runner resolves squid.test through the injected
    // lookup.
    lookup.addName("squid.test", {ipv4Of(127, 0, 0, 1)}, {});
    runner->getConfig()->setRegistryEnabled(false);
    runner->getConfig()->setDirectEnabled(false);
    // The user proxy is a source of its own, independent of the stored list switched off above.
    runner->getConfig()->setUserProxy(JProxyEndpoint(eProxyHttp, u"squid.test", squid->port()));

    ASSERT_TRUE(start(11, {443}).succeeded());
    const std::vector<std::string> events = journal->waitForCompletion();

    expectPhasesInOrder(events);
    // Unlike stored items, the user proxy keeps its host name, and its source value is 256.
    EXPECT_EQ(std::vector<std::string>{"proxy 1 squid.test src 256"}, eventsStartingWith(events, "proxy "));
    EXPECT_FALSE(eventsStartingWith(events, "verified").empty()) << ::testing::PrintToString(events);
    for (const std::string& verified : eventsStartingWith(events, "verified"))
        EXPECT_NE(std::string::npos, verified.find("proxy 1 src 256")) << verified;
    ASSERT_TRUE(journal->stat);
    EXPECT_EQ(JDetectorsHistory::kUser, journal->stat->proxySources.getFirst());
    EXPECT_EQ(JDetectorsHistory::kUser, journal->stat->specSources.getFirst());
}

// One runner, two runs: the proxies that discovery resolved in the first run are
// reported again in the second, from the cached lookup, to the second run's proxies.
TEST_F(JCustomCdaRunnerTest, TheSecondRunOfARunnerReportsTheProxiesTheFirstResolved)
{
    qvtest::ScriptedHttpServer pacServer({qvtest::ScriptedHttpServer::withLength(
        200, "OK", "function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:9'; }")});
    const struct
    {
        const char* source;
        bool pac;
        int32 history;
    } cases[] = {
        {"the stored list", false, JDetectorsHistory::kRegistry},
        {"a proxy script", true, JDetectorsHistory::kIEScript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        if (c.pac) {
            // Cases run in order, so the Proxy value stored by the first case is removed here. The
            // script is then the only source of the endpoint.
            sources.connectionInfo().deleteValue(u"Proxy");
            sources.internetSettings().setString(
                u"AutoConfigURL", QvString(("http://127.0.0.1:" + std::to_string(pacServer.port()) + "/proxy.pac").c_str()));
        } else {
            sources.connectionInfo().setString(u"Proxy", u"127.0.0.1:9");
        }
        // A runner of its own for each source.
        loop.runOnLoop([&](IScheduler&) { runner.reset(); });
        JInetLibraryServiceFactory factory;
        std::shared_ptr<ICustomCdaRunner> made;
        ASSERT_TRUE(factory.createCustomCdaRunner(sources.config, false, nullptr, made).succeeded());
        runner = std::dynamic_pointer_cast<JCustomCdaRunner>(made);
        runner->getConfig()->setBrowserEnabled(false);
        runner->getConfig()->setWpadEnabled(false);
        runner->getConfig()->setDirectEnabled(false);
        runner->getConfig()->setPacEnabled(c.pac);
        runner->getConfig()->setRegistryEnabled(!c.pac);
        // A new journal restarts the completion count, so runs 1 and 2 below wait for 1 and 2
        // completions.
        journal = std::make_shared<EventJournal>();

        // Example: the stored-list case expects "proxy 1  src " followed by kRegistry's value; the
        // empty host gives the double space.
        const std::string expected = "proxy 1  src " + std::to_string(c.history);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            journal->clear();
            ASSERT_TRUE(start(12, {443}).succeeded());
            const std::vector<std::string> events = journal->waitForCompletion(run);
            expectPhasesInOrder(events);
            EXPECT_EQ(std::vector<std::string>{expected}, eventsStartingWith(events, "proxy "));
            // clear at each run's start empties the endpoint list, so each run must report the
            // endpoint itself.
            EXPECT_EQ(std::vector<std::string>{"127.0.0.1:9"}, journal->endpoints());
        }
    }
    // The script was downloaded once, by its text scan and its evaluation.
    EXPECT_EQ(2u, pacServer.requests().size());
}

// A run turned on the test thread under a fake clock: the budget ends when the test says.
// A runner on the test's clock with every discovery source off: only the direct way.
std::shared_ptr<JCustomCdaRunner> runnerWithoutSniffers(const sniff_test::FixtureSources& sources,
                                                        jscheduler::test::FakeSchedulerClock& clock)
{
    // Built directly rather than through the factory so it uses the fake clock's tick clock. The
    // budget then passes only when the test advances the clock.
    auto runner = std::make_shared<JCustomCdaRunner>(sources.config, std::make_shared<JInetProtocolOrlo>(false),
                                                     nullptr, clock.getTickClock());
    runner->getConfig()->setBrowserEnabled(false);
    runner->getConfig()->setPacEnabled(false);
    runner->getConfig()->setWpadEnabled(false);
    runner->getConfig()->setRegistryEnabled(false);
    return runner;
}

TEST(JCustomCdaRunnerBudgetTest, ABudgetEndingDuringVerificationKeepsTheSpecsVerifiedSoFar)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "ports 443 and 80 need privileges";
    test::OnlyTestRootTrusted trust;
    sniff_test::FixtureSources sources;
    qvtest::LogCapture log;
    InjectedNameLookup lookup;
    lookup.addName("gw.test", {ipv4Of(127, 0, 27, 12)}, {});
    auto resolver = std::make_shared<JAddressResolver>();
    sources.config->setSslConnectorFactory(
        std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
    sources.config->setAddressResolver(resolver);
    auto clock = std::make_shared<jscheduler::test::FakeSchedulerClock>();
    // This scheduler runs on the test thread: nothing happens unless runUntil or runOnce turns it.
    jscheduler::JScheduler scheduler{clock};
    const auto gateway = test::startGateway("127.0.27.12", 443, true);
    auto front = test::startGateway("127.0.27.12", 80, false, 400);
    std::unique_ptr<qvtest::GatewayPeer> hanging;
    auto journal = std::make_shared<EventJournal>();
    // Once detected, port 80 stops answering: its verification waits for ever.
    journal->onCandidatesReported = [&] {
        // Runs on this thread inside a scheduler turn, once candidates were reported. The peer on
        // port 80 is replaced by one set to hang.
        front.reset();
        qvtest::GatewayPeerOptions options;
        options.address = "127.0.27.12";
        options.port = 80;
        options.reply = qvtest::GatewayReply::eHang;
        hanging = std::make_unique<qvtest::GatewayPeer>(options);
    };
    auto runner = runnerWithoutSniffers(sources, *clock);

    QvResult result;
    // Under the verifier's own 30000 ms cap, so that the run's budget ends first.
    runner->start(result, scheduler, 20000, QvString(), QvString(u"gw.test"), {443, 80}, journal);
    ASSERT_TRUE(result.succeeded());
    // Waits until verification has opened a connection to the hanging peer.
    ASSERT_TRUE(sniff_test::runUntil(scheduler, [&] { return hanging && !hanging->connections().empty(); }))
        << ::testing::PrintToString(journal->events());
    // The event count before the budget ends; the budget's own report is the first event after it.
    const std::size_t before = journal->count();
    // 20000 ms, exactly the budget given to start.
    clock->advance(20000);
    ASSERT_TRUE(sniff_test::runUntil(scheduler, [&] { return journal->count() > before; }));

    const std::vector<std::string> events = journal->events();
    expectPhasesInOrder(events);
    // Only the 443 spec is kept; the spec on 80 never finished verifying.
    EXPECT_EQ(std::vector<std::string>{"verified 32 443 proxy 0 src 0"}, eventsStartingWith(events, "verified"));
    EXPECT_EQ(1u, log.countStartingWith(1, u"Custom CDA timeout"));
    // The timeout path logs instead of the normal finish message.
    EXPECT_EQ(0u, log.countStartingWith(1, u"Custom CDA finished"));
    ASSERT_TRUE(journal->stat);
    // Both ports were still detected as candidates.
    EXPECT_EQ(2u, journal->stat->candidateCount);
    runner.reset();
}

TEST(JCustomCdaRunnerCancelTest, ACancelledRunReportsNothingMoreNotEvenWhenItsBudgetPasses)
{
    sniff_test::FixtureSources sources;
    InjectedNameLookup lookup;
    lookup.addName("gw.test", {ipv4Of(127, 0, 27, 13)}, {});
    sources.config->setAddressResolver(std::make_shared<JAddressResolver>());
    auto clock = std::make_shared<jscheduler::test::FakeSchedulerClock>();
    jscheduler::JScheduler scheduler{clock};
    auto journal = std::make_shared<EventJournal>();
    auto runner = runnerWithoutSniffers(sources, *clock);

    QvResult result;
    runner->start(result, scheduler, 5000, QvString(), QvString(u"gw.test"), {443}, journal);
    ASSERT_TRUE(result.succeeded());
    // Cancelled right after start, before any scheduler turn.
    runner->cancel();
    // Twice the 5000 ms budget, so a budget timer left running would fire in the turns below.
    clock->advance(10000);
    // Fifty zero-wait turns run whatever the scheduler has due.
    for (int turn = 0; turn < 50; ++turn) scheduler.runOnce(0);

    // Without sources discovery ended inside start; the direct detectors were cancelled.
    EXPECT_EQ((std::vector<std::string>{"started", "discovery finished"}), journal->events());
    // cdaCompleted never came, so no stat was stored.
    EXPECT_FALSE(journal->stat);
}

TEST(JCustomCdaConfigUserProxyTest, OnlyAnHttpOrSocksProxyWithHostAndPortIsKept)
{
    JCustomCdaConfig config;
    // A SOCKS proxy with a host and a port is kept, with its type.
    config.setUserProxy(JProxyEndpoint(eProxySocks, u"10.0.0.1", 1080));
    ASSERT_TRUE(config.getUserProxy().has_value());
    EXPECT_EQ(eProxySocks, config.getUserProxy()->type);
    for (const JProxyEndpoint& unusable : {JProxyEndpoint(eProxyNone, u"p.test", 80), JProxyEndpoint(eProxyHttp, u"", 80),
                                           JProxyEndpoint(eProxyHttp, u"p.test", 0)}) {
        // Each unusable value follows a valid one, so the check shows that it clears the stored
        // proxy rather than being ignored.
        config.setUserProxy(JProxyEndpoint(eProxyHttp, u"p.test", 3128));
        config.setUserProxy(unusable);
        EXPECT_FALSE(config.getUserProxy().has_value());
    }
}

} // namespace
} // namespace sockets::jinet
