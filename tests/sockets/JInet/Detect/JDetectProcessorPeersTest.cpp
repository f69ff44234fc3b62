#include "sockets/JInet/Detect/JDetectProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Detect/IDetectProcessorListener.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/ISpecCollector.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/sockets/DetectionTestSupport.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::InjectedNameLookup;
using jscheduler::test::ipv4Of;
using jscheduler::test::SchedulerLoopThread;

// Each submitted candidate as "<method> <port> <proxy type> <dns|ip>/<6|4> <score>/<hits>",
// and the end of detection, which the test thread waits for.
class CandidateJournal final : public ISpecCollector, public IDetectProcessorListener
{
public:
    void submitSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra>) override
    {
        std::lock_guard guard(_lock);
        _candidates.push_back(std::to_string(spec->method) + " " + std::to_string(spec->targetPort) + " " +
                              std::to_string(spec->proxy.type) + " " + (spec->byDnsName ? "dns" : "ip") +
                              (spec->ipv6 ? "/6 " : "/4 ") + std::to_string(spec->score.getScore()) + "/" +
                              std::to_string(spec->score.getHits()));
    }
    void detectionFinished() override
    {
        std::lock_guard guard(_lock);
        ++_finished;
        _changed.notify_all();
    }

    // The candidates once detection finished (none after 30 s).
    std::vector<std::string> waitForCandidates()
    {
        std::unique_lock guard(_lock);
        if (!_changed.wait_for(guard, std::chrono::seconds(30), [&] { return _finished > 0; })) return {"none"};
        EXPECT_EQ(1, _finished);
        return _candidates;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _candidates;
    int _finished = 0;
};

// A processor for gw.test at 127.0.25.<byte> (IPv4 only in the injected lookup) that
// waits for every detector, run on a scheduler loop against real peers.
class JDetectProcessorPeersTest : public ::testing::Test
{
protected:
    ~JDetectProcessorPeersTest() override
    {
        loop.runOnLoop([&](IScheduler&) { processor.reset(); });
    }

    void startDetection(uint8 byte, const std::vector<uint32>& ports, bool noDirect,
                        const std::vector<JProxyDef>& proxies = {})
    {
        lookup.addName("gw.test", {ipv4Of(127, 0, 25, byte)}, {});
        processor->setConfig(test::detectionConfig(false, resolver));
        processor->setCandidateGenerator(&protocol);
        processor->setSpecCollector(&journal);
        processor->setListener(&journal);
        processor->setTarget(std::make_shared<JAddress>(resolver, QvString(u"gw.test"), ipv4Of(127, 0, 25, byte),
                                                        jscheduler::Ipv6Address{}),
                             nullptr);
        processor->setPorts(ports);
        processor->setNoDirect(noDirect);
        processor->setWaitForAll(true);
        loop.runOnLoop([&](IScheduler& scheduler) {
            processor->start(scheduler, 60000);
            for (const JProxyDef& proxy : proxies) {
                processor->proxyAdded(proxy, FidelityScore(100), JDetectorsHistory(JDetectorsHistory::kUser, 0));
            }
            processor->proxyDiscoveryFinished();
        });
    }

    test::OnlyTestRootTrusted _trust;
    qvtest::LogCapture log;
    InjectedNameLookup lookup;
    std::shared_ptr<JAddressResolver> resolver = std::make_shared<JAddressResolver>();
    JInetProtocolOrlo protocol{false};
    CandidateJournal journal;
    SchedulerLoopThread loop{u"DetectPeers"};
    std::unique_ptr<JDetectProcessor> processor = std::make_unique<JDetectProcessor>();
};

TEST_F(JDetectProcessorPeersTest, DirectAndTransparentCandidatesReachTheCollectorBestFirst)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "ports 443 and 80 need privileges";
    const auto gateway = test::startGateway("127.0.25.40", 443, true);
    const auto front = test::startGateway("127.0.25.40", 80, false, 400);

    startDetection(40, {443, 80}, false);

    // The IPv6 forms fail: gw.test has no IPv6 address. Port 80's front answers 400, so
    // the transparent candidates fall back to direct connections to port 80.
    EXPECT_EQ((std::vector<std::string>{"32 443 0 dns/4 202/1", "32 443 0 ip/4 200/1", "1 80 0 dns/4 162/1",
                                        "1 80 0 ip/4 160/1"}),
              journal.waitForCandidates());
    EXPECT_EQ(6u, log.countStartingWith(1, u"Trying gw.test("));
    EXPECT_EQ(0u, log.countStartingWith(0, u"Begin wait for better candidate"));
    EXPECT_EQ(2u, gateway->connections().size());
}

TEST_F(JDetectProcessorPeersTest, SocksProxyCandidatesCarryTheProxysAdjustedScore)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    const auto gateway = test::startGateway("127.0.25.41", 443, true);
    qvtest::DantePeer dante;
    dante.start();
    JProxyDef socks;
    socks.type = eProxySocks;
    socks.ipv4 = ipv4Of(127, 0, 0, 1);
    socks.port = dante.port();

    startDetection(41, {443}, true, {socks});

    EXPECT_EQ((std::vector<std::string>{"4 443 2 dns/4 102/1", "4 443 2 ip/4 100/1"}), journal.waitForCandidates());
    EXPECT_EQ(2u, gateway->connections().size());
}

TEST_F(JDetectProcessorPeersTest, HttpProxyCandidatesShareTheConfigurationsTlsContext)
{
    // Each proxy is a CONNECT front that then acts as the gateway itself.
    std::vector<std::unique_ptr<qvtest::GatewayPeer>> proxies;
    std::vector<JProxyDef> definitions;
    for (const std::string address : {"127.0.25.50", "127.0.25.51", "127.0.25.52"}) {
        proxies.push_back(test::startGateway(address, 0, true, 200));
        JProxyDef proxy;
        proxy.type = eProxyHttp;
        proxy.ipv4 = ipv4Of(127, 0, 25, static_cast<uint8>(std::stoi(address.substr(9))));
        proxy.port = proxies.back()->port();
        definitions.push_back(proxy);
    }

    startDetection(42, {443}, true, definitions);

    // By name and by address through each proxy, each over a TLS session of its own.
    // A detector is done once its own side of the handshake is, which may be
    // before the peer has recorded its side: wait for the peer's records.
    EXPECT_EQ(6u, journal.waitForCandidates().size());
    const auto countTls = [](const std::vector<qvtest::GatewayConnectionRecord>& connections) {
        return std::count_if(connections.begin(), connections.end(),
                             [](const qvtest::GatewayConnectionRecord& record) { return record.tlsEstablished; });
    };
    for (const auto& proxy : proxies) {
        proxy->waitFor([&](const auto& connections) { return countTls(connections) >= 2; }, std::chrono::seconds(30));
        EXPECT_EQ(2, countTls(proxy->connections()));
    }
    // The configuration's manager, made before detection, is the only TLS context.
    EXPECT_EQ(1u, log.countStartingWith(0, u"<<< linksec::stream::openssl::CBareConnMgr::CBareConnMgr()"));
}

} // namespace
} // namespace sockets::jinet
