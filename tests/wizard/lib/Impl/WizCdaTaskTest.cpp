/*
 * Runs whole connection-detection tasks through an installed wizard instance against local
 * gateways, proxy peers, a served or silent proxy script and an injected name lookup, then checks
 * the listener's outcome and the report files. The fixture switches off WPAD, proxy scripts and
 * browser search, and each test turns on what it needs. Each test maps the gateway name with
 * useGateway before starting any proxy peer, then calls start, which returns at once, and waits
 * with waitForFinished. Other tests check that credentials come from the installed prompt and that
 * neither passwords nor authorization tokens reach the reports or the log.
 */
#include "wizard/lib/Impl/WizCdaTask.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "runtime/Registry/QvClearEntry.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/IJInetParam.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/DetectionTestSupport.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/wizard/WizInstanceTestSupport.h"
#include "wizard/lib/Impl/IWizCredentialUI.h"
#include "wizard/lib/Impl/WizCdaSettings.h"
#include "wizard/lib/Impl/WizCredentialsAcquirer.h"
#include "wizard/lib/Impl/WizOrlo.h"

namespace wizimpltest {
namespace wiz_cda_task_test {

using sockets::jscheduler::test::InjectedNameLookup;
using sockets::jscheduler::test::ipv4Of;

// The gateways' addresses in this file's block, one per test (ctest runs them side by side).
constexpr const char* kGateway = "127.0.47.40";
constexpr const char* kAuthGateway = "127.0.47.41";
constexpr const char* kUserProxyGateway = "127.0.47.43";
constexpr const char* kPacGateway = "127.0.47.44";
constexpr const char* kNtlmGateway = "127.0.47.46";

// A credentials prompt that answers one user and records how it was asked.
class StubCredentialUI final : public IWizCredentialUI
{
public:
    // Guarded by a lock because the prompt may be called from a library thread while other calls
    // are running. The first, second and third fields receive the domain, user and password, as
    // the acquirer test at the end confirms.
    QvResult promptCredentials(const QvString& scheme, const QvString& promptText,
                               sockets::jinet::JUserCredentials& record) override
    {
        std::lock_guard guard(_lock);
        // The thread name is captured so a test can check which thread asked for credentials.
        prompts.push_back({qvtest::utf8(scheme), qvtest::utf8(promptText), currentThreadName()});
        record.getFirst() = QvString(u"LAB");
        record.getSecond() = QvString(u"wizuser");
        record.getThird() = QvString(u"s3cret-47");
        return QvResult(QvError::eNoError);
    }
    QvResult cancelPrompt() override
    {
        // An atomic counter, so cancels from any thread can be counted without the lock.
        ++cancels;
        return QvResult(QvError::eNoError);
    }

    struct Prompt
    {
        std::string scheme;
        std::string text;
        std::string thread;
    };
    // Read by the tests only after the run has finished.
    std::vector<Prompt> prompts;
    std::atomic<int> cancels{0};

private:
    std::mutex _lock;
};

class WizCdaTaskTest : public ::testing::Test
{
protected:
    // Every logged message as one text.
    std::string loggedText() const
    {
        // Each message is followed by a newline, so a search for a secret covers every record.
        std::string text;
        for (const qvtest::LoggedRecord& record : log.snapshot())
            text += qvtest::utf8(QvString(record.message.c_str())) + "\n";
        return text;
    }

    WizCdaTaskTest()
    {
        // Only the stored list and the direct way: no browser, script or WPAD source.
        settings->setEnableWpad(0);
        settings->setEnablePac(0);
        settings->setEnableBrowserSearch(0);
    }

    // Stores a proxy at the loopback address and the given port under the current user's
    // ConnectionInfo. The value name defaults to "Proxy", and "SOCKS" is used for a SOCKS proxy.
    void storeProxy(uint16_t port, const char16_t* name = u"Proxy")
    {
        QvClearEntry info(QvString(sockets::jinet::JInetInterfaceSettings::kWizardRegistryKey) + u"/ConnectionInfo",
                          QvClearEntry::kCurrentUser);
        info.setString(name, qvtest::qvString("127.0.0.1:" + std::to_string(port)).getText());
    }

    std::unique_ptr<qvtest::SquidPeer> startSquid(qvtest::SquidOptions options = {})
    {
        // The peer resolves the gateway name to the current gateway, so useGateway must be called
        // before this.
        options.hosts = {{"gw.test", gateway}};
        auto squid = std::make_unique<qvtest::SquidPeer>(options);
        squid->start();
        return squid;
    }

