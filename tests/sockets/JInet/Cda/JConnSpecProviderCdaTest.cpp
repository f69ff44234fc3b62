// The detecting record provider against gateway peers on loopback: its phases on its
// driver thread, publishing to the store and to acquirers, target requests and the link.

#include "sockets/JInet/Cda/JConnSpecProviderCda.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/JSimpleConnectBinder.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Sniff/JLinkConnectMonitorWin32.h"
#include "sockets/JInet/Sniff/JSpecProviderBroker.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/sockets/JInet/Cda/CdaProviderTestSupport.h"
#include "tests/sockets/JInet/Sniff/LinkTestSupport.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/sockets/ScriptedSpecProvider.h"

namespace sockets::jinet::cda_provider_test {
namespace {

using jscheduler::IScheduler;

const std::vector<std::u16string> kPhaseLines = {
    u"Started CDA Startup", u"CDA Startup finished", u"Started FULL CDA", u"Started CDA Verify",
    u"CDA Verify ",         u"Publish spec to ",
};

// The number of a driver thread's name "cda<n>"; 0 for any other name.
unsigned driverNumber(const std::string& threadName)
{
    if (!threadName.starts_with("cda") || threadName.size() == 3) return 0;
    return static_cast<unsigned>(std::stoul(threadName.substr(3)));
}

using JConnSpecProviderCdaTest = CdaProviderFixture;

TEST_F(JConnSpecProviderCdaTest, StartsUpFindsNoStoredRecordThenDetectsAndServesEarlyAndLateAcquirers)
{
    const auto peer = gateway(1, qvtest::GatewayReply::eAccept);
    const auto provider = makeProvider({address(1)});
    const auto early = std::make_shared<RecordingSpecListener>();
    const auto cancelled = std::make_shared<RecordingSpecListener>();
    const auto late = std::make_shared<RecordingSpecListener>();

    // The driver waits in the startup phase's link check while the acquirers come.
    monitor->hold();
    provider->start();
    ASSERT_TRUE(monitor->waitForChecks(1));
    acquirers.runOnLoop([&](IScheduler& scheduler) {
        provider->acquire(scheduler, early);
        provider->acquire(scheduler, early);
        provider->acquire(scheduler, cancelled);
        provider->cancel(scheduler, *cancelled);
    });
    monitor->release();

    ASSERT_TRUE(early->waitForSpecs(1));
    // The startup phase runs first; the full phase asked for meanwhile is the one it starts.
    EXPECT_EQ(linesStartingWith(kPhaseLines),
              (std::vector<std::string>{"Started CDA Startup, address count = 1, allotted time = 180000ms",
                                        "CDA Startup finished with 0 spec(s)",
                                        "Started FULL CDA, address count = 1, allotted time = 180000ms",
                                        "Publish spec to 2 acquirers"}));
    EXPECT_EQ(acquirers.thread, early->thread(0));
    EXPECT_EQ(ConnectionSpec::kMethodDirect, early->spec(0)->method);
    EXPECT_EQ(port, early->spec(0)->targetPort);
    uint32 methodBits = 0;
    uint32 proxyIpv4 = 0;
    uint16 proxyPort = 0;
    EXPECT_TRUE(store->getCachedSpecSummary(JInetProtocolOrlo::kProtocolIndex, methodBits, proxyIpv4, proxyPort));

    // After the publish: answered before acquire returns, without a detection.
    const std::size_t requests = log.count(1, u"JConnSpecProviderCda: CDA requested");
    std::size_t lateAnswersInAcquire = 0;
    acquirers.runOnLoop([&](IScheduler& scheduler) {
        provider->acquire(scheduler, late);
        lateAnswersInAcquire = late->count();
    });
    EXPECT_EQ(1u, lateAnswersInAcquire);
    EXPECT_EQ(port, late->spec(0)->targetPort);
    EXPECT_EQ(requests, log.count(1, u"JConnSpecProviderCda: CDA requested"));

    // Two requests of one listener get one answer; a cancelled one none.
    acquirers.runOnLoop([](IScheduler&) {});
    acquirers.runOnLoop([](IScheduler&) {});
    EXPECT_EQ(1u, early->count());
    EXPECT_EQ(0u, cancelled->count());

    // Each provider has its own driver thread, numbered in the order they were made.
    const std::vector<std::string> firstThreads = monitor->checkThreads();
    const unsigned first = driverNumber(firstThreads.front());
    ASSERT_NE(0u, first) << firstThreads.front();
    for (const std::string& name : firstThreads) EXPECT_EQ(firstThreads.front(), name);
    // ctest runs every test in a process of its own: there this is the first provider.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        EXPECT_EQ("cda1", firstThreads.front());
    }

