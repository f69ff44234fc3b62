/*
 * Tests proxy discovery over the network: the WPAD script sniffer, which finds a script URL
 * through DNS, and the TCP-table sniffer, which offers the far ends of open connections as proxy
 * candidates. Each test builds a JProxyDiscoveryCoordinator with a single sniffer creator, starts
 * it on a scheduler with a time budget, and turns the scheduler until FinishCounter sees the
 * discovery end. Platform inputs are replaced for the test's scope. Scoped fixtures stand in for
 * the WPAD sources and the name lookups, seams read the TCP table from data files and give fixed
 * host addresses, and TicksOfTheTestClock ties the tick count to the fake clock.
 */
#include "sockets/JInet/Sniff/JDirectSnifferSnmp.h"
#include "sockets/JInet/Sniff/JScriptSnifferWpad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HostAddresses.h"
#include "platform/snmp/SnmpExtensionAgent.h"
#include "platform/time/Clocks.h"
#include "sockets/JInet/Sniff/JProxyDiscoveryCoordinator.h"
#include "sockets/JInet/Sniff/JProxyDiscoveryFactory.h"
#include "sockets/JInet/Sniff/JProxySnifferCreators.h"
#include "sockets/JInet/Sniff/JScriptCollector.h"
#include "tests/platform/net/WpadFixtures.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::sniff_test {
namespace network_sniffers_test {

using jscheduler::test::ipv4Of;

// Gives the path of a data file under QV_TEST_SOURCE_DIR, or under the current directory when that
// variable is unset.
std::string fixturePath(const char* name)
{
    const char* sourceDir = std::getenv("QV_TEST_SOURCE_DIR");
    return std::string(sourceDir != nullptr ? sourceDir : ".") + "/tests/sockets/JInet/Sniff/data/" + name;
}

// Runs one discovery with the one creator; true when it ended in time.
bool discoverWith(const std::shared_ptr<IProxySnifferCreator>& creator,
                  std::shared_ptr<IScriptSnifferListener> scripts, uint32 budgetMs)
{
    // Each run gets its own scheduler and coordinator. FinishCounter counts the coordinator's
    // end-of-discovery calls.
    jscheduler::JScheduler scheduler;
    JProxyDiscoveryCoordinator coordinator;
    FinishCounter finished;
    coordinator.setListener(&finished);
    coordinator.setScriptCollector(std::move(scripts));
    // The creator list is shared as const and holds only the one creator.
    coordinator.setSnifferCreators(std::make_shared<const JProxyDiscoveryCoordinator::SnifferCreatorList>(
        JProxyDiscoveryCoordinator::SnifferCreatorList{creator}));
    coordinator.start(scheduler, budgetMs);
    return runUntil(scheduler, [&] { return finished.finished > 0; });
}

// Creator 7 is checked by name before use, so a reordered list fails on the name instead of
// running another sniffer. The log capture spans both halves, so the single "failed" line at the
// end also shows that the first half logged no failure.
TEST(JScriptSnifferWpadTest, TheUrlFoundThroughDnsIsReportedWithTheWpadScore)
{
    platform::net::ScopedWpadSources sources("resolv.conf", {});
    jscheduler::test::InjectedNameLookup lookup;
    lookup.addName("wpad.corp.test", {ipv4Of(127, 0, 0, 5)}, {});
    qvtest::LogCapture log;
    auto config = std::make_shared<JInetConfig>();
    auto collector = std::make_shared<RecordingScriptCollector>();
    const auto creators = config->getSnifferCreators();
    ASSERT_EQ(qvtest::utf8(creators->at(7)->getName()), "WPAD script");
    ASSERT_TRUE(discoverWith(creators->at(7), collector, 45000));
    ASSERT_EQ(collector->reports.size(), 1u);
    EXPECT_EQ(collector->reports[0].url, "http://wpad.corp.test/wpad.dat");
    EXPECT_EQ(collector->reports[0].score, FidelityScore(90));
    EXPECT_EQ(collector->reports[0].bits, 64);
    EXPECT_EQ(log.count(0, u"JScriptSnifferWpad: url=http://wpad.corp.test/wpad.dat"), 1u);

    // Nothing found: the failure is logged and nothing reported.
    platform::net::ScopedWpadSources none("no-such.conf", {});
    auto other = std::make_shared<RecordingScriptCollector>();
    auto freshConfig = std::make_shared<JInetConfig>();
    ASSERT_TRUE(discoverWith(freshConfig->getSnifferCreators()->at(7), other, 45000));
    EXPECT_TRUE(other->reports.empty());
    EXPECT_EQ(log.countStartingWith(0, u"JScriptSnifferWpad: failed"), 1u);
}

// End to end: the URL found through DNS is downloaded from the host it names and the
// script's proxy reaches the proxy resolver.
TEST(JScriptSnifferWpadTest, TheScriptAtTheUrlFoundThroughDnsGivesItsProxy)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "the WPAD URL names port 80";
    qvtest::ScriptedHttpServer server(
        {qvtest::ScriptedHttpServer::withLength(200, "OK", "function FindProxyForURL(url, host) { return 'PROXY 127.0.0.9:3128'; }")},
        "127.0.0.6", std::nullopt, 80);
    platform::net::ScopedWpadSources sources("resolv.conf", {});
    jscheduler::test::InjectedNameLookup lookup;
    // The injected lookup points wpad.corp.test at the server's address.
    lookup.addName("wpad.corp.test", {ipv4Of(127, 0, 0, 6)}, {});
    auto config = std::make_shared<JInetConfig>();
    auto resolver = std::make_shared<RecordingResolver>();
    auto scripts = std::make_shared<JScriptCollector>();