    // The gateway "gw.test" of the test at the address.
    void useGateway(const char* address, uint8 lastByte)
    {
        gateway = address;
        lookup.addName("gw.test", {ipv4Of(127, 0, 47, lastByte)}, {});
    }

    // Starts the task on the instance's host with the given budget, the target "ZUR", the current
    // gateway and its name, port 443, the fixture's settings and listener. The result only says
    // whether the task started. The outcome arrives through the listener.
    QvResult start(uint32 budgetMs = 60000)
    {
        std::shared_ptr<WizOrlo> orlo;
        EXPECT_TRUE(installed.instance->getOrloHost(orlo).succeeded());
        return orlo->startCda(budgetMs, QvString(u"ZUR"), qvtest::qvString(gateway), QvString(u"gw.test"), {443},
                              *settings, listener);
    }

    qvtest::LogCapture log;
    sockets::jinet::test::TestRootInMachineStore trust;
    InjectedNameLookup lookup;
    // The default gateway, used by the test that starts no gateway at all.
    std::string gateway = "127.0.47.42";
    InstalledInstance installed;
    // Tests change these switches before calling start. In the parser test the same object is
    // reused across several runs.
    std::shared_ptr<WizCdaSettings> settings = std::make_shared<WizCdaSettings>();
    // Replaced per run in the parser test, so start always reports to the current listener.
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

TEST_F(WizCdaTaskTest, AStoredProxyAndTheDirectWayAreReportedDetectedVerifiedAndHandedOn)
{
    // Skipped where the test cannot bind the privileged ports the gateway uses.
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "ports 443 and 80 need privileges";
    useGateway(kGateway, 40);
    const auto peer = sockets::jinet::test::startGateway(kGateway, 443, true);
    const auto front = sockets::jinet::test::startGateway(kGateway, 80, false, 400);
    const auto squid = startSquid();
    // An HTTP proxy and then a SOCKS proxy are stored in the registry, and both must appear in the
    // proxy report.
    storeProxy(squid->port());
    qvtest::DantePeer dante;
    dante.start();
    storeProxy(dante.port(), u"SOCKS");

    ASSERT_TRUE(start().succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    // The first finished record carries the run's result, and its message is shown if the result
    // is wrong.
    EXPECT_EQ(QvError::eNoError, listener->finished().front().code) << listener->finished().front().message;
    const std::vector<std::shared_ptr<WizConnectionSpecView>> specs = listener->specs();
    ASSERT_FALSE(specs.empty());
    // rfind with position 0 is a prefix test: every spec must arrive on a thread whose name starts
    // with "Notify".
    for (const std::string& thread : listener->specThreads()) EXPECT_EQ(0u, thread.rfind("Notify", 0)) << thread;
    const std::string regular = installed.finalFile("KVLregular.txt");
    // The report's sections must appear in this order, with the gateway as the first detected
    // host.
    EXPECT_TRUE(containsInOrder(
        regular, {"[RUNNING CDA TO: ZUR, ORLO]", "[PROXY DETECTION]", "[PROXY INFO]",
                  "HTTP: 127.0.0.1:" + std::to_string(squid->port()) + "  - Registry",
                  "SOCKS: 127.0.0.1:" + std::to_string(dante.port()) + "  - Registry", "[DETECT CONNECTIONS TO: ZUR, ORLO]",
                  "[DETECTED ", " CONNECTION(S) TO: ZUR, ORLO]", " 1. Host:  127.0.47.40 : 443, ", "    Flags : ",
                  "[TEST CONNECTIONS TO: ZUR, ORLO]", "[TESTED " + std::to_string(specs.size()) + " CONNECTION(S) TO: ZUR, ORLO]"}))
        << regular;
    const std::string summary = installed.folder.read("KVLsummary.txt");
    // The summary also labels each tested connection by the proxy type it went through.
    EXPECT_TRUE(containsInOrder(summary, {"ORLO connections tested: ", "ORLO connections found: ", "ORLO Connections Tested:",
                                          " 1. Host:  127.0.47.40 : 443"}))
        << summary;
    EXPECT_NE(std::string::npos, summary.find("via HTTP proxy")) << summary;
    EXPECT_NE(std::string::npos, summary.find("via SOCKS proxy")) << summary;
}

// With registry search and the direct way off, only the user proxy from the settings is left to be
// found.
TEST_F(WizCdaTaskTest, AUserProxyFromTheSettingsIsFoundByTheUserSourceAndVerified)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    useGateway(kUserProxyGateway, 43);
    const auto peer = sockets::jinet::test::startGateway(kUserProxyGateway, 443, true);
    const auto squid = startSquid();
    // The user proxy is given by name, so the lookup must resolve it to loopback.
    lookup.addName("squid.test", {ipv4Of(127, 0, 0, 1)}, {});
    settings->setEnableRegistrySearch(0);
    settings->setEnableDirectConnect(0);
    sockets::jinet::JProxyDef user;
    user.type = sockets::jinet::eProxyHttp;
    user.host = u"squid.test";
    user.port = squid->port();
    settings->setUserProxy(user);

    ASSERT_TRUE(start().succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    EXPECT_EQ(QvError::eNoError, listener->finished().front().code) << listener->finished().front().message;
    ASSERT_FALSE(listener->specs().empty());
    sockets::jinet::JProxyDef proxy;
    listener->specs().front()->getProxy(proxy);
    EXPECT_EQ(sockets::jinet::eProxyHttp, proxy.type);
    const std::string regular = installed.finalFile("KVLregular.txt");
    // The report gives the proxy by name, with "User" as its source.
    EXPECT_TRUE(containsInOrder(regular, {"[PROXY INFO]", "HTTP: squid.test", ":" + std::to_string(squid->port()) + "  - User"}))
        << regular;
}

TEST_F(WizCdaTaskTest, AServedPacScriptIsReportedWithItsParseAndExecutionResults)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    useGateway(kPacGateway, 44);
    const auto peer = sockets::jinet::test::startGateway(kPacGateway, 443, true);
    const auto squid = startSquid();
    // The script sends every request to the HTTP proxy peer on loopback.
    const std::string script = "function FindProxyForURL(url, host) {\r\n  return \"PROXY 127.0.0.1:" +
                               std::to_string(squid->port()) + "\";\r\n}\r\n";
    // A complete HTTP reply whose Content-Length matches the script, with the connection closed
    // after the body.
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: " +
                              std::to_string(script.size()) + "\r\nConnection: close\r\n\r\n" + script;
    // The same reply is scripted four times, so repeated fetches of the script all succeed.
    qvtest::ScriptedHttpServer pacServer({{reply}, {reply}, {reply}, {reply}}, "127.0.47.45");
    const std::string url = "http://127.0.47.45:" + std::to_string(pacServer.port()) + "/proxy.pac";
    qvtest::TemporaryFolder home;
    // HOME is pointed at an empty temporary folder and XDG_CONFIG_HOME is unset for the length of
    // the test.
    qvtest::ScopedEnvironmentVariable homeVariable("HOME", home.path().string());
    qvtest::ScopedEnvironmentVariable configVariable("XDG_CONFIG_HOME", std::nullopt);
    QvClearEntry internet(QvString(u"Software/Microsoft/Windows/CurrentVersion/Internet Settings"),
                          QvClearEntry::kCurrentUser);
    // The script's address is published through the AutoConfigURL value under the current user's
    // internet settings.
    internet.setString(u"AutoConfigURL", qvtest::qvString(url).getText());
    settings->setEnablePac(1);
    settings->setEnableRegistrySearch(0);
    settings->setEnableDirectConnect(0);

    ASSERT_TRUE(start().succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    const std::string regular = installed.finalFile("KVLregular.txt");
    EXPECT_TRUE(containsInOrder(regular, {"[PROXY DETECTION]", "PAC file: " + url, "PAC file parsing for PROXY:",
                                          "PAC file parsing for SOCKS:", "PAC file execution:", "[PROXY INFO]"}))
        << regular;
    // The result is checked after the report, so a failure shows the report as well.
    EXPECT_EQ(QvError::eNoError, listener->finished().front().code) << listener->finished().front().message << regular;
    EXPECT_NE(std::string::npos, installed.folder.read("KVLsummary.txt").find("Note: PAC files were found."));
}

// Takes connections into its backlog and never answers: a proxy-script download
// from it lasts until the run's budget ends.
class SilentHttpServer
{
public:
    SilentHttpServer()
    {
        // The socket is set up in steps. The address stays zeroed apart from family and loopback,
        // so port 0 lets the system choose a free port.
        _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failed step throws. getsockname then reads back the port the system chose.
        if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_socket, 16) != 0 || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("silent server: cannot listen");
        _port = ntohs(address.sin_port);
    }
    // Copies are deleted, so the socket is closed exactly once.
    ~SilentHttpServer() { ::close(_socket); }
    SilentHttpServer(const SilentHttpServer&) = delete;
    SilentHttpServer& operator=(const SilentHttpServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/proxy.pac"; }

private:
    int _socket = -1;
    uint16_t _port = 0;
};

TEST_F(WizCdaTaskTest, ARunThatVerifiesNothingFailsAndTheParserSwitchesReachTheSession)
{
    // A proxy script that never arrives keeps each run, and with it its session,
    // alive until its budget ends, so the session's parameters can be read.
    SilentHttpServer silentPacServer;
    qvtest::TemporaryFolder home;
    qvtest::ScopedEnvironmentVariable homeVariable("HOME", home.path().string());
    qvtest::ScopedEnvironmentVariable configVariable("XDG_CONFIG_HOME", std::nullopt);
    QvClearEntry internet(QvString(u"Software/Microsoft/Windows/CurrentVersion/Internet Settings"),
                          QvClearEntry::kCurrentUser);
    internet.setString(u"AutoConfigURL", qvtest::qvString(silentPacServer.url()).getText());
    settings->setEnablePac(1);
    // Each case gives the two parser switches and the values expected for kDisablePacWinHttp and
    // kDisablePacParsing. Turning the internal parser off sets the second to 1, and turning the
    // external parser off sets the first to 1.
    struct SwitchCase
    {
        uint8 internalParser;
        uint8 externalParser;
        int32 parameter3;
        int32 parameter4;
    };
    // No gateway is started at this address, so no connection can be verified.
    useGateway("127.0.47.42", 42);
    for (const SwitchCase& test : {SwitchCase{1, 1, 0, 0}, SwitchCase{0, 1, 0, 1}, SwitchCase{1, 0, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "internal " << int(test.internalParser) << " external "
                                          << int(test.externalParser));
        settings->setEnableInternalPacParser(test.internalParser);
        settings->setEnableExternalPacParser(test.externalParser);
        // Set again for each run, since the settings object is shared across the three runs.
        settings->setEnableDirectConnect(0);
        settings->setEnableRegistrySearch(0);
        const auto runListener = std::make_shared<RecordingListener>();
        // Each run gets its own listener, so waitForFinished and finished() see only this run.
        listener = runListener;
        int32 before = 0;
        // Creating and destroying one instance reveals the current id. The task's session then
        // takes the id before − 1.
        ASSERT_TRUE(qvSucceeded(sockets::jinet::JInetInterface::createInstance(before)));
        sockets::jinet::JInetInterface::destroyInstance(before);
        // A budget of 2000 ms keeps the session alive while the silent script download waits, long
        // enough to read its parameters.
        ASSERT_TRUE(start(2000).succeeded());
        // The test's session took the next id.
        const auto parameters = sockets::jinet::JInetInterface::getParameters(before - 1);
        ASSERT_TRUE(parameters);
        EXPECT_EQ(test.parameter3, parameters->getParameter(sockets::jinet::IJInetParam::kDisablePacWinHttp));
        EXPECT_EQ(test.parameter4, parameters->getParameter(sockets::jinet::IJInetParam::kDisablePacParsing));
        // Waits only after the parameters are read, because the session ends with the run.
        ASSERT_TRUE(runListener->waitForFinished());
        const RecordingListener::Finished end = runListener->finished().front();
        // Without any verified connection the run ends with eNotFound and says it finished without
        // a spec.
        EXPECT_EQ(QvError::eNotFound, end.code);
        EXPECT_NE(std::string::npos, end.message.find("CDA finished without spec")) << end.message;
    }
    // Read after all three runs. It still reports zero tested and has no "found" line.
    const std::string summary = installed.finalFile("KVLsummary.txt");
    EXPECT_NE(std::string::npos, summary.find("ORLO connections tested: 0")) << summary;
    EXPECT_EQ(std::string::npos, summary.find("ORLO connections found")) << summary;
    EXPECT_NE(std::string::npos, installed.folder.read("KVLregular.txt").find("No proxy discovered"));
}

TEST_F(WizCdaTaskTest, ProxyCredentialsComeFromThePromptAndNeverReachTheReport)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    useGateway(kAuthGateway, 41);
    const auto peer = sockets::jinet::test::startGateway(kAuthGateway, 443, true);
    qvtest::SquidOptions options;
    // The proxy accepts only Basic authentication for the same user and password that the stub
    // prompt answers.
    options.authSchemes = {qvtest::SquidAuthScheme::eBasic};
    options.users = {{"wizuser", "s3cret-47"}};
    const auto squid = startSquid(options);
    storeProxy(squid->port());
    settings->setEnableDirectConnect(0);
    const auto prompt = std::make_shared<StubCredentialUI>();
    // Without this prompt the library is told that no credential UI is installed, as the last test
    // shows.
    installed.instance->setCredentialUI(prompt);

    ASSERT_TRUE(start().succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    EXPECT_EQ(QvError::eNoError, listener->finished().front().code) << listener->finished().front().message;
    ASSERT_FALSE(prompt->prompts.empty());
    EXPECT_EQ("Basic", prompt->prompts.front().scheme);
    EXPECT_FALSE(prompt->prompts.front().text.empty());
    // The prompt must run on a thread whose name does not start with "Wizard".
    EXPECT_NE(0u, prompt->prompts.front().thread.rfind("Wizard", 0)) << "a library thread, not the scheduler's";
    std::string all = installed.finalFile("KVLregular.txt");
    // Every report file and every log message are collected, so the secret checks below cover all
    // outputs.
    all += installed.folder.read("KVLsummary.txt") + installed.folder.read("KVLnetTest.txt") +
           installed.folder.read("KVLbackup.txt") + loggedText();
    // The authorization header is logged with its value replaced.
    EXPECT_NE(std::string::npos, all.find("Proxy-Authorization: Basic <credentials removed>")) << all;
    EXPECT_EQ(std::string::npos, all.find("s3cret-47"));
    EXPECT_EQ(std::string::npos, all.find("d2h3pNNckbgpK9YiJEJcMFn=")) << "Base64 of user:password";
}

TEST_F(WizCdaTaskTest, NtlmTokensOfAProxyExchangeNeverReachTheReport)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    useGateway(kNtlmGateway, 46);
    const auto peer = sockets::jinet::test::startGateway(kNtlmGateway, 443, true);
    qvtest::SquidOptions options;
    options.authSchemes = {qvtest::SquidAuthScheme::eNtlm};
    const auto squid = startSquid(options);
    storeProxy(squid->port());
    settings->setEnableDirectConnect(0);
    installed.instance->setCredentialUI(std::make_shared<StubCredentialUI>());

    ASSERT_TRUE(start().succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    std::string all = installed.finalFile("KVLregular.txt");
    all += installed.folder.read("KVLsummary.txt") + installed.folder.read("KVLbackup.txt") + loggedText();
    EXPECT_NE(std::string::npos, all.find("Proxy-Authenticate: NTLM")) << all;
    // Both headers appear, but the answer carries a placeholder in place of its token.
    EXPECT_NE(std::string::npos, all.find("Proxy-Authorization: NTLM <credentials removed>")) << all;
    EXPECT_EQ(std::string::npos, all.find("TlRMTVNT")) << "no NTLM message in Base64";
    EXPECT_EQ(std::string::npos, all.find("s3cret-47"));
}

TEST(WizCredentialsAcquirerTest, WithoutAPromptTheLibraryIsToldItIsNotInstalled)
{
    WizCredentialsAcquirer acquirer;
    QvResult result;
    QvString user;
    QvString password;
    QvString domain;
    // Starts at 9 so the test can see that a successful call sets it to 0.
    uint8 flag = 9;
    acquirer.acquireCredentials(result, u"Basic", u"Proxy squid", user, password, domain, flag);
    EXPECT_EQ(QvError::eNotInitialized, result.getCode());
    EXPECT_NE(std::string::npos, qvtest::utf8(QvString(result.getMessage())).find("Wizard credential UI not installed"));

    const auto prompt = std::make_shared<StubCredentialUI>();
    acquirer.setCredentialUI(prompt);
    acquirer.acquireCredentials(result, u"NTLM", u"Proxy squid", user, password, domain, flag);
    EXPECT_EQ(QvError::eNoError, result.getCode());
    EXPECT_EQ("wizuser", qvtest::utf8(user));
    EXPECT_EQ("s3cret-47", qvtest::utf8(password));
    EXPECT_EQ("LAB", qvtest::utf8(domain));
    EXPECT_EQ(0, flag);
    // Cancelling is forwarded to the installed prompt exactly once.
    acquirer.cancelAcquisition();
    EXPECT_EQ(1, prompt->cancels.load());
}

} // namespace wiz_cda_task_test
} // namespace wizimpltest