    const auto second = makeProvider({});
    second->start();
    ASSERT_TRUE(monitor->waitForChecks(firstThreads.size() + 1));
    EXPECT_EQ("cda" + std::to_string(first + 1), monitor->checkThreads().at(firstThreads.size()));
}

TEST_F(JConnSpecProviderCdaTest, TargetRequestsAreServedAtOnceForTheCurrentTargetAndAfterAVerifyOtherwise)
{
    const auto first = gateway(1, qvtest::GatewayReply::eAccept);
    const auto second = gateway(2, qvtest::GatewayReply::eAccept);
    const auto refusing = gateway(3, qvtest::GatewayReply::eReject);
    const std::shared_ptr<JAddress> firstAddress = address(1);
    const auto provider = makeProvider({firstAddress, address(2), address(3)});
    startAndAwaitFirstRecord(*provider);

    // The published record reached the first address: the pool's own object is its target.
    const auto current = std::make_shared<RecordingSpecListener>();
    std::size_t answersInAcquire = 0;
    acquirers.runOnLoop([&](IScheduler& scheduler) {
        provider->acquireForTarget(firstAddress, false, scheduler, current);
        answersInAcquire = current->count();
    });
    EXPECT_EQ(1u, answersInAcquire);
    EXPECT_EQ(0u, log.count(1, u"JConnSpecProviderCda: CDA verify requested"));
    EXPECT_EQ(0u, log.countStartingWith(1, u"Started CDA Verify"));

    // Another gateway, then another object with the text of the current target (targets
    // are compared by identity): a verify phase at that address, whose publish answers.
    struct Case
    {
        const char* what;
        std::shared_ptr<JAddress> target;
        bool byDnsName;
    };
    const Case cases[] = {
        {"other gateway", address(2), false},
        {"same text, other object", address(2), true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const auto listener = std::make_shared<RecordingSpecListener>();
        log.clear();
        acquirers.runOnLoop([&](IScheduler& scheduler) {
            provider->acquireForTarget(testCase.target, testCase.byDnsName, scheduler, listener);
            answersInAcquire = listener->count();
        });
        EXPECT_EQ(0u, answersInAcquire);
        ASSERT_TRUE(listener->waitForSpecs(1));
        const std::string started = "Started CDA Verify, address = " + qvtest::utf8(testCase.target->toString()) +
                                    ", allotted time = 180000ms";
        EXPECT_EQ(linesStartingWith(kPhaseLines),
                  (std::vector<std::string>{started, "CDA Verify succeeded", "Publish spec to 1 acquirers"}));
        EXPECT_EQ(testCase.byDnsName, listener->spec(0)->byDnsName);
        EXPECT_EQ(acquirers.thread, listener->thread(0));

        // It is the current target now.
        const auto again = std::make_shared<RecordingSpecListener>();
        acquirers.runOnLoop([&](IScheduler& scheduler) {
            provider->acquireForTarget(testCase.target, false, scheduler, again);
            answersInAcquire = again->count();
        });
        EXPECT_EQ(1u, answersInAcquire);
    }

    // Verify fails where the full phase asked for during it was prepared: the full
    // phase's publish answers. The driver waits in the verify's link check while the
    // detection request comes.
    const auto refused = std::make_shared<RecordingSpecListener>();
    log.clear();
    const std::size_t checks = monitor->checkThreads().size();
    monitor->hold();
    acquirers.runOnLoop(
        [&](IScheduler& scheduler) { provider->acquireForTarget(address(3), false, scheduler, refused); });
    ASSERT_TRUE(monitor->waitForChecks(checks + 1));
    provider->requestDetection();
    monitor->release();
    ASSERT_TRUE(refused->waitForSpecs(1));
    const std::vector<std::string> lines = linesStartingWith(kPhaseLines);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("Started CDA Verify, address = 127.0.29.3, allotted time = 180000ms", lines[0]);
    EXPECT_EQ("CDA Verify failed", lines[1]);
    EXPECT_TRUE(lines[2].starts_with("Started FULL CDA, address count = 3, allotted time = ")) << lines[2];
    EXPECT_EQ("Publish spec to 1 acquirers", lines[3]);
    EXPECT_EQ(1u, log.count(1, u"CDA to 127.0.29.3, failed"));
    EXPECT_EQ(port, refused->spec(0)->targetPort);
    EXPECT_FALSE(refused->spec(0)->byDnsName);
}

// A verify request that comes while another phase runs: requests waiting on the phases
// are answered whatever order the phases end in. The driver waits in a link check while
// the second request comes, so both are queued in the order the test gives.
TEST_F(JConnSpecProviderCdaTest, AVerifyDuringAFullPhaseOrAVerifyLeavesNoRequestUnanswered)
{
    const auto first = gateway(1, qvtest::GatewayReply::eAccept);
    const auto second = gateway(2, qvtest::GatewayReply::eAccept);
    const auto refusing = gateway(3, qvtest::GatewayReply::eReject);
    const auto provider = makeProvider({address(1), address(2), address(3)});
    startAndAwaitFirstRecord(*provider);

    // A full phase starts, then a verify at the refusing gateway interrupts it: once the
    // verify fails, the interrupted full phase runs again and its publish answers.
    {
        const auto refused = std::make_shared<RecordingSpecListener>();
        log.clear();
        const std::size_t checks = monitor->checkThreads().size();
        monitor->hold();
        provider->requestDetection();
        ASSERT_TRUE(monitor->waitForChecks(checks + 1));
        acquirers.runOnLoop(
            [&](IScheduler& scheduler) { provider->acquireForTarget(address(3), false, scheduler, refused); });
        monitor->release();
        EXPECT_TRUE(refused->waitForSpecs(1)) << ::testing::PrintToString(linesStartingWith(kPhaseLines));
    }

    // Two verify requests: the second waits for the first, which fails, then runs and answers both.
    {
        const auto atRefusing = std::make_shared<RecordingSpecListener>();
        const auto atSecond = std::make_shared<RecordingSpecListener>();
        log.clear();
        const std::size_t checks = monitor->checkThreads().size();
        monitor->hold();
        acquirers.runOnLoop(
            [&](IScheduler& scheduler) { provider->acquireForTarget(address(3), false, scheduler, atRefusing); });
        ASSERT_TRUE(monitor->waitForChecks(checks + 1));
        acquirers.runOnLoop(
            [&](IScheduler& scheduler) { provider->acquireForTarget(address(2), false, scheduler, atSecond); });
        monitor->release();
        EXPECT_TRUE(atSecond->waitForSpecs(1)) << ::testing::PrintToString(linesStartingWith(kPhaseLines));
        EXPECT_TRUE(atRefusing->waitForSpecs(1));
        const std::vector<std::string> lines = linesStartingWith(kPhaseLines);
        ASSERT_EQ(5u, lines.size()) << ::testing::PrintToString(lines);
        EXPECT_EQ("Started CDA Verify, address = 127.0.29.3, allotted time = 180000ms", lines[0]);
        EXPECT_EQ("CDA Verify failed", lines[1]);
        EXPECT_EQ("Started CDA Verify, address = 127.0.29.2, allotted time = 180000ms", lines[2]);
        EXPECT_EQ("CDA Verify succeeded", lines[3]);
        EXPECT_EQ("Publish spec to 2 acquirers", lines[4]);
    }
}

// "ForceRescan" stops the singleton and the next request makes a new one; a gateway
// provider that still holds the old one gets an answer at once, never a wait to its limit.
TEST_F(JConnSpecProviderCdaTest, AProviderStoppedByARescanAnswersOrRefusesAtOnce)
{
    const auto peer = gateway(8, qvtest::GatewayReply::eAccept);
    const auto other = gateway(9, qvtest::GatewayReply::eAccept);
    JSpecProviderBroker broker;
    broker.setConfig(sources.config);
    broker.setSpecStore(store);
    ASSERT_EQ(QvError::eNoError, broker.installCreator(100, std::make_shared<JConnSpecProviderOrloCreator>(false)));
    std::shared_ptr<IConnectionSpecProvider> old;
    bool isSingleton = false;
    ASSERT_EQ(QvError::eNoError, broker.getOrloProvider({address(8)}, {port}, old, isSingleton));
    const auto first = std::make_shared<RecordingSpecListener>();
    acquirers.runOnLoop([&](IScheduler& scheduler) { old->acquire(scheduler, first); });
    ASSERT_TRUE(first->waitForSpecs(1));

    ASSERT_TRUE(sources.connectionInfo().setInt32(u"ForceRescan", 1).succeeded());
    std::shared_ptr<IConnectionSpecProvider> fresh;
    ASSERT_EQ(QvError::eNoError, broker.getOrloProvider({address(8)}, {port}, fresh, isSingleton));
    ASSERT_NE(old, fresh);

    const auto current = std::make_shared<RecordingSpecListener>();
    const auto otherTarget = std::make_shared<RecordingSpecListener>();
    const auto detection = std::make_shared<RecordingSpecListener>();
    std::size_t answeredAtOnce = 0;
    acquirers.runOnLoop([&](IScheduler& scheduler) {
        old->acquire(scheduler, current);
        old->acquireForTarget(address(9), false, scheduler, otherTarget);
        answeredAtOnce = current->count() + static_cast<std::size_t>(current->failures()) + otherTarget->count() +
                         static_cast<std::size_t>(otherTarget->failures());
    });
    EXPECT_EQ(1u, current->count());
    EXPECT_EQ(2u, answeredAtOnce);
    broker.shutdown();

    // A request that waits for a phase when the provider stops is refused then.
    const auto unstarted = makeProvider({address(8)});
    const auto waiting = std::make_shared<RecordingSpecListener>();
    acquirers.runOnLoop([&](IScheduler& scheduler) { unstarted->acquire(scheduler, waiting); });
    EXPECT_EQ(0, waiting->failures());
    unstarted->stop();
    EXPECT_TRUE(waitUntil([&] { return waiting->failures() == 1; }));
    EXPECT_EQ(0u, waiting->count());
}

// A connect request over the detecting provider: its record (without the host name)
// fails at the gateway it was published for, the request goes back for that address
// by name and gets the same record at once; it is tried once more, then reported.
TEST_F(JConnSpecProviderCdaTest, ARequestOverTheDetectingProviderGoesBackForItsAddressOnce)
{
    auto accepting = gateway(1, qvtest::GatewayReply::eAccept);
    const std::shared_ptr<JAddress> target = address(1);
    const auto provider = makeProvider({target});
    startAndAwaitFirstRecord(*provider);
    accepting.reset();
    const auto refusing = gateway(1, qvtest::GatewayReply::eReject);

    const auto outcome = std::make_shared<test::ConnectOutcomeRecorder>();
    std::shared_ptr<JSimpleConnectBinder> binder;
    acquirers.runOnLoop([&](IScheduler& scheduler) {
        binder = std::make_shared<JSimpleConnectBinder>(sources.config->createTcpSocketCreator(false));
        binder->setText(u"ORLO connect");
        binder->setConfig(sources.config);
        binder->setSpecProvider(provider);
        binder->setListener(outcome);
        binder->setAddress(target);
        binder->acquire(scheduler, 30000);
    });
    const auto reported = [&] {
        bool any = false;
        acquirers.runOnLoop([&](IScheduler&) { any = !outcome->calls.empty(); });
        return any;
    };
    EXPECT_TRUE(waitUntil(reported));
    acquirers.runOnLoop([&](IScheduler&) {
        EXPECT_EQ(std::vector<std::string>{"failed:4002"}, outcome->calls);
        binder->cancel();
        binder.reset();
    });
    EXPECT_LE(refusing->connections().size(), 2u);
    EXPECT_EQ(1u, log.count(0, u"possible no-DNS failure"));
}

// The link monitor decides: no phase starts without a link, each phase says so in its
// own words, and a later link report starts the full phase; after stop nothing starts.
TEST_F(JConnSpecProviderCdaTest, WithoutALinkNoPhaseStartsUntilTheLinkComesBack)
{
    const auto peer = gateway(4, qvtest::GatewayReply::eAccept);
    const std::shared_ptr<JAddress> gatewayAddress = address(4);
    const auto provider = makeProvider({gatewayAddress});
    monitor->setConnected(false);
    provider->start();
    ASSERT_TRUE(waitUntil(
        [&] { return log.count(1, u"Startup CDA not started due to lack of link-level connection") == 1; }));
    EXPECT_EQ(1u, monitor->listenerCount());

    const auto waiting = std::make_shared<RecordingSpecListener>();
    acquirers.runOnLoop([&](IScheduler& scheduler) { provider->acquire(scheduler, waiting); });
    ASSERT_TRUE(
        waitUntil([&] { return log.count(1, u"CDA not started due to lack of link-level connection") == 1; }));

    monitor->setConnected(true);
    monitor->reportEstablished();
    ASSERT_TRUE(waiting->waitForSpecs(1));
    EXPECT_EQ(1u, log.count(1, u"Start CDA since link-level connection was established"));

    // Link gone: the target request posts a verify that does not start; the moved
    // default route (with the link back) starts the full phase that answers it.
    monitor->setConnected(false);
    monitor->reportLost();
    ASSERT_TRUE(waitUntil([&] { return log.count(1, u"Stop CDA since link-level connection was lost") == 1; }));
    const auto target = std::make_shared<RecordingSpecListener>();
    acquirers.runOnLoop([&](IScheduler& scheduler) { provider->acquireForTarget(address(5), false, scheduler, target); });
    ASSERT_TRUE(waitUntil(
        [&] { return log.count(1, u"Verify CDA not started due to lack of link-level connection") == 1; }));
    EXPECT_EQ(0u, target->count());
    monitor->setConnected(true);
    monitor->reportRouteChanged();
    ASSERT_TRUE(target->waitForSpecs(1));
    EXPECT_EQ(1u, log.count(1, u"Start CDA since the default route changed"));
    EXPECT_EQ(linesStartingWith({u"Started "}),
              (std::vector<std::string>{"Started FULL CDA, address count = 1, allotted time = 180000ms",
                                        "Started FULL CDA, address count = 1, allotted time = 180000ms"}));

    // After stop: the monitor no longer reports to it, and neither link reports nor
    // requests start anything.
    provider->stop();
    EXPECT_EQ(0u, monitor->listenerCount());
    const std::size_t checks = monitor->checkThreads().size();
    const auto jcda = std::dynamic_pointer_cast<JConnSpecProviderCda>(provider);
    ASSERT_TRUE(jcda);
    jcda->linkEstablished(JLinkType::eEthernet);
    jcda->defaultRouteChanged(JLinkType::eEthernet);
    provider->requestDetection();
    const auto afterStop = std::make_shared<RecordingSpecListener>();
    acquirers.runOnLoop([&](IScheduler& scheduler) { provider->acquireForTarget(address(6), false, scheduler, afterStop); });
    EXPECT_EQ(checks, monitor->checkThreads().size());
    EXPECT_EQ(2u, linesStartingWith({u"Started "}).size());
    // No verify runs: the target request is answered at once with the current record.
    EXPECT_EQ(1u, afterStop->count());
    EXPECT_EQ(1u, log.count(1, u"Start CDA since link-level connection was established"));
}


// The gateway connections' provider of an instance: the broker's singleton, made by
// creator 100, started, finds the direct method to the gateway; shutdown stops it.
TEST_F(JConnSpecProviderCdaTest, TheBrokersSingletonIsAStartedDetectingProvider)
{
    const auto peer = gateway(8, qvtest::GatewayReply::eAccept);
    JSpecProviderBroker broker;
    broker.setConfig(sources.config);
    broker.setSpecStore(store);
    ASSERT_EQ(QvError::eNoError, broker.installCreator(100, std::make_shared<JConnSpecProviderOrloCreator>(false)));
    std::shared_ptr<IConnectionSpecProvider> provider;
    bool isSingleton = false;
    ASSERT_EQ(QvError::eNoError, broker.getOrloProvider({address(8)}, {port}, provider, isSingleton));
    EXPECT_TRUE(isSingleton);
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<JConnSpecProviderCda>(provider));
    EXPECT_EQ(1u, monitor->listenerCount());

    const auto listener = std::make_shared<RecordingSpecListener>();
    acquirers.runOnLoop([&](IScheduler& scheduler) { provider->acquire(scheduler, listener); });
    ASSERT_TRUE(listener->waitForSpecs(1));
    EXPECT_EQ(ConnectionSpec::kMethodDirect, listener->spec(0)->method);
    EXPECT_EQ(1u, log.count(1, u"CDA to 127.0.29.8, success"));

    broker.shutdown();
    EXPECT_EQ(0u, monitor->listenerCount());
}

// In the namespace: the real monitor over lan0, a provider whose full phase waits on
// a gateway that never answers, and the link going down, up and its default route moving.
int providerLinkStory(qvtest::NamespaceReport& report)
{
    using qvtest::runIp;
    if (!link_test::makeTwoCards(report)) return 1;
    // The monitor's reports and the provider's reactions.
    link_test::NewLogLines lines(
        {u"LinkConnectNotify:", u"Start CDA since", u"Stop CDA since", u"Started FULL CDA"});
    sniff_test::FixtureSources sources;
    jscheduler::test::InjectedNameLookup lookup;
    const auto resolver = std::make_shared<JAddressResolver>();
    sources.config->setAddressResolver(resolver);
    const auto monitor = std::make_shared<JLinkConnectMonitorWin32>(link_test::namespaceSources());
    sources.config->setLinkConnectMonitor(monitor);
    monitor->start();
    const auto store = std::make_shared<JConnectionSpecStore>();
    store->setConfig(sources.config.get());

    qvtest::GatewayPeerOptions options;
    options.address = "127.0.29.7";
    options.reply = qvtest::GatewayReply::eHang;
    qvtest::GatewayPeer silent(options);
    const auto provider = JConnSpecProviderOrloCreator(false).create({silent.port()});
    provider->setConfig(sources.config);
    provider->setSpecStore(store);
    provider->setPorts({silent.port()});
    provider->addAddresses({std::make_shared<JAddress>(resolver, QvString(), jscheduler::test::ipv4Of(127, 0, 29, 7),
                                                       jscheduler::Ipv6Address{})});
    provider->start();
    bool done = waitUntil([&] { return !silent.connections().empty(); });
    report.line("started: " + lines.next());

    done = done && runIp({"link", "set", "lan0", "down"}, report) &&
           waitUntil([&] { return lines.count(u"Stop CDA since link-level connection was lost") == 1; }) &&
           waitUntil([&] { return silent.connections().front().closed; });
    report.line("lan0 down: " + lines.next());

    done = done && runIp({"link", "set", "lan0", "up"}, report) &&
           waitUntil([&] { return lines.countStartingWith(u"Started FULL CDA") == 2; });
    report.line("lan0 up: " + lines.next());

    // The full phase started at link-up still waits: the moved route starts no other.
    done = done && runIp({"route", "add", "default", "via", "10.1.0.4"}, report) &&
           waitUntil([&] { return lines.count(u"Start CDA since the default route changed") == 1; });
    provider->stop();
    report.line("default moved: " + lines.next());
    return done ? 0 : 2;
}

TEST(JConnSpecProviderCdaLinkTest, StopsOnLinkLossAndStartsOnLinkUpAndRouteMovesInANamespace)
{
    const qvtest::NamespaceRun run = qvtest::runInNetworkNamespace(providerLinkStory);
    if (!run.ran) {
        GTEST_SKIP() << "provider link namespace test skipped: " << run.skipReason
                     << " (WithoutALinkNoPhaseStartsUntilTheLinkComesBack covers the reactions with a scripted monitor)";
    }
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "started: Started FULL CDA, address count = 1, allotted time = 180000ms",
                             "lan0 down: LinkConnectNotify: connection lost | "
                             "Stop CDA since link-level connection was lost",
                             "lan0 up: LinkConnectNotify: connection established [Ethernet] | "
                             "Start CDA since link-level connection was established | "
                             "Started FULL CDA, address count = 1, allotted time = 180000ms",
                             "default moved: LinkConnectNotify: default route changed [Ethernet] | "
                             "Start CDA since the default route changed",
                         }));
}

} // namespace
} // namespace sockets::jinet::cda_provider_test
