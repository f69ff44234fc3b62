/*
 * Covers the fast paths beside full detection. JStartupDetector and JCdaStartupCoordinator try the
 * stored LastGood record, or, with manual settings Enabled 1 and Use 2, the first manual entry.
 * JCdaVerifyCoordinator checks a given spec at one address of the pool. The fixture writes
 * LastGood records through JStoredSpecEntry, fills the pool and wires the startup coordinator
 * before start. Reports collects finished addresses from both coordinator kinds in one list and
 * counts startup detector ends separately. Tests judge by the candidate sink or result collector,
 * the reported addresses, and log lines at levels 0 and 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "sockets/JInet/Address/JAddressPool.h"
#include "sockets/JInet/Cda/ICdaStartupListener.h"
#include "sockets/JInet/Cda/ICdaVerifyListener.h"
#include "sockets/JInet/Cda/IStartupDetectListener.h"
#include "sockets/JInet/Cda/JCdaStartupCoordinator.h"
#include "sockets/JInet/Cda/JCdaVerifyCoordinator.h"
#include "sockets/JInet/Cda/JStartupDetectSources.h"
#include "sockets/JInet/Cda/JStartupDetector.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Sniff/JStoredSpecEntry.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "tests/sockets/JInet/Cda/CdaTestSupport.h"

namespace sockets::jinet::cda_test {
namespace {

// Uses one list for startup and verify reports. text() uses at(), so a test that reads a report
// that never came throws instead of reading past the end.
class Reports final : public ICdaStartupListener, public ICdaVerifyListener, public IStartupDetectListener
{
public:
    void handleCdaStartupFinished(const std::shared_ptr<JAddress>& address) override { addresses.push_back(address); }
    void handleCdaVerifyFinished(const std::shared_ptr<JAddress>& address) override { addresses.push_back(address); }
    void startupDetectFinished() override { ++detectEnds; }

    std::u16string text(std::size_t index) const { return addresses.at(index)->toString().getText(); }

    std::vector<std::shared_ptr<JAddress>> addresses;
    int detectEnds = 0;
};

class JCdaStartupTest : public CdaFixture
{
protected:
    // Every record gets source Cda and the Orlo protocol index. historyWord goes into proxySource.
    // The default empty endpoint makes a direct record.
    void writeLastGood(uint32 method, uint16 targetPort, const JProxyEndpoint& proxy = {}, uint32 historyWord = 0)
    {
        JStoredSpecRecord record;
        record.method = method;
        record.protocol = JInetProtocolOrlo::kProtocolIndex;
        record.targetPort = targetPort;
        record.proxy = proxy;
        record.proxySource = historyWord;
        record.source = eSpecSourceCda;
        // The startup case loop depends on each write replacing what the LastGood source reads
        // next.
        JStoredSpecEntry::writeLastGood(
            *sources.config->getStorageAccess().openLastGoodProto(JInetProtocolOrlo::kProtocolIndex), record);
    }

    void addGroup(const std::vector<uint8>& lastBytes)
    {
        JAddressPool::AddressList list;
        for (uint8 last : lastBytes) list.push_back(address(last));
        ASSERT_TRUE(pool.addAddresses(list).succeeded());
    }

    // The port list is chosen per test, so the record's port can match it or miss it.
    void startStartup(const std::vector<uint32>& ports)
    {
        startup->setListener(&reports);
        startup->setPool(&pool);
        startup->setConfig(sources.config);
        startup->setSpecStore(store);
        startup->setPorts(ports);
        startup->setResultCollector(&results);
        startup->setProtocol(protocol);
        startup->start(scheduler, 180000);
    }

    Reports reports;
    JAddressPool pool;
    JSpecCollector results;
    std::unique_ptr<JCdaStartupCoordinator> startup = std::make_unique<JCdaStartupCoordinator>(clock->getTickClock());
};

// Each case starts a new JStartupDetector over a LastGood source and expects exactly one end, with
// one candidate or none. The ports are 80, 443 and the fixture's port.
TEST_F(JCdaStartupTest, TheKnownSpecBecomesOneCandidate)
{
    jscheduler::Ipv6Address proxyIpv6{};
    ASSERT_TRUE(jscheduler::JDnsUtil::parseIpv6Address(QvString(u"fd00::28"), proxyIpv6).succeeded());
    lookup.addName("proxy.test", {ipv4Of(127, 0, 28, 21), ipv4Of(127, 0, 28, 99)}, {proxyIpv6});

    struct Case
    {
        const char* what;
        uint32 method;
        uint16 targetPort;
        JProxyEndpoint proxy;
        std::u16string logLine; // at level 0; empty: none
        bool candidate;
        std::u16string proxyHost;
        jscheduler::Ipv4Address proxyIpv4 = 0;
        bool proxyIpv6 = false;
    };
    // A proxy given as IPv4 text keeps no host name but gets the parsed address. An unresolved
    // name gives no candidate. Port 8200 is outside {80, 443, port}, so it logs the mismatch and
    // gives none.
    const Case cases[] = {
        {"direct", ConnectionSpec::kMethodDirect, port, {}, u"", true, u""},
        {"HTTP proxy by name", ConnectionSpec::kMethodHttpProxy, port,
         JProxyEndpoint(eProxyHttp, u"proxy.test", 3128), u"Resolving proxy address proxy.test", true, u"proxy.test",
         ipv4Of(127, 0, 28, 21), true},
        {"HTTP proxy by IPv4 text", ConnectionSpec::kMethodHttpProxy, port,
         JProxyEndpoint(eProxyHttp, u"127.0.28.22", 3128), u"Resolving proxy address 127.0.28.22", true, u"",
         ipv4Of(127, 0, 28, 22)},
        {"proxy name that does not resolve", ConnectionSpec::kMethodHttpProxy, port,
         JProxyEndpoint(eProxyHttp, u"nowhere.test", 3128), u"Resolving proxy address nowhere.test", false, u""},
        {"port not among the gateway ports", ConnectionSpec::kMethodDirect, 8200, {},
         u"Ignoring LastGood settings due to port mismatch", false, u""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        log.clear();
        // Every case writes the same history word, 0x41, so only the record kind decides whether
        // it survives.
        writeLastGood(testCase.method, testCase.targetPort, testCase.proxy, 0x41);
        auto source = std::make_shared<JStartupLastGoodSource>();
        source->setProtocolIndex(JInetProtocolOrlo::kProtocolIndex);
        source->setStore(store);
        JSpecCollector sink;
        Reports ends;
        JStartupDetector detector(clock->getTickClock());
        detector.setConfig(sources.config);
        detector.setListener(&ends);
        detector.setSink(&sink);
        detector.setSource(source);
        detector.setPorts({80, 443, port});
        detector.start(scheduler, 180000);
        ASSERT_TRUE(turnUntil([&] { return ends.detectEnds > 0; }));

        EXPECT_EQ(1, ends.detectEnds);
        if (!testCase.logLine.empty()) {
            EXPECT_EQ(1u, log.count(0, testCase.logLine));
        }
        ASSERT_EQ(testCase.candidate ? 1u : 0u, sink.count());
        if (!testCase.candidate) continue;
        const JConnectionSpec& spec = *sink.getEntry(0).spec;
        EXPECT_EQ(testCase.method, spec.method);
        EXPECT_EQ(FidelityScore(300, 1), spec.score);
        // Only a proxy record keeps its history word.
        const uint32 historyWord = testCase.proxy.type == eProxyNone ? 0 : 0x41;
        EXPECT_EQ(JDetectorsHistory(JDetectorsHistory::kRegistry, historyWord), spec.history);
        EXPECT_EQ(eSpecSourceCda, spec.source);
        EXPECT_EQ(testCase.proxyHost, std::u16string(spec.proxy.host.getText()));
        EXPECT_EQ(testCase.proxyIpv4, spec.proxy.ipv4);
        // Cases without IPv6 expect a value-initialized address.
        EXPECT_EQ(testCase.proxyIpv6 ? proxyIpv6 : jscheduler::Ipv6Address{}, spec.proxy.ipv6);
    }
}

// The one pool address is never tried: the port mismatch alone ends startup with the empty address
// and no result.
TEST_F(JCdaStartupTest, APortMismatchReportsAnEmptyAddress)
{
    writeLastGood(ConnectionSpec::kMethodDirect, 8200);
    addGroup({1});
    // 80 and 443 exclude the record's 8200.
    startStartup({80, 443});
    ASSERT_TRUE(turnUntil([&] { return !reports.addresses.empty(); }));

    EXPECT_EQ(1u, log.count(1, u"Started CDA Startup, address count = 1, allotted time = 180000ms"));
    EXPECT_EQ(1u, log.count(0, u"Ignoring LastGood settings due to port mismatch"));
    ASSERT_EQ(1u, reports.addresses.size());
    EXPECT_EQ(0u, reports.addresses[0]->getHostName().getLength());
    EXPECT_EQ(0u, reports.addresses[0]->getInitialIpv4Address());
    EXPECT_EQ(0u, results.count());
}

// The first address hangs: the second is tried 1000 ms later and verifies, which
// cancels the first; the third is never tried.
TEST_F(JCdaStartupTest, TheSecondAddressComesASecondLaterAndTheFirstVerifiedEndsTheRun)
{
    // Peer .5 hangs and .6 accepts. Peer .7 also accepts, so a connection to it would show that
    // the run went on after the success.
    const auto hanging = gateway(5, qvtest::GatewayReply::eHang);
    const auto answering = gateway(6, qvtest::GatewayReply::eAccept);
    const auto third = gateway(7, qvtest::GatewayReply::eAccept);
    writeLastGood(ConnectionSpec::kMethodDirect, port);
    addGroup({5, 6, 7});
    const uint64 started = now();
    startStartup({port});

    // The clock has to move for the kNextAddressMs timer that starts .6 to fire.
    ASSERT_TRUE(turnAdvancingUntil([&] { return !reports.addresses.empty(); }));
    EXPECT_GE(now(), started + JCdaStartupCoordinator::kNextAddressMs);
    ASSERT_EQ(1u, reports.addresses.size());
    EXPECT_EQ(u"127.0.28.6", reports.text(0));
    ASSERT_EQ(1u, results.count());
    // A direct LastGood record gives kRegistry with word 0.
    EXPECT_EQ(JDetectorsHistory(JDetectorsHistory::kRegistry, 0), results.getEntry(0).spec->history);
    // One connection only: the hanging address is not retried after it is cancelled.
    EXPECT_EQ(1u, hanging->connections().size());
    EXPECT_TRUE(third->connections().empty());

    // Advances to 60000 ms after start in 500 ms steps to show that nothing more is reported or
    // tried.
    ASSERT_TRUE(turnAdvancingUntil([&] { return now() >= started + 60000; }, 500));
    EXPECT_EQ(1u, reports.addresses.size());
    EXPECT_EQ(1u, results.count());
    EXPECT_TRUE(third->connections().empty());
}

// Manual settings used alone: the first manual entry is the known record, with the
// User bit; one address means no next-address timer.
TEST_F(JCdaStartupTest, ManualSettingsAloneMakeTheFirstManualEntryTheKnownSpec)
{
    const auto answering = gateway(8, qvtest::GatewayReply::eAccept);
    // Enabled 1 and Use 2 select the manual entry. The LastGood record with port 8200 would
    // mismatch, so the success can only come from entry 0000.
    setManual({{u"Enabled", 1}, {u"Use", 2}});
    writeManualEntry(u"0000", ConnectionSpec::kMethodDirect);
    writeLastGood(ConnectionSpec::kMethodDirect, 8200);
    addGroup({8});
    startStartup({port});

    EXPECT_FALSE(startup->isTimeoutPending());
    ASSERT_TRUE(turnUntil([&] { return !reports.addresses.empty(); }));
    EXPECT_EQ(u"127.0.28.8", reports.text(0));
    ASSERT_EQ(1u, results.count());
    EXPECT_EQ(JDetectorsHistory(JDetectorsHistory::kUser, 0), results.getEntry(0).spec->history);
    // The verified spec carries the manual source and a kUser history, not the LastGood record's
    // kRegistry and Cda.
    EXPECT_EQ(eSpecSourceManual, results.getEntry(0).spec->source);
}

TEST_F(JCdaStartupTest, VerifyChecksTheSpecAtTheGivenAddressOfThePool)
{
    const auto refusing = gateway(1, qvtest::GatewayReply::eReject);
    const auto answering = gateway(4, qvtest::GatewayReply::eAccept);
    addGroup({1, 4});

    struct Case
    {
        uint8 target;
        std::u16string reported; // "0.0.0.0": the empty address
        std::size_t results;
    };
    // results is a fixture member and is never cleared, so it stays at 1 after the failing second
    // case: a failed verify adds nothing.
    const Case cases[] = {{4, u"127.0.28.4", 1}, {1, u"0.0.0.0", 1}};
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.target);
        log.clear();
        auto spec = std::make_shared<JConnectionSpec>();
        spec->method = ConnectionSpec::kMethodDirect;
        spec->protocol = JInetProtocolOrlo::kProtocolIndex;
        spec->targetPort = port;
        Reports done;
        const auto verify = std::make_shared<JCdaVerifyCoordinator>(clock->getTickClock());
        verify->setListener(&done);
        verify->setPool(&pool);
        verify->setConfig(sources.config);
        // The aliasing constructor shares ownership of protocol while pointing at its
        // spec-compiler interface, so the compiler keeps the protocol alive.
        verify->setSpecCompiler(std::shared_ptr<ISpecCompiler>(protocol, &protocol->asSpecCompiler()));
        verify->setResultCollector(&results);
        verify->setTarget(address(testCase.target));
        verify->setSpec(spec, std::make_shared<JSpecExtra>());
        verify->start(scheduler, 180000);
        EXPECT_EQ(1u, log.countStartingWith(1, u"Started CDA Verify, address = 127.0.28."));
        EXPECT_EQ(1u, log.count(1, u"Started CDA Verify, address = 127.0.28." +
                                       std::u16string(QvString(static_cast<uint32>(testCase.target)).getText()) +
                                       u", allotted time = 180000ms"));

        // The target became the pool's current address.
        std::shared_ptr<JAddress> current;
        std::shared_ptr<QvMemBlock> fingerprint;
        // The pool is read before any turn, so the target is already current when start returns.
        ASSERT_TRUE(pool.takeCurrent(current, fingerprint));
        EXPECT_EQ(address(testCase.target)->toString(), current->toString());
        // Clears the tried marks so each case starts with the pool in the same state.
        pool.resetTried();

        // Each case expects exactly one report from its own listener, whether the verify succeeds
        // or fails.
        ASSERT_TRUE(turnUntil([&] { return !done.addresses.empty(); }));
        ASSERT_EQ(1u, done.addresses.size());
        EXPECT_EQ(testCase.reported, done.text(0));
        EXPECT_EQ(testCase.results, results.count());
    }
}

} // namespace
} // namespace sockets::jinet::cda_test
