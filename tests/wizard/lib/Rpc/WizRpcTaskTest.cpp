// The RPC tests of the test library against the gateway peer in its join and
// RPC modes over TLS on 127.0.59.x: each test runs through the WizRpc host, an
// RPC session of its own over the test's socket session (direct method), the
// TLS handler with the test CA, the binary join and the RPC transport.
#include "wizard/lib/Impl/WizRpc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/GatewayPeer.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/wizard/WizInstanceTestSupport.h"
#include "tests/wizard/lib/Rpc/RpcTestTrust.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Impl/WizProbe.h"
#include "wizard/lib/Impl/WizProbeListParser.h"

namespace wizimpltest {
namespace wiz_rpc_task_test {

using namespace std::chrono_literals;
using sockets::jscheduler::test::InjectedNameLookup;
using sockets::jscheduler::test::ipv4Of;

// The injected lookup resolves the gateway name to this same address, so the name the tests pass
// reaches the peer.
constexpr const char* kGateway = "127.0.59.10";

// Records the end (with its thread) and the ranges of a download.
class RangeListener final : public IWizRangeTaskListener
{
public:
    // Forwards the end to the embedded RecordingListener, whose waitForFinished and finished() the
    // tests use.
    QvResult handleFinished(const QvResult& result) override
    {
        finished.handleFinished(result);
        return QvResult(QvError::eNoError);
    }
    // Called on the task's thread while the test reads through takeRanges, so both take _lock; the
    // vector is copied in and copied out.
    QvResult rangesReceived(const std::vector<WizAddressRange>& received) override
    {
        std::lock_guard guard(_lock);
        ranges = received;
        return QvResult(QvError::eNoError);
    }
    std::vector<WizAddressRange> takeRanges()
    {
        std::lock_guard guard(_lock);
        return ranges;
    }

    RecordingListener finished;

private:
    std::mutex _lock;
    std::vector<WizAddressRange> ranges;
};

class WizRpcTaskTest : public ::testing::Test
{
protected:
    WizRpcTaskTest() { lookup.addName(crypto_test::kGatewayName, {ipv4Of(127, 0, 59, 10)}, {}); }

    // Replaces any earlier peer, using the same TLS, join and lifetime settings as the end-to-end
    // fixture.
    void startPeer(qvtest::GatewayRpcOptions rpc)
    {
        qvtest::GatewayPeerOptions options;
        options.address = kGateway;
        options.tls = qvtest::GatewayTls{crypto_test::TestAuthority::get().gateway, {}, true, 3};
        options.join = qvtest::GatewayJoin{};
        options.rpc = std::move(rpc);
        options.lifetime = 60s;
        peer = std::make_unique<qvtest::GatewayPeer>(options);
    }

    // A direct connection spec to the peer's port, wrapped in the view the RPC host takes.
    std::shared_ptr<WizConnectionSpecView> directSpec() const
    {
        auto direct = std::make_shared<sockets::jinet::ConnectionSpec>();
        direct->method = sockets::jinet::ConnectionSpec::kMethodDirect;
        direct->targetPort = peer->port();
        return std::make_shared<WizConnectionSpecView>(direct);
    }

    // Each call asks the installed instance for its RPC host. A failure is recorded and the null
    // pointer returned.
    std::shared_ptr<WizRpc> host()
    {
        std::shared_ptr<WizRpc> rpc;
        EXPECT_TRUE(installed.instance->getRpcHost(rpc).succeeded());
        return rpc;
    }

    // Reads listener at call time, so a test that replaces listener before starting gets the fresh
    // one. The budget is in milliseconds, and the only port given is the peer's.
    QvResult startSecureComm(uint32 budgetMs)
    {
        return host()->startSecureCommTest(budgetMs, QvString(u"ZUR"), qvtest::qvString(kGateway),
                                           qvtest::qvString(crypto_test::kGatewayName), {peer->port()}, directSpec(),
                                           listener);
    }

