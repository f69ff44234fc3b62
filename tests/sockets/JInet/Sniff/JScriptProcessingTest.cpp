/*
 * Runs script-URL discovery end to end. A test sniffer reports fixed URLs, and the discovery
 * coordinator passes them to a JScriptCollector. The collector downloads each script from a
 * ScriptedHttpServer and hands it to the configuration's processors: a text scan and an
 * evaluation. The proxies they find end up in a RecordingResolver. Name lookups, the local host
 * address and the script limits are replaced for the fixture's life, so the PAC script's checks
 * get fixed answers. Each test runs discover once per run and compares reported() lines, log
 * counts and server request counts. The collector keeps state across runs, so a later run for the
 * same URL can be answered without a download.
 */
#include "sockets/JInet/Sniff/JScriptCollector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/HostAddresses.h"
#include "platform/winhttp/ProxyScriptFetcher.h"
#include "platform/winhttp/WinHttpProxyForUrl.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/IProxySnifferCreator.h"
#include "sockets/JInet/Sniff/JProxyDiscoveryCoordinator.h"
#include "sockets/JInet/Sniff/JScriptProxySniffer.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::sniff_test {
namespace script_processing_test {

using jscheduler::test::ipv4Of;
using qvtest::ScriptedHttpServer;

constexpr const char* kTargetUrl = "https://www.product.test/meet";
// Every reported URL carries this score. The proxy scores in reported() are this value plus the
// processor's delta, e.g. 100 - 25 = 75 for a SOCKS entry found by the text scan.
constexpr uint32 kUrlScore = 100;

// Answers the target's host from the injected lookup and the injected address.
constexpr const char* kPacScript =
    "function FindProxyForURL(url, host) {\n"
    "  if (isInNet(dnsResolve(host), '127.0.0.0', '255.0.0.0') && myIpAddress() == '192.0.2.7')\n"
    "    return \"PROXY a.test:8080; SOCKS b.test:1080\";\n"
    "  return 'DIRECT';\n"
    "}\n";

// One URL a sniffer run reports, with the history bits it is tagged with. With the default
// kIEScript, the tests see 16 as the history value in reported().
struct UrlReport
{
    std::string url;
    int32 bits = JDetectorsHistory::kIEScript;
};

// A script sniffer that reports fixed URLs with score 100.
class UrlSniffer final : public JScriptProxySniffer
{
public:
    explicit UrlSniffer(std::vector<UrlReport> urls) : _urls(std::move(urls)) {}

protected:
    // Reports every configured URL in list order. A URL listed twice is reported twice in the same
    // run, which the merge test relies on.
    void handleSniff() override
    {
        for (const UrlReport& report : _urls)
            addScriptUrl(QvString(report.url.c_str()), FidelityScore(kUrlScore), report.bits);
    }

private:
    std::vector<UrlReport> _urls;
};

class UrlSnifferCreator final : public IProxySnifferCreator
{
public:
    explicit UrlSnifferCreator(std::vector<UrlReport> urls) : _urls(std::move(urls)) {}
    const QvChar* getName() const override { return u"URLs"; }
    // Builds the sniffer through createSniffer and wires only the script listener. The direct
    // listener is unused because handleSniff only ever reports script URLs.
    int32 createTask(const std::shared_ptr<IDirectSnifferListener>&,
                     const std::shared_ptr<IScriptSnifferListener>& scriptListener,
                     std::shared_ptr<jscheduler::JParallelTaskBase>& task) override
    {
        std::shared_ptr<JProxySnifferBase> sniffer;
        createSniffer(sniffer);
        sniffer->setScriptListener(scriptListener);
        task = sniffer;
        return QvError::eNoError;
    }
    int32 createSniffer(std::shared_ptr<JProxySnifferBase>& sniffer) override
    {
        sniffer = std::make_shared<UrlSniffer>(_urls);
        return QvError::eNoError;
    }

private:
    std::vector<UrlReport> _urls;
};

class HostAddressSeam : public qvtest::ScopedSeam<platform::net::HostAddressSource>
{
public:
    HostAddressSeam()
        : ScopedSeam(&platform::net::setHostAddressSourceForTesting,
                     [](std::vector<platform::net::SocketAddress>& addresses) {
                         addresses = {platform::net::SocketAddress::fromIpv4(ipv4Of(192, 0, 2, 7), 0)};
                         return 0u;
                     })
    {
    }
};

// One owner's discovery: a script collector over the configuration's processors,
// fed by a sniffer that reports the URLs of one run.
class JScriptProcessingTest : public ::testing::Test
{
protected:
    // Wires the collector to the configuration's processor creators, the coordinator's director,
    // the recording resolver and the target URL before any run starts. Members are fully
    // constructed by the time this body runs, so taking the coordinator's director here is valid.
    JScriptProcessingTest()
    {
        lookup.addName("scripts.test", {ipv4Of(127, 0, 0, 3)}, {});
        lookup.addName("gw.test", {ipv4Of(127, 0, 0, 4)}, {});
        lookup.addName("other.test", {ipv4Of(127, 0, 0, 4)}, {});
        lookup.addName("www.product.test", {ipv4Of(127, 0, 0, 9)}, {});
        collector->setCreators(config->getScriptProcessorCreators());
        collector->setDirector(&coordinator.getDirector());
        collector->setResolver(resolver);
        collector->setTargetUrl(QvString(kTargetUrl));
        coordinator.setScriptCollector(collector);
        coordinator.setListener(&finished);
    }
    // Cancels any run still under way before members are destroyed, then unsets the proxy script
    // fetcher and puts back the limits saved in previousLimits.
    ~JScriptProcessingTest() override
    {
        coordinator.cancel();
        platform::winhttp::setProxyScriptFetcher(nullptr);
        platform::winhttp::setProxyScriptLimitsForTesting(previousLimits);
    }