    jscheduler::JScheduler scheduler;
    JProxyDiscoveryCoordinator coordinator;
    FinishCounter finished;
    // The collector gets the script processors from the config, the coordinator's director, the
    // resolver and a target URL. With these, the downloaded script is evaluated for that URL and
    // its result reaches the resolver.
    scripts->setCreators(config->getScriptProcessorCreators());
    scripts->setDirector(&coordinator.getDirector());
    scripts->setResolver(resolver);
    scripts->setTargetUrl(u"https://www.product.test/meet");
    coordinator.setListener(&finished);
    coordinator.setScriptCollector(scripts);
    coordinator.setSnifferCreators(std::make_shared<const JProxyDiscoveryCoordinator::SnifferCreatorList>(
        JProxyDiscoveryCoordinator::SnifferCreatorList{config->getSnifferCreators()->at(7)}));
    coordinator.start(scheduler, 45000);
    ASSERT_TRUE(runUntil(scheduler, [&] { return finished.finished > 0; }));

    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ("GET /wpad.dat HTTP/1.1", server.requests().front().line);
    ASSERT_FALSE(resolver->reports.empty());
    // Every report must carry the script's proxy, with kWpad as the first history entry.
    for (const ProxyReport& report : resolver->reports) {
        EXPECT_EQ("127.0.0.9", report.host());
        EXPECT_EQ(3128, report.endpoint.port);
        EXPECT_EQ(static_cast<uint32>(JDetectorsHistory::kWpad), report.history.getFirst());
    }
}

// Makes the process's tick count follow the test clock for a scope: the
// discovery's director keeps its deadline on the tick count, and this way the
// budget it gives a sniffer moves with the scheduler's timers instead of
// shrinking by the real time the run takes.
class TicksOfTheTestClock
{
public:
    // Installs a tick source that reads the fake clock's tick clock. The lambda holds its own
    // handle to that tick clock.
    explicit TicksOfTheTestClock(const std::shared_ptr<jscheduler::test::FakeSchedulerClock>& clock)
    {
        platform::time::setTickSourceForTesting([ticks = clock->getTickClock()] { return ticks->getTickCount(); });
    }
    // Clearing the source on destruction, together with the deleted copy operations, restores the
    // real tick count exactly once.
    ~TicksOfTheTestClock() { platform::time::setTickSourceForTesting(nullptr); }
    TicksOfTheTestClock(const TicksOfTheTestClock&) = delete;
    TicksOfTheTestClock& operator=(const TicksOfTheTestClock&) = delete;
};

