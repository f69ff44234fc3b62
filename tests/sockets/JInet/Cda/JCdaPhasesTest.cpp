/*
 * Tests the per-address parts of detection without the coordinator. JManualDetector turns stored
 * manual entries into candidates. JCdaPhaseCoordinatorCDA runs sniffers beside direct detection
 * and stores the proxies they find. JCdaPhaseCoordinatorManual verifies a hand-entered HTTP proxy
 * through a real squid peer. Each test wires its component with setters, starts it with a 180000
 * ms budget on the fixture's scheduler and turns it until Ends counts a finish. Results are read
 * from a JSpecCollector, the fixture's log, and the Proxy value in connectionInfo storage.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "sockets/JInet/Cda/ICdaPhaseListener.h"
#include "sockets/JInet/Cda/IManualDetectListener.h"
#include "sockets/JInet/Cda/JCdaPhaseCoordinatorCDA.h"
#include "sockets/JInet/Cda/JCdaPhaseCoordinatorManual.h"
#include "sockets/JInet/Cda/JManualDetector.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Sniff/JProxySnifferCreatorBase.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "tests/sockets/JInet/Cda/CdaTestSupport.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/ScriptedHttpServer.h"

namespace sockets::jinet::cda_test {
namespace {

using CreatorList = JProxyDiscoveryCoordinator::SnifferCreatorList;

// One counter serves both finish callbacks, so a test can require exactly one finish whichever
// interface the component reports through; a duplicate finish would read 2.
class Ends final : public IManualDetectListener, public ICdaPhaseListener
{
public:
    void manualDetectFinished() override { ++count; }
    void phaseFinished() override { ++count; }
    int count = 0;
};

using JManualDetectorTest = CdaFixture;

TEST_F(JManualDetectorTest, ManualEntriesBecomeCandidatesOnceTheirProxiesResolved)
{
    // Only squid.test is added to the injected lookup; nowhere.test is never registered, so it
    // cannot resolve.
    lookup.addName("squid.test", {ipv4Of(127, 0, 28, 9)}, {});
    writeManualEntry(u"0000", ConnectionSpec::kMethodDirect);
    writeManualEntry(u"0001", ConnectionSpec::kMethodHttpProxy, u"squid.test:3128");
    // Of the four entries, only 0000 (direct) and 0001 (resolvable proxy) become candidates. The
    // entry with method 16 and the one whose name does not resolve yield none.
    writeManualEntry(u"0002", 16);
    writeManualEntry(u"0003", ConnectionSpec::kMethodHttpProxy, u"nowhere.test:3128");

    JSpecCollector sink;
    Ends ends;
    JManualDetector detector(clock->getTickClock());
    detector.setProtocolIndex(JInetProtocolOrlo::kProtocolIndex);
    detector.setConfig(sources.config);
    detector.setSpecStore(store);
    detector.setSink(&sink);
    detector.setListener(&ends);
    const uint64 started = now();
    detector.start(scheduler, 180000);
    // Nothing reaches the sink during start itself, not even the direct entry; both candidates
    // arrive only as the scheduler turns.
    EXPECT_EQ(0u, sink.count()); // the proxy candidate waits for its name

    // The clock stands still: the name that does not resolve does not hold the
    // detector until its budget ends.
    ASSERT_TRUE(turnUntil([&] { return ends.count > 0; }, 0));
    EXPECT_EQ(started, now());
    EXPECT_EQ(1, ends.count);
    ASSERT_EQ(2u, sink.count());
    for (const JSpecCollector::Entry& entry : sink.getEntries()) {
        // Every candidate carries the same score, a kUser history with word 0, the manual source,
        // the fixture's port and the protocol index given to the detector.
        EXPECT_EQ(FidelityScore(300, 1), entry.spec->score);
        EXPECT_EQ(JDetectorsHistory(JDetectorsHistory::kUser, 0), entry.spec->history);
        EXPECT_EQ(eSpecSourceManual, entry.spec->source);
        EXPECT_EQ(port, entry.spec->targetPort);
        EXPECT_EQ(JInetProtocolOrlo::kProtocolIndex, entry.spec->protocol);
    }
    // Candidates follow the entry names: 0000 first, then 0001.
    EXPECT_EQ(ConnectionSpec::kMethodDirect, sink.getEntry(0).spec->method);
    EXPECT_EQ(eProxyNone, sink.getEntry(0).spec->proxy.type);
    // The proxy keeps its host text together with the IPv4 from the lookup and port 3128.
    const JProxyDef& proxy = sink.getEntry(1).spec->proxy;
    EXPECT_EQ(ConnectionSpec::kMethodHttpProxy, sink.getEntry(1).spec->method);
    EXPECT_EQ(eProxyHttp, proxy.type);
    EXPECT_EQ(u"squid.test", std::u16string(proxy.host.getText()));
    EXPECT_EQ(ipv4Of(127, 0, 28, 9), proxy.ipv4);
    EXPECT_EQ(3128, proxy.port);
}

// Discovery runs beside detection; the discovered proxy is stored under
// "ConnectionInfo" by the time the phase ends, and the log names both sniffers.
TEST_F(JManualDetectorTest, TheDetectionPhaseStoresTheDiscoveredProxies)
{
    // Sniffer One reports proxy.test:3128 and Two reports nothing. The only gateway refuses, so
    // the phase can store a proxy but cannot verify a spec.
    lookup.addName("proxy.test", {ipv4Of(127, 0, 28, 20)}, {});
    const auto refusing = gateway(1, qvtest::GatewayReply::eReject);
    auto creators = std::make_shared<CreatorList>();
    creators->push_back(std::make_shared<sniff_test::ScriptedCreator>(
        u"One", std::vector<sniff_test::ProxyReport>{
                    {JProxyEndpoint(eProxyHttp, u"proxy.test", 3128), FidelityScore(100),
                     JDetectorsHistory(JDetectorsHistory::kIE, 0)}}));
    // The creators' order gives the "One;Two" in the detection log line.
    creators->push_back(std::make_shared<sniff_test::ScriptedCreator>(u"Two", std::vector<sniff_test::ProxyReport>{}));

    JSpecCollector results;
    Ends ends;
    const auto phase = std::make_shared<JCdaPhaseCoordinatorCDA>(clock->getTickClock());
    phase->setSnifferCreators(creators);
    phase->setPorts({port});
    phase->setConfig(sources.config);
    phase->setTarget(address(1), nullptr);
    phase->setListener(&ends);
    phase->setResultCollector(&results);
    phase->setProtocol(protocol);
    phase->start(scheduler, 180000);
    ASSERT_TRUE(turnUntil([&] { return ends.count > 0; }));

    QvString stored;
    // The stored text is host name and port, not the resolved 127.0.28.20.
    ASSERT_TRUE(sources.connectionInfo().getString(u"Proxy", stored, u"").succeeded());
    EXPECT_EQ(u"proxy.test:3128", std::u16string(stored.getText()));
    EXPECT_EQ(1u, log.count(1, u"Detected 0 connections to 127.0.28.1, source: One;Two"));
    EXPECT_EQ(0u, results.count());
    EXPECT_EQ(1, ends.count);
}

// The manual phase verifies a hand-entered HTTP proxy, squid, against the gateway.
TEST_F(JManualDetectorTest, TheManualPhaseVerifiesTheEnteredProxyThroughSquid)
{
    const auto accepting = gateway(1, qvtest::GatewayReply::eAccept);
    qvtest::SquidPeer squid;
    squid.start();
    lookup.addName("squid.test", {ipv4Of(127, 0, 0, 1)}, {});
    // Builds "squid.test:<port>" from squid's runtime port through QvString's number formatting.
    const std::u16string proxy = u"squid.test:" + std::u16string(QvString(static_cast<uint32>(squid.port())).getText());
    writeManualEntry(u"0000", ConnectionSpec::kMethodHttpProxy, proxy.c_str());

    JSpecCollector results;
    Ends ends;
    const auto phase = std::make_shared<JCdaPhaseCoordinatorManual>(clock->getTickClock());
    phase->setConfig(sources.config);
    phase->setSpecStore(store);
    phase->setProtocol(protocol);
    phase->setTarget(address(1), nullptr);
    phase->setListener(&ends);
    phase->setResultCollector(&results);
    phase->start(scheduler, 180000);
    ASSERT_TRUE(turnUntil([&] { return ends.count > 0; }));

    // On failure, squid's logs are printed to show how the proxy handled the request.
    ASSERT_EQ(1u, results.count()) << squid.logs();
    const JConnectionSpec& verified = *results.getEntry(0).spec;
    EXPECT_EQ(ConnectionSpec::kMethodHttpProxy, verified.method);
    EXPECT_EQ(eSpecSourceManual, verified.source);
    EXPECT_EQ(squid.port(), verified.proxy.port);
    // The gateway answered at least one ping on the tunnelled connection.
    ASSERT_FALSE(accepting->connections().empty());
    EXPECT_GT(accepting->connections().front().pingsAnswered, 0);
    // Squid's access log must hold a CONNECT to the gateway address at the fixture's port, proving
    // the traffic went through the proxy and not directly.
    const std::string connect = "CONNECT 127.0.28.1:" + std::to_string(port);
    const std::string logged = squid.accessLogHolding(connect);
    EXPECT_NE(std::string::npos, logged.find(connect)) << logged;
}

// The configuration's sniffer creator of that kind.
std::shared_ptr<IProxySnifferCreator> configCreator(const JInetConfig& config, ProxySnifferKind kind)
{
    // Returns the first matching creator. A creator not derived from JProxySnifferCreatorBase
    // casts to null and is skipped; when nothing matches, the result is nullptr.
    for (const std::shared_ptr<IProxySnifferCreator>& creator : *config.getSnifferCreators()) {
        const auto* base = dynamic_cast<const JProxySnifferCreatorBase*>(creator.get());
        if (base != nullptr && base->getKind() == kind) return creator;
    }
    return nullptr;
}

// The proxy script named by the browser settings is downloaded and evaluated with
// the configuration's script processors; its proxy is stored when discovery
// finishes and stored again when detection does.
TEST_F(JManualDetectorTest, TheDetectionPhaseEvaluatesProxyScriptsAndStoresTheirProxiesTwice)
{
    qvtest::ScriptedHttpServer pacServer({qvtest::ScriptedHttpServer::withLength(
        200, "OK", "function FindProxyForURL(url, host) { return 'PROXY 127.0.28.21:3128'; }")});
    // AutoConfigURL points the browser settings at the local server's proxy.pac.
    sources.internetSettings().setString(
        u"AutoConfigURL", QvString(("http://127.0.0.1:" + std::to_string(pacServer.port()) + "/proxy.pac").c_str()));
    // The direct detector waits for its gateway until the clock moves: detection ends after discovery.
    const auto hanging = gateway(1, qvtest::GatewayReply::eHang);
    auto creators = std::make_shared<CreatorList>();
    creators->push_back(configCreator(*sources.config, ProxySnifferKind::eIeScript));
    // Fails the test early when the configuration has no eIeScript creator, since front() would
    // then be null.
    ASSERT_TRUE(creators->front());

    JSpecCollector results;
    Ends ends;
    const auto phase = std::make_shared<JCdaPhaseCoordinatorCDA>(clock->getTickClock());
    phase->setSnifferCreators(creators);
    phase->setPorts({port});
    phase->setConfig(sources.config);
    phase->setTarget(address(1), nullptr);
    phase->setListener(&ends);
    phase->setResultCollector(&results);
    phase->setProtocol(protocol);
    phase->start(scheduler, 180000);

    // Reads Proxy with an empty default and converts it to UTF-8; an empty result means nothing is
    // stored.
    const auto storedProxy = [&] {
        QvString stored;
        sources.connectionInfo().getString(u"Proxy", stored, u"");
        return qvtest::utf8(stored);
    };
    // Detection is still held by the hanging gateway here, so ends.count stays 0 while discovery
    // has already stored the proxy.
    ASSERT_TRUE(turnUntil([&] { return !storedProxy().empty(); })) << "discovery stored no proxy";
    EXPECT_EQ("127.0.28.21:3128", storedProxy());
    EXPECT_FALSE(pacServer.requests().empty());
    EXPECT_EQ(0, ends.count);
    // Deleting the value makes the check after the finish prove a second store: without it,
    // storedProxy() would return empty.
    ASSERT_TRUE(sources.connectionInfo().deleteValue(u"Proxy").succeeded());

    // Moving the clock releases the hanging direct detector, so the phase can finish.
    ASSERT_TRUE(turnAdvancingUntil([&] { return ends.count > 0; }));
    EXPECT_EQ("127.0.28.21:3128", storedProxy());
    EXPECT_EQ(1, ends.count);
}

} // namespace
} // namespace sockets::jinet::cda_test