    static std::string urlOf(const std::string& host, std::uint16_t port, const std::string& path = "/proxy.pac",
                             const std::string& scheme = "http")
    {
        return scheme + "://" + host + ":" + std::to_string(port) + path;
    }

    // One discovery run that reports the URLs; true when it ended in time.
    bool discover(const std::string& url) { return discover(std::vector<UrlReport>{{url}}); }
    // The creator list is replaced on each call, so a run reports only the URLs given. The
    // finished count is read first, so an earlier run's finish cannot satisfy the wait.
    bool discover(const std::vector<UrlReport>& urls)
    {
        const int before = finished.finished;
        coordinator.setSnifferCreators(std::make_shared<const JProxyDiscoveryCoordinator::SnifferCreatorList>(
            JProxyDiscoveryCoordinator::SnifferCreatorList{std::make_shared<UrlSnifferCreator>(urls)}));
        coordinator.start(scheduler, 20000);
        return runUntil(scheduler, [&] { return finished.finished > before; });
    }

    // "type host:port score bits" of each proxy handed to the proxy resolver.
    std::vector<std::string> reported() const
    {
        std::vector<std::string> lines;
        // Lists reports in the order the resolver received them. The last field is
        // history.getFirst(), e.g. 16 for a kIEScript report or 80 once kWpad is merged in.
        for (const ProxyReport& report : resolver->reports)
            lines.push_back(std::string(report.endpoint.type == eProxySocks ? "socks " : "http ") +
                            qvtest::utf8(report.endpoint.toString()) + " " + std::to_string(report.score.getScore()) +
                            " " + std::to_string(report.history.getFirst()));
        return lines;
    }