TEST(JScriptSnifferWpadTest, TheRequestWaitsAtMostThirtySecondsOfTheBudget)
{
    // The timeout is the budget capped at 30000 ms. So 45000 gives 30000, 12000 stays 12000, and 0
    // or −1 gives 0.
    EXPECT_EQ(JScriptSnifferWpad::requestTimeoutMs(45000), 30000u);
    EXPECT_EQ(JScriptSnifferWpad::requestTimeoutMs(30000), 30000u);
    EXPECT_EQ(JScriptSnifferWpad::requestTimeoutMs(12000), 12000u);
    EXPECT_EQ(JScriptSnifferWpad::requestTimeoutMs(0), 0u);
    EXPECT_EQ(JScriptSnifferWpad::requestTimeoutMs(-1), 0u);

    // Through start: the WPAD name lookups never answer, the clock moves a second per
    // turn. A 60 s budget ends the request at 30 s (the sniffer's time-out, well before
    // the budget); a 10 s budget leaves no request waiting past 10 s.
    const struct
    {
        uint32 budgetMs;
        uint64 endMs;
        std::size_t timeoutLines;
    } cases[] = {{60000, 30000, 1}, {10000, 10000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budgetMs);
        platform::net::ScopedWpadSources sources("resolv.conf", {});
        jscheduler::test::InjectedNameLookup lookup;
        // Holding the lookups keeps the request waiting. waitForStarted(1) below makes sure the
        // lookup is in flight before the clock moves.
        lookup.holdLookups();
        qvtest::LogCapture log;
        auto clock = std::make_shared<jscheduler::test::FakeSchedulerClock>();
        // Else a run slower than a millisecond (a loaded machine, the
        // sanitizers) gives the 10 s request 9999 ms: its own time-out then
        // comes before the budget's.
        const TicksOfTheTestClock ticks(clock);
        {
            auto config = std::make_shared<JInetConfig>();
            jscheduler::JScheduler scheduler{clock};
            JProxyDiscoveryCoordinator coordinator;
            FinishCounter finished;
            coordinator.setListener(&finished);
            coordinator.setScriptCollector(std::make_shared<RecordingScriptCollector>());
            coordinator.setSnifferCreators(std::make_shared<const JProxyDiscoveryCoordinator::SnifferCreatorList>(
                JProxyDiscoveryCoordinator::SnifferCreatorList{config->getSnifferCreators()->at(7)}));
            const uint64 started = clock->getEpochMilliseconds();
            coordinator.start(scheduler, c.budgetMs);
            ASSERT_TRUE(lookup.waitForStarted(1));
            // Each turn runs due work, stops if discovery has finished, advances the clock 1000 ms
            // and runs again. The 100-turn limit, 100 s, lies past both budgets. A 60000 budget
            // ends at 30000 with one timeout line, and a 10000 budget ends at 10000 with none.
            for (int turn = 0; turn < 100 && finished.finished == 0; ++turn) {
                scheduler.runOnce(0);
                if (finished.finished != 0) break;
                clock->advance(1000);
                scheduler.runOnce(0);
            }
            EXPECT_EQ(1, finished.finished);
            EXPECT_EQ(c.endMs, clock->getEpochMilliseconds() - started);
            EXPECT_EQ(c.timeoutLines, log.count(0, u"JScriptSnifferWpad: timeout"));
            // Held lookups are released while the coordinator and scheduler still exist.
            lookup.releaseAll();
        }
    }
}

// For its scope, the TCP connection source reads the fixture files tcp and tcp6.
class TcpTableSeam : public qvtest::ScopedSeam<platform::snmp::TcpConnectionSource>
{
public:
    TcpTableSeam()
        : ScopedSeam(&platform::snmp::setTcpConnectionSourceForTesting,
                     [](std::vector<platform::net::TcpConnectionRow>& rows) {
                         return platform::net::TcpConnectionTable::readFiles(fixturePath("tcp"), fixturePath("tcp6"),
                                                                             rows);
                     })
    {
    }
};