    // The same call shape for the range download, reporting to rangeListener.
    QvResult startDownload(uint32 budgetMs)
    {
        return host()->startIpRangeDownload(budgetMs, QvString(u"ZUR"), qvtest::qvString(kGateway),
                                            qvtest::qvString(crypto_test::kGatewayName), {peer->port()}, directSpec(),
                                            rangeListener);
    }

    // Installs the test-trusting product settings for the fixture's whole life. As the first
    // member, it is in place before the instance is installed.
    const qvtest::ScopedSeam<std::optional<WizProductSettings>> product{&setProductSettingsForTesting,
                                                                        rpctest::productTrustingTestCerts()};
    rpctest::TestTrust trust;
    InjectedNameLookup lookup;
    std::unique_ptr<qvtest::GatewayPeer> peer;
    InstalledInstance installed;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    std::shared_ptr<RangeListener> rangeListener = std::make_shared<RangeListener>();
};

TEST_F(WizRpcTaskTest, TheSecureCommunicationsTestCallsTheGatewayAndReportsSuccessOnAPoolThread)
{
    startPeer({});
    // A 10000 ms budget; the peer later records 10 as the request's time-out, the budget in
    // seconds.
    ASSERT_TRUE(startSecureComm(10000).succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    const auto finished = listener->finished().front();
    EXPECT_EQ(QvError::eNoError, finished.code) << finished.message;
    // rfind from position 0 checks that the finishing thread's name starts with WizBlockTasks.
    EXPECT_EQ(0u, finished.thread.rfind("WizBlockTasks", 0)) << finished.thread;
    const auto records = peer->connections();
    ASSERT_EQ(1u, records.size());
    ASSERT_EQ(1u, records[0].rpcRequests.size());
    const qvtest::GatewayRpcRequest& seen = records[0].rpcRequests[0];
    EXPECT_EQ("REMOTELOGGING.1", seen.service);
    EXPECT_EQ("test", seen.procedure);
    EXPECT_EQ(1, seen.priority);
    EXPECT_EQ(4, seen.channelSecond) << "priority class 1";
    EXPECT_EQ(10, seen.timeout) << "the budget in seconds";
    QvString x;
    seen.params->getString(u"x", x);
    const std::string payload = qvtest::utf8(x);
    // The payload is 2000 characters: 1999 capital letters and a final '!'.
    ASSERT_EQ(2000u, payload.size());
    EXPECT_EQ('!', payload.back());
    EXPECT_EQ(std::string::npos, payload.substr(0, 1999).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));

    const std::string regular = installed.finalFile("KVLregular.txt");
    // The regular file must show the additional-tests heading, the test heading and the success
    // line in that order, with only one test result.
    EXPECT_TRUE(containsInOrder(regular, {"[ADDITIONAL TESTS]\r\n\r\n",
                                          "[TESTING SECURE COMMUNICATIONS TO: ZUR, QvRPC]\r\n\r\n",
                                          "Test result: ZUR connection tested successfully\r\n\r\n"}))
        << regular;
    EXPECT_EQ(1u, countOf(regular, "Test result:"));
    EXPECT_NE(std::string::npos, installed.folder.read("KVLsummary.txt").find("QvRPC succeeded"));
}

TEST_F(WizRpcTaskTest, WithoutTheProductSettingTheTestCaIsNotTrusted)
{
    // A second seam inside the test puts the default settings back over the fixture's, so the test
    // CA is not trusted.
    const qvtest::ScopedSeam<std::optional<WizProductSettings>> defaults{&setProductSettingsForTesting,
                                                                         defaultProductSettings()};
    startPeer({});
    // The crypto factory of the RPC session refuses the test policy: the start fails.
    EXPECT_EQ(QvError::ePreconditionFailed, startSecureComm(3000).getCode());
    // Nothing reached the peer, and no test result was written.
    EXPECT_TRUE(peer->connections().empty());
    EXPECT_EQ(0u, countOf(installed.finalFile("KVLregular.txt"), "Test result:"));
}

TEST_F(WizRpcTaskTest, EveryFailedCallWritesOneFailureLineAndFailsTheSummary)
{
    struct Case
    {
        const char* name;
        qvtest::GatewayRpcMode mode;
        uint32 budgetMs;
        int32 code;
        const char* line;
    };
    // Each row gives the peer mode, the budget in milliseconds, the expected code and the start of
    // its failure line; both eTimeout rows print code=2024.
    const Case cases[] = {
        {"error class", qvtest::GatewayRpcMode::eErrorClass, 10000, 8200,
         "Test result: Failed testing the ZUR connection [code=8200, message=\""},
        {"no answer", qvtest::GatewayRpcMode::eNoAnswer, 2000, QvError::eTimeout,
         "Test result: Failed testing the ZUR connection [code=2024, message=\""},
        {"budget under a second", qvtest::GatewayRpcMode::eAnswer, 999, QvError::eTimeout,
         "Test result: Failed testing the ZUR connection [code=2024, message=\""},
    };
    // Each row gets a fresh peer and listener. The peer is dropped at the end of the row, so the
    // next row can start a new one on the same address.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        qvtest::GatewayRpcOptions rpc;
        rpc.mode = row.mode;
        startPeer(rpc);
        listener = std::make_shared<RecordingListener>();
        ASSERT_TRUE(startSecureComm(row.budgetMs).succeeded());
        ASSERT_TRUE(listener->waitForFinished());
        EXPECT_EQ(row.code, listener->finished().front().code) << listener->finished().front().message;
        peer.reset();
    }
    // The regular file must hold all three failure lines, one per call, and the summary must
    // record the failure.
    const std::string regular = installed.finalFile("KVLregular.txt");
    for (const Case& row : cases) EXPECT_NE(std::string::npos, regular.find(row.line)) << row.name;
    EXPECT_EQ(3u, countOf(regular, "Test result:")) << regular;
    EXPECT_NE(std::string::npos, installed.folder.read("KVLsummary.txt").find("QvRPC failed"));
}

// A gateway that speaks no RPC (it drops the connection after the first
// bytes) never lets the neighbour connect: the call still ends within its
// budget, as a failure with one line, and the run goes on.
TEST_F(WizRpcTaskTest, AGatewayThatSpeaksNoRpcFailsTheTestWithinItsBudget)
{
    // Only TLS is configured: unlike startPeer, no join or RPC options are given.
    qvtest::GatewayPeerOptions options;
    options.address = kGateway;
    options.tls = qvtest::GatewayTls{crypto_test::TestAuthority::get().gateway, {}, true, 3};
    options.lifetime = 60s;
    peer = std::make_unique<qvtest::GatewayPeer>(options);
    ASSERT_TRUE(startSecureComm(3000).succeeded());
    // waitForFinished(1, 30s) waits up to 30 s for one end, ten times the 3000 ms budget.
    ASSERT_TRUE(listener->waitForFinished(1, 30s)) << "the neighbour's reconnects must not outlast the budget";
    EXPECT_TRUE(qvFailed(listener->finished().front().code));
    // A connection was made, so the failure came after the gateway was reached.
    EXPECT_FALSE(peer->connections().empty());
    const std::string regular = installed.finalFile("KVLregular.txt");
    EXPECT_EQ(1u, countOf(regular, "Test result: Failed testing the ZUR connection [code=")) << regular;
    EXPECT_NE(std::string::npos, installed.folder.read("KVLsummary.txt").find("QvRPC failed"));
}

// The resend comes 10 s after the request: these run on the real clock for about that long.
TEST_F(WizRpcTaskTest, APlaceholderOrAClosedConnectionIsFollowedByAResentCallThatSucceeds)
{
    // The placeholder mode resends on the same connection, and the close mode resends over a new
    // one; both must succeed within 20000 ms.
    for (const qvtest::GatewayRpcMode mode :
         {qvtest::GatewayRpcMode::ePlaceholderFirst, qvtest::GatewayRpcMode::eCloseMidCall}) {
        SCOPED_TRACE(static_cast<int>(mode));
        qvtest::GatewayRpcOptions rpc;
        rpc.mode = mode;
        startPeer(rpc);
        listener = std::make_shared<RecordingListener>();
        ASSERT_TRUE(startSecureComm(20000).succeeded());
        ASSERT_TRUE(listener->waitForFinished());
        EXPECT_EQ(QvError::eNoError, listener->finished().front().code) << listener->finished().front().message;
        std::size_t requests = 0;
        // Requests are summed over all connections, because the close mode splits them over two.
        for (const auto& record : peer->connections()) requests += record.rpcRequests.size();
        EXPECT_EQ(2u, requests) << "the request and its resend";
        peer.reset();
    }
    const std::string regular = installed.finalFile("KVLregular.txt");
    // Two success lines are expected, one per mode, and no other result line.
    EXPECT_EQ(2u, countOf(regular, "Test result: ZUR connection tested successfully\r\n")) << regular;
    EXPECT_EQ(2u, countOf(regular, "Test result:"));
}

TEST_F(WizRpcTaskTest, ARefusedRejoinFailsWithTheNeighboursResultAndNeverAsSuccess)
{
    qvtest::GatewayRpcOptions rpc;
    rpc.mode = qvtest::GatewayRpcMode::eCloseMidCall;
    startPeer(rpc);
    qvtest::GatewayJoin refusal;
    refusal.resultCode = 9001;
    // As in the end-to-end test, joins are refused with 9001 once the first connection has closed
    // mid-call.
    std::thread refuseRejoins([&] {
        if (peer->waitFor([](const auto& records) { return !records.empty() && records[0].closed; }, 20s))
            peer->setJoin(refusal);
    });
    ASSERT_TRUE(startSecureComm(20000).succeeded());
    ASSERT_TRUE(listener->waitForFinished());
    refuseRejoins.join();

    // The listener receives the refusal's 9001 itself, and the failure line carries it with the
    // cancelled-request message.
    EXPECT_EQ(9001, listener->finished().front().code) << listener->finished().front().message;
    const std::string regular = installed.finalFile("KVLregular.txt");
    EXPECT_NE(std::string::npos,
              regular.find("Test result: Failed testing the ZUR connection [code=9001, "
                           "message=\"RPC connect error, request cancelled\"]\r\n"))
        << regular;
    EXPECT_EQ(1u, countOf(regular, "Test result:"));
}

// A spoiled gateway fails the call only at its time-out, whatever went wrong:
// the report names the connection failure the neighbour saw last, so support
// can tell a refused certificate from a gateway that hangs up.
TEST_F(WizRpcTaskTest, AFailedTestNamesTheLastConnectionFailureInTheReport)
{
    // A certificate for the gateway name made apart from the test authority; the first row expects
    // the product to refuse it.
    const qvtest::TestCertificate untrusted =
        qvtest::makeCertificate(qvtest::CertificateRequest()
                                    .commonName(crypto_test::kGatewayName)
                                    .dnsNames({crypto_test::kGatewayName})
                                    .key(qvtest::TestKey::rsa())
                                    .extendedKeyUsage({"serverAuth"}));
    struct Case
    {
        const char* name;
        // A reference: the rows borrow untrusted and the authority's certificate, and both outlive
        // the loop.
        const qvtest::TestCertificate& certificate;
        qvtest::GatewayJoinMode join;
    };
    // The first row fails at the TLS handshake; in the second, the join is answered and the peer
    // then closes.
    const Case cases[] = {
        {"a certificate the product does not trust", untrusted, qvtest::GatewayJoinMode::eAnswer},
        {"a gateway that closes after the join", crypto_test::TestAuthority::get().gateway,
         qvtest::GatewayJoinMode::eCloseAfterAnswer},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        qvtest::GatewayPeerOptions options;
        options.address = kGateway;
        options.tls = qvtest::GatewayTls{row.certificate, {}, true, 3};
        options.join = qvtest::GatewayJoin{};
        options.join->mode = row.join;
        options.lifetime = 60s;
        peer = std::make_unique<qvtest::GatewayPeer>(options);
        listener = std::make_shared<RecordingListener>();
        ASSERT_TRUE(startSecureComm(3000).succeeded());
        ASSERT_TRUE(listener->waitForFinished(1, 30s));
        EXPECT_TRUE(qvFailed(listener->finished().front().code));
        peer.reset();
    }
    // In the order of the cases: the refused handshake left the platform's
    // failure; the hang-ups after a join that worked left none.
    const std::string regular = installed.finalFile("KVLregular.txt");
    // Each failure line ends with "]" and CR LF, and the status line follows it.
    const std::string cause = "]\r\nLast connection status: ";
    std::vector<std::string> lines;
    for (std::size_t at = regular.find(cause); at != std::string::npos; at = regular.find(cause, at + 1)) {
        // at + 3 skips "]\r\n", so each extracted line starts at "Last connection status: " and
        // runs to the next CR LF.
        const std::size_t start = at + 3;
        lines.push_back(regular.substr(start, regular.find("\r\n", start) - start));
    }
    ASSERT_EQ(std::size(cases), lines.size()) << regular;
    // The handshake row reports not connected, with a code other than eNoError or eTimeout.
    EXPECT_EQ(0u, lines[0].rfind("Last connection status: not connected [code=", 0)) << lines[0];
    for (const int32 code : {QvError::eNoError, QvError::eTimeout})
        EXPECT_EQ(std::string::npos, lines[0].find("[code=" + std::to_string(code))) << lines[0];
    // The hang-up row names eNoError as its last status.
    EXPECT_NE(std::string::npos, lines[1].find(" [code=2000, name=\"QvError::eNoError\"]")) << lines[1];
    EXPECT_EQ(std::size(cases), countOf(regular, "Test result: Failed testing the ZUR connection [code="));
}

TEST_F(WizRpcTaskTest, CancellingTheRunEndsAWaitingCallWithTheCancelledResult)
{
    qvtest::GatewayRpcOptions rpc;
    rpc.mode = qvtest::GatewayRpcMode::eNoAnswer;
    startPeer(rpc);
    ASSERT_TRUE(startSecureComm(60000).succeeded());
    // Waits until the peer holds the request, so the reset below cancels a call already in flight.
    ASSERT_TRUE(peer->waitFor([](const auto& records) { return !records.empty() && !records[0].rpcRequests.empty(); },
                              20s));
    // Resetting the instance cancels the run. The call must end with eUserCanceled within 20 s,
    // against a 60000 ms budget.
    ASSERT_TRUE(installed.instance->reset().succeeded());
    ASSERT_TRUE(listener->waitForFinished(1, 20s)) << "well before the budget";
    EXPECT_EQ(QvError::eUserCanceled, listener->finished().front().code);
}

TEST_F(WizRpcTaskTest, DownloadedRangesFeedTheProbeTest)
{
    // Targets answer the probe on the gateway port: two of them listen.
    const uint16_t probePort = qvtest::pickFreePort("127.0.59.21");
    qvtest::GatewayRpcOptions rpc;
    // Three ranges in the "address ; comment" form, after a comment line.
    rpc.wizardIpRanges = "# probe servers\n127.0.59.21 ; first\n127.0.59.22 ; second\n127.0.59.23 ; third\n";
    startPeer(rpc);
    ASSERT_TRUE(startDownload(10000).succeeded());
    ASSERT_TRUE(rangeListener->finished.waitForFinished());
    const auto finished = rangeListener->finished.finished().front();
    EXPECT_EQ(QvError::eNoError, finished.code) << finished.message;

    const auto ranges = rangeListener->takeRanges();
    ASSERT_EQ(3u, ranges.size());
    std::vector<WizProbeTarget> targets;
    // The first three fields of each range become a probe target; the first field carries the
    // address and the second the comment.
    for (const WizAddressRange& range : ranges) targets.push_back({range[0], range[1], range[2]});
    EXPECT_EQ("127.0.59.21", qvtest::utf8(targets[0].address));
    EXPECT_EQ("first", qvtest::utf8(targets[0].comment));
    EXPECT_EQ("127.0.59.23", qvtest::utf8(targets[2].address));

    qvtest::GatewayPeerOptions probed;
    probed.address = "127.0.59.21";
    probed.port = probePort;
    // Peers listen on .21 and .22 only, so the probe of .23 fails.
    qvtest::GatewayPeer first(probed);
    probed.address = "127.0.59.22";
    qvtest::GatewayPeer second(probed);
    auto direct = std::make_shared<sockets::jinet::ConnectionSpec>();
    direct->method = sockets::jinet::ConnectionSpec::kMethodDirect;
    direct->protocol = 1;
    direct->targetPort = probePort;
    std::shared_ptr<WizProbe> probe;
    ASSERT_TRUE(installed.instance->getProbeHost(probe).succeeded());
    // The probe reports to the fixture's listener, not to rangeListener.
    ASSERT_TRUE(probe->startProbeTest(3000, targets, {probePort}, std::make_shared<WizConnectionSpecView>(direct),
                                      listener)
                    .succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    const std::string regular = installed.finalFile("KVLregular.txt");
    // Expects the download heading and its success, then the probe's failure with 2 of 3 targets
    // answering.
    EXPECT_TRUE(containsInOrder(regular, {"[DOWNLOADING IP RANGE ADDRESSES FROM: ZUR, QvRPC]\r\n\r\n",
                                          "Test result: Successfully downloaded IP range addresses from ZUR\r\n\r\n",
                                          "Test result: IP Range Test FAILED (2 of 3 succeeded)"}))
        << regular;
}

TEST_F(WizRpcTaskTest, ARangeTextWithoutAddressesFailsWithNoProbeServersOnOneLine)
{
    qvtest::GatewayRpcOptions rpc;
    // Only a comment and a host name, neither of them an address.
    rpc.wizardIpRanges = "# only comments\nprinter.test ; a host name\n";
    startPeer(rpc);
    ASSERT_TRUE(startDownload(10000).succeeded());
    ASSERT_TRUE(rangeListener->finished.waitForFinished());
    // The download ends with eNotFound and delivers no ranges.
    EXPECT_EQ(QvError::eNotFound, rangeListener->finished.finished().front().code);
    EXPECT_TRUE(rangeListener->takeRanges().empty());

    const std::string regular = installed.finalFile("KVLregular.txt");
    const std::size_t at = regular.find("Test result: Failed to download IP range addresses from ZUR [code=2008, "
                                        "message=\"");
    ASSERT_NE(std::string::npos, at) << regular;
    // The failure line is cut at its first CR LF, and both the reason and a '|' must fall inside
    // it, so the message's line breaks were kept on one line.
    const std::string line = regular.substr(at, regular.find("\r\n", at) - at);
    EXPECT_NE(std::string::npos, line.find("No probe servers found")) << line;
    EXPECT_NE(std::string::npos, line.find('|')) << "the message's line breaks" << line;
    EXPECT_EQ(1u, countOf(regular, "Test result:"));
    // The summary must record the failed download.
    EXPECT_NE(std::string::npos,
              installed.folder.read("KVLsummary.txt").find("Failed to download IP range addresses via QvRPC"));
}

} // namespace wiz_rpc_task_test
} // namespace wizimpltest