    jscheduler::test::InjectedNameLookup lookup;
    HostAddressSeam hostAddresses;
    qvtest::LogCapture log;
    // Installed during member construction, before the coordinator exists, with 4 MiB and 300 ms.
    // The limits in force before are kept here so the destructor can restore them.
    const platform::winhttp::ProxyScriptLimits previousLimits =
        platform::winhttp::setProxyScriptLimitsForTesting({4u * 1024u * 1024u, std::chrono::milliseconds(300)});
    std::shared_ptr<JInetConfig> config = std::make_shared<JInetConfig>();
    jscheduler::JScheduler scheduler;
    std::shared_ptr<RecordingResolver> resolver = std::make_shared<RecordingResolver>();
    std::shared_ptr<JScriptCollector> collector = std::make_shared<JScriptCollector>();
    // Declared before the coordinator, so it outlives the raw pointer handed to setListener.
    FinishCounter finished;
    // Declared last so it is destroyed first, while the scheduler, collector, resolver and counter
    // it was given are still alive.
    JProxyDiscoveryCoordinator coordinator;
};

TEST_F(JScriptProcessingTest, TheTextScanAndTheEvaluationMergeToTheLargerDelta)
{
    // A single scripted reply. The two requests counted below show that both processors received
    // the script.
    ScriptedHttpServer server({ScriptedHttpServer::withLength(200, "OK", kPacScript)}, "127.0.0.3");
    ASSERT_TRUE(discover(urlOf("scripts.test", server.port())));
    // a: the scan's -20 and the evaluation's 0; b only from the scan (-25).
    EXPECT_EQ(reported(), (std::vector<std::string>{"http a.test:8080 100 16", "socks b.test:1080 75 16"}));
    // The scan logs each type separately, while the evaluation's log names only a.test, matching
    // the reports where b comes only from the scan.
    EXPECT_EQ(log.count(0, u"JScriptParser: PAC PROXY(proxy): a.test:8080"), 1u);
    EXPECT_EQ(log.count(0, u"JScriptParser: PAC PROXY(socks): b.test:1080"), 1u);
    EXPECT_EQ(log.count(0, u"JScriptProcessorWinHttp: PAC PROXY(http): a.test:8080"), 1u);
    EXPECT_EQ(server.requests().size(), 2u);

    // Reported again once done: answered from the stored proxies, no download.
    resolver->reports.clear();
    // Same URL as the first run, so the request count stays at 2.
    ASSERT_TRUE(discover(urlOf("scripts.test", server.port())));
    EXPECT_EQ(reported(), (std::vector<std::string>{"http a.test:8080 100 16", "socks b.test:1080 75 16"}));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(JScriptProcessingTest, AUrlReportedAgainWhileRunningIsDownloadedOnceWithTheReportsMerged)
{
    ScriptedHttpServer server({ScriptedHttpServer::withLength(200, "OK", kPacScript)}, "127.0.0.3");
    const std::string url = urlOf("scripts.test", server.port());
    // The same URL arrives twice in one run with different bits. It is processed once, the history
    // merges from 16 to 80, and the first proxy counts 2 hits.
    ASSERT_TRUE(discover({{url, JDetectorsHistory::kIEScript}, {url, JDetectorsHistory::kWpad}}));
    EXPECT_EQ(reported(), (std::vector<std::string>{"http a.test:8080 100 80", "socks b.test:1080 75 80"}));
    ASSERT_EQ(resolver->reports.size(), 2u);
    EXPECT_EQ(resolver->reports[0].score.getHits(), 2u);
    // One download by the text scan, one by the evaluation.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(JScriptProcessingTest, TheSwitchesTurnEachProcessorOff)
{
    ScriptedHttpServer server({ScriptedHttpServer::withLength(200, "OK", kPacScript)}, "127.0.0.3");
    // With the evaluation off, only the scan runs: a.test gets 100 - 20 = 80, and the script is
    // downloaded once.
    config->setParameter(IJInetParam::kDisablePacWinHttp, 1);
    ASSERT_TRUE(discover(urlOf("scripts.test", server.port(), "/one.pac")));
    EXPECT_EQ(reported(), (std::vector<std::string>{"http a.test:8080 80 16", "socks b.test:1080 75 16"}));
    EXPECT_EQ(log.count(0, u"JScriptProcessorWinHttp: enter"), 0u);
    EXPECT_EQ(server.requests().size(), 1u);

    resolver->reports.clear();
    config->setParameter(IJInetParam::kDisablePacWinHttp, 0);
    // A new path (/two.pac), so the first run's stored proxies cannot answer it. The evaluation
    // alone reports a.test at 100 + 0.
    config->setParameter(IJInetParam::kDisablePacParsing, 1);
    ASSERT_TRUE(discover(urlOf("scripts.test", server.port(), "/two.pac")));
    EXPECT_EQ(reported(), (std::vector<std::string>{"http a.test:8080 100 16"}));

    // An INS file is still read with the PAC scan off.
    resolver->reports.clear();
    // Both PAC processors are off now.
    config->setParameter(IJInetParam::kDisablePacWinHttp, 1);
    server.setReplies({ScriptedHttpServer::withLength(200, "OK", "[Proxy]\r\nHTTP_Proxy_Server=ins.test:3128\r\n")});
    ASSERT_TRUE(discover(urlOf("scripts.test", server.port(), "/three.ins")));
    EXPECT_EQ(reported(), (std::vector<std::string>{"http ins.test:3128 100 16"}));
}

TEST_F(JScriptProcessingTest, InsFilesKeepTheHostCaseAndFollowAtMostFourRedirects)
{
    // With the evaluation off, each file in the chain is downloaded only by the scan, so the
    // request count equals the number of files read.
    config->setParameter(IJInetParam::kDisablePacWinHttp, 1);
    ScriptedHttpServer server({}, "127.0.0.3");
    std::vector<qvtest::ScriptedHttpReply> chain;
    // File n names Hostn.Test and points AutoConfigJSURL at file n + 1. All six files also name
    // the same SOCKS proxy.
    for (int file = 1; file <= 6; ++file)
        chain.push_back(ScriptedHttpServer::withLength(
            200, "OK",
            "[URL]\r\nAutoConfigJSURL=" + urlOf("scripts.test", server.port(), "/" + std::to_string(file + 1) + ".ins") +
                "\r\n[Proxy]\r\nHTTP_Proxy_Server=Host" + std::to_string(file) + ".Test:80\r\n"
                "Socks_Proxy_Server=socks.test:1080\r\n"));
    server.setReplies(chain);
    ASSERT_TRUE(discover(urlOf("scripts.test", server.port(), "/1.ins")));
    EXPECT_EQ(reported(), (std::vector<std::string>{"http Host1.Test:80 100 16", "http Host2.Test:80 100 16",
                                                    "http Host3.Test:80 100 16", "http Host4.Test:80 100 16",
                                                    "http Host5.Test:80 100 16", "socks socks.test:1080 95 16"}));
    // The first file plus four redirects gives 5 requests and Host1 to Host5; file 6 is never
    // fetched. socks.test is found in five files but reported once, at 100 - 5 = 95.
    EXPECT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(log.count(2, u"JScriptParser: INS redirect limit reached"), 1u);
}

TEST_F(JScriptProcessingTest, HostileScriptsFailTheirEvaluationAndTheDiscoveryGoesOn)
{
    // Each script carries a PROXY word in text the scan can find, while its FindProxyForURL cannot
    // return normally.
    const std::vector<std::pair<const char*, std::string>> scripts = {
        {"endless loop", "function FindProxyForURL(url, host) { while (true) {} } // PROXY loop.test:1"},
        {"endless allocation",
         "function FindProxyForURL(url, host) { var a = []; while (true) a.push('xxxxxxxxxxxxxxxx' + a.length); }"
         " // PROXY alloc.test:2"},
        {"outside the PAC functions",
         "function FindProxyForURL(url, host) { return require('fs') + Duktape.version; } // PROXY call.test:3"},
    };
    ScriptedHttpServer server({}, "127.0.0.3");
    int run = 0;
    for (const auto& [name, script] : scripts) {
        resolver->reports.clear();
        log.clear();
        server.setReplies({ScriptedHttpServer::withLength(200, "OK", script)});
        // A distinct path per run keeps earlier runs' stored proxies from answering it.
        ASSERT_TRUE(discover(urlOf("scripts.test", server.port(), "/" + std::to_string(++run) + ".pac"))) << name;
        EXPECT_EQ(log.countStartingWith(0, u"JScriptProcessorWinHttp: failed"), 1u) << name;
        // The text scan still reports what it found.
        EXPECT_EQ(resolver->reports.size(), 1u) << name;
    }
}

TEST_F(JScriptProcessingTest, ARunStoppedDuringARunawayEvaluationEndsWithinTheTimeLimit)
{
    // A built-in that runs for seconds without reaching the engine's time check.
    config->setParameter(IJInetParam::kDisablePacParsing, 1);
    ScriptedHttpServer server({ScriptedHttpServer::withLength(
                                  200, "OK",
                                  "function FindProxyForURL(url, host) { var a = []; a.length = 20000000; "
                                  "return a.join('') + 'PROXY late.test:1'; }")},
                              "127.0.0.3");
    // A scheduler of the test's own, so destroying it can be timed apart from the fixture's
    // scheduler.
    auto runScheduler = std::make_unique<jscheduler::JScheduler>();
    coordinator.setSnifferCreators(std::make_shared<const JProxyDiscoveryCoordinator::SnifferCreatorList>(
        JProxyDiscoveryCoordinator::SnifferCreatorList{
            std::make_shared<UrlSnifferCreator>(std::vector<UrlReport>{{urlOf("scripts.test", server.port())}})}));
    coordinator.start(*runScheduler, 20000);
    // The request proves the download started; the sleep lets the evaluation begin before the
    // stop.
    ASSERT_TRUE(runUntil(*runScheduler, [&] { return server.requests().size() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the evaluation is under way

    const auto stopped = std::chrono::steady_clock::now();
    coordinator.cancel();
    runScheduler.reset();  // joins the pool thread that evaluates
    // Cancel plus pool join must finish within two seconds of the stop, although the built-in runs
    // for seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_TRUE(resolver->reports.empty());
}

TEST_F(JScriptProcessingTest, ChallengedDownloadsSendNoCredentialsAndAreTriedAgainNextRun)
{
    const std::string challenges = "WWW-Authenticate: NTLM\r\nWWW-Authenticate: Negotiate\r\n"
                                   "WWW-Authenticate: Basic realm=\"scripts\"\r\n";
    const std::string proxyChallenges = "Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate\r\n"
                                        "Proxy-Authenticate: Basic realm=\"proxy\"\r\n";
    // One refusal per download: the 401 goes to one processor's request and the 407 to the
    // other's. This matches the one failure logged by each processor.
    ScriptedHttpServer server({ScriptedHttpServer::withLength(401, "Unauthorized", "no", challenges),
                               ScriptedHttpServer::withLength(407, "Proxy Authentication Required", "no",
                                                              proxyChallenges)},
                              "127.0.0.3");
    const std::string url = urlOf("scripts.test", server.port());
    ASSERT_TRUE(discover(url));
    EXPECT_TRUE(resolver->reports.empty());
    EXPECT_EQ(log.countStartingWith(0, u"JScriptParser: download failed"), 1u);
    EXPECT_EQ(log.countStartingWith(0, u"JScriptProcessorWinHttp: failed"), 1u);
    // Neither challenge leads to a retry with credentials on any recorded request.
    for (const qvtest::RecordedHttpRequest& request : server.requests()) {
        EXPECT_EQ(request.header("Authorization"), "");
        EXPECT_EQ(request.header("Proxy-Authorization"), "");
    }

    // The failed URL is processed again when the next run reports it.
    server.setReplies({ScriptedHttpServer::withLength(200, "OK", kPacScript)});
    // Unlike a successful URL, the failed one was not stored, so this run downloads and processes
    // it.
    ASSERT_TRUE(discover(url));
    EXPECT_EQ(reported(), (std::vector<std::string>{"http a.test:8080 100 16", "socks b.test:1080 75 16"}));
}

TEST_F(JScriptProcessingTest, ProcessingCutShortIsDoneAgainOnTheNextRun)
{
    config->setParameter(IJInetParam::kDisablePacWinHttp, 1);
    ScriptedHttpServer server({ScriptedHttpServer::withLength(200, "OK", kPacScript)}, "127.0.0.3");
    const std::string url = urlOf("scripts.test", server.port());
    // Lookups are held pending, so the run can be cancelled while the collector waits to resolve
    // scripts.test, before any download.
    lookup.holdLookups();
    coordinator.setSnifferCreators(std::make_shared<const JProxyDiscoveryCoordinator::SnifferCreatorList>(
        JProxyDiscoveryCoordinator::SnifferCreatorList{std::make_shared<UrlSnifferCreator>(
            std::vector<UrlReport>{{url}})}));
    coordinator.start(scheduler, 20000);
    ASSERT_TRUE(runUntil(scheduler, [&] { return lookup.started() >= 1; }));
    coordinator.cancel();
    lookup.releaseAll();
    EXPECT_TRUE(resolver->reports.empty());
    EXPECT_TRUE(server.requests().empty());

    ASSERT_TRUE(discover(url));
    // The evaluation is still off, so a.test is reported at 80 by the scan alone.
    EXPECT_EQ(reported(), (std::vector<std::string>{"http a.test:8080 80 16", "socks b.test:1080 75 16"}));
}

TEST_F(JScriptProcessingTest, HttpsScriptsAreFetchedOverTlsWithTheCertificateChecked)
{
    // Points the machine and user certificate store variables at empty temporary folders for the
    // test's scope.
    qvtest::TemporaryFolder machineStore;
    qvtest::ScopedEnvironmentVariable machineVariable{"QV_CERT_STORE_MACHINE", machineStore.path().string()};
    qvtest::TemporaryFolder userStore;
    qvtest::ScopedEnvironmentVariable userVariable{"QV_CERT_STORE_USER", userStore.path().string()};
    // The client side trusts the test PKI, so the gateway's certificate validates for the host it
    // names.
    config->setSslConnectorFactory(
        std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
    config->setParameter(IJInetParam::kDisablePacWinHttp, 1);
    ScriptedHttpServer server({ScriptedHttpServer::withLength(200, "OK", kPacScript)}, "127.0.0.4",
                              qvtest::GatewayTlsPki::get().trustedGateway());
    ASSERT_TRUE(discover(urlOf("gw.test", server.port(), "/proxy.pac", "https")));
    // Two proxies from the scan alone, since the evaluation is off.
    EXPECT_EQ(resolver->reports.size(), 2u);

    // The certificate does not name this host: nothing is read.
    resolver->reports.clear();
    // other.test reaches the same server, but the certificate check fails. The request count
    // staying at 1 shows no HTTP request was sent on this connection.
    ASSERT_TRUE(discover(urlOf("other.test", server.port(), "/proxy.pac", "https")));
    EXPECT_TRUE(resolver->reports.empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace script_processing_test
} // namespace sockets::jinet::sniff_test