class OwnAddressSeam : public qvtest::ScopedSeam<platform::net::HostAddressSource>
{
public:
    OwnAddressSeam()
        : ScopedSeam(&platform::net::setHostAddressSourceForTesting,
                     [](std::vector<platform::net::SocketAddress>& addresses) {
                         addresses = {platform::net::SocketAddress::fromIpv4(ipv4Of(127, 0, 0, 1), 0),
                                      platform::net::SocketAddress::fromIpv4(ipv4Of(192, 168, 1, 20), 0)};
                         return 0u;
                     })
    {
    }
};

// The configuration's TCP-table sniffer, reporting to the test's resolver
// rather than the coordinator's (which would look the addresses up).
class RecordingSnmpCreator final : public IProxySnifferCreator
{
public:
    // Wraps the configuration's creator, which is built with a new JProxyDiscoveryFactory.
    // createTask ignores the direct listener it is given and passes _resolver instead.
    RecordingSnmpCreator(std::shared_ptr<JInetConfig> config, std::shared_ptr<IDirectSnifferListener> resolver)
        : _creator(config, std::make_shared<JProxyDiscoveryFactory>()), _resolver(std::move(resolver))
    {
    }
    const QvChar* getName() const override { return _creator.getName(); }
    int32 createTask(const std::shared_ptr<IDirectSnifferListener>&, const std::shared_ptr<IScriptSnifferListener>& scripts,
                     std::shared_ptr<jscheduler::JParallelTaskBase>& task) override
    {
        return _creator.createTask(_resolver, scripts, task);
    }
    int32 createSniffer(std::shared_ptr<JProxySnifferBase>& sniffer) override { return _creator.createSniffer(sniffer); }

private:
    JDirectSnifferSnmpCreator _creator;
    std::shared_ptr<IDirectSnifferListener> _resolver;
};

// The creator's name is "Dynamic". Discovery runs with no script listener and a 10 s budget. The
// http candidates carry score 20, and the socks candidate carries score 15.
TEST(JDirectSnifferSnmpTest, FarEndsOfTheConnectionsBecomeWeakCandidates)
{
    TcpTableSeam table;
    OwnAddressSeam ownAddresses;
    qvtest::LogCapture log;
    auto config = std::make_shared<JInetConfig>();
    auto resolver = std::make_shared<RecordingResolver>();
    auto creator = std::make_shared<RecordingSnmpCreator>(config, resolver);
    EXPECT_EQ(qvtest::utf8(creator->getName()), "Dynamic");
    ASSERT_TRUE(discoverWith(creator, nullptr, 10000));

    std::vector<std::string> found;
    for (const ProxyReport& report : resolver->reports)
        found.push_back(std::string(report.endpoint.type == eProxySocks ? "socks " : "http ") + report.host() + ":" +
                        std::to_string(report.endpoint.port) + " " + std::to_string(report.score.getScore()) + " " +
                        std::to_string(report.history.getFirst()));
    // Skipped: the listening row, ports 25 and 139, 127.0.0.2 and this machine's 192.168.1.20.
    EXPECT_EQ(found, (std::vector<std::string>{"http 10.0.0.5:8080 20 8", "http 10.0.0.6:443 20 8",
                                               "socks 10.0.0.7:1080 15 8"}));
    EXPECT_EQ(log.count(0, u"sockets::jinet::JDirectSnifferSnmp::_publishConnections(): published 3 candidates"), 1u);
}

// A source that returns false gives no candidates, yet discovery still finishes within the budget.
TEST(JDirectSnifferSnmpTest, AnUnreadableTableGivesNoCandidates)
{
    qvtest::ScopedSeam<platform::snmp::TcpConnectionSource> table(
        &platform::snmp::setTcpConnectionSourceForTesting,
        [](std::vector<platform::net::TcpConnectionRow>&) { return false; });
    auto config = std::make_shared<JInetConfig>();
    auto resolver = std::make_shared<RecordingResolver>();
    ASSERT_TRUE(discoverWith(std::make_shared<RecordingSnmpCreator>(config, resolver), nullptr, 10000));
    EXPECT_TRUE(resolver->reports.empty());
}

} // namespace network_sniffers_test
} // namespace sockets::jinet::sniff_test
