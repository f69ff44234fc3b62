/*
 * Tests that an HTTPS proxy-script URL handed to WinHttpGetProxyForUrl is downloaded through the
 * download that JProxyScriptDownload::install registers on a JInetConfig, and that the fetched
 * script is then evaluated. The fixture resolves test names to local addresses, installs the
 * download and loads winhttp.dll through the platform loader. proxiesFor opens a session, asks for
 * the proxy of one fixed product URL and closes the session. Each test starts a ScriptedHttpServer
 * with scripted replies and checks both the answer string and the requests the server recorded.
 */
#include "sockets/JInet/Http/JProxyScriptDownload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/loader/SystemLibraries.h"
#include "platform/loader/WinHttpStandIn.h"
#include "platform/winhttp/ProxyScriptFetcher.h"
#include "platform/winhttp/WinHttpErrors.h"
#include "platform/winhttp/WinHttpProxyForUrl.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using platform::winhttp::WinHttpAutoProxyOptions;
using platform::winhttp::WinHttpHandle;
using platform::winhttp::WinHttpProxyInfo;

constexpr const char* kProxyScript = "function FindProxyForURL(url, host) {\n"
                                     "  if (shExpMatch(host, '*.product.test')) return 'PROXY a.test:8080; SOCKS b.test:1080';\n"
                                     "  return 'DIRECT';\n"
                                     "}\n";

std::string utf8Of(const std::u16string& text)
{
    // Narrows each UTF-16 code unit to one char, so only ASCII text, such as the proxy lists here,
    // comes through unchanged.
    return std::string(text.begin(), text.end());
}

// Evaluates scripts through the stand-in library table with the library's download installed.
class JProxyScriptDownloadTest : public ::testing::Test
{
protected:
    JProxyScriptDownloadTest()
    {
        lookup.addName("scripts.test", {jscheduler::test::ipv4Of(127, 0, 0, 3)}, {});
        lookup.addName("gw.test", {jscheduler::test::ipv4Of(127, 0, 0, 4)}, {});
        lookup.addName("other.test", {jscheduler::test::ipv4Of(127, 0, 0, 4)}, {});
        // The download connects over TLS with this factory, whose client manager trusts the test
        // PKI's gateway certificate.
        config->setSslConnectorFactory(
            std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
        // Installed before the library is loaded, so every call made through the entry points
        // below goes through this configuration's download.
        JProxyScriptDownload::install(config);

        platform::loader::ModuleHandle module = nullptr;
        // A zero result means the load succeeded; the entry points are resolved from the returned
        // module handle.
        EXPECT_EQ(platform::loader::loadLibrary("winhttp.dll", module), 0u);
        namespace winhttp = platform::loader::winhttp;
        open = platform::loader::entryPointAs<winhttp::WinHttpOpenFunction>(
            platform::loader::getProcAddress(module, "WinHttpOpen"));
        getProxy = platform::loader::entryPointAs<winhttp::WinHttpGetProxyForUrlFunction>(
            platform::loader::getProcAddress(module, "WinHttpGetProxyForUrl"));
        close = platform::loader::entryPointAs<winhttp::WinHttpCloseHandleFunction>(
            platform::loader::getProcAddress(module, "WinHttpCloseHandle"));
    }
    ~JProxyScriptDownloadTest() override
    {
        // Removes the fetcher that install registered, so later tests do not reach this fixture's
        // configuration.
        platform::winhttp::setProxyScriptFetcher(nullptr);
        // Restores the limits that were in force before the member initializer below replaced
        // them.
        platform::winhttp::setProxyScriptLimitsForTesting(previousLimits);
    }

    std::string scriptUrl(const std::string& host, std::uint16_t port, const std::string& scheme = "http") const
    {
        return scheme + "://" + host + ":" + std::to_string(port) + "/proxy.pac";
    }

    // The error and proxy list of WinHttpGetProxyForUrl for the product URL.
    std::string proxiesFor(const std::string& script)
    {
        WinHttpHandle session = 0;
        // The zero result is the success answer, as with every entry point checked here.
        EXPECT_EQ(open(u"WinHTTP AutoProxy /1.0", 1, u"", u"", 0, session), 0u);
        WinHttpAutoProxyOptions options;
        options.flags = platform::winhttp::kWinHttpAutoProxyConfigUrl;
        options.autoConfigUrl = std::u16string(script.begin(), script.end());
        // Asks for automatic logon; ChallengesAreNeverAnsweredWithCredentials checks that it still
        // sends no credentials.
        options.autoLogonIfChallenged = true;
        WinHttpProxyInfo info;
        const std::uint32_t error = getProxy(session, u"https://www.product.test/meet", options, info);
        EXPECT_EQ(close(session), 0u);
        // On failure info.proxy stays empty, so the answer is the code followed by a trailing
        // space, for example "12167 ".
        return std::to_string(error) + " " + utf8Of(info.proxy);
    }

    // unknown.test is not added, so a script URL on that host fails at name lookup.
    jscheduler::test::InjectedNameLookup lookup;
    // Room for the scripts on a loaded machine.
    const platform::winhttp::ProxyScriptLimits previousLimits =
        platform::winhttp::setProxyScriptLimitsForTesting({16u * 1024u * 1024u, std::chrono::seconds(60)});
    std::shared_ptr<JInetConfig> config = std::make_shared<JInetConfig>();
    platform::loader::winhttp::WinHttpOpenFunction open = nullptr;
    platform::loader::winhttp::WinHttpGetProxyForUrlFunction getProxy = nullptr;
    platform::loader::winhttp::WinHttpCloseHandleFunction close = nullptr;
};

TEST_F(JProxyScriptDownloadTest, AScriptFromTheServerIsEvaluatedForTheUrl)
{
    qvtest::ScriptedHttpServer server({qvtest::ScriptedHttpServer::withLength(200, "OK", kProxyScript)}, "127.0.0.3");
    EXPECT_EQ(proxiesFor(scriptUrl("scripts.test", server.port())), "0 a.test:8080");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].line, "GET /proxy.pac HTTP/1.1");
}

TEST_F(JProxyScriptDownloadTest, ARedirectIsFollowedToTheScript)
{
    // The server is made without replies so its port is known before the redirect, which names
    // that same port.
    qvtest::ScriptedHttpServer server({}, "127.0.0.3");
    // The redirect keeps the path and adds a query, so the second request goes to the same server.
    server.setReplies({qvtest::ScriptedHttpServer::redirect(302, scriptUrl("scripts.test", server.port()) + "?moved"),
                       qvtest::ScriptedHttpServer::withLength(200, "OK", kProxyScript)});
    EXPECT_EQ(proxiesFor(scriptUrl("scripts.test", server.port())), "0 a.test:8080");
    // One request for the redirect and one for the script.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(JProxyScriptDownloadTest, ChallengesAreNeverAnsweredWithCredentials)
{
    const std::string challenges = "WWW-Authenticate: NTLM\r\nWWW-Authenticate: Negotiate\r\n"
                                   "WWW-Authenticate: Basic realm=\"scripts\"\r\n";
    const std::string proxyChallenges = "Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate\r\n"
                                        "Proxy-Authenticate: Basic realm=\"proxy\"\r\n";
    const std::vector<qvtest::ScriptedHttpReply> replies = {
        qvtest::ScriptedHttpServer::withLength(401, "Unauthorized", "no", challenges),
        qvtest::ScriptedHttpServer::withLength(407, "Proxy Authentication Required", "no", proxyChallenges),
    };
    // A new server for each reply, so each one records only its own request.
    for (const qvtest::ScriptedHttpReply& reply : replies) {
        qvtest::ScriptedHttpServer server({reply}, "127.0.0.3");
        // Neither challenge is retried, and each makes the download fail with the same code as a
        // missing script.
        EXPECT_EQ(proxiesFor(scriptUrl("scripts.test", server.port())), "12167 ");
        const std::vector<qvtest::RecordedHttpRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), "");
        EXPECT_EQ(requests[0].header("Proxy-Authorization"), "");
    }
}

TEST_F(JProxyScriptDownloadTest, FailedDownloadsAndBadScriptsAnswerTheirErrors)
{
    // A single server is reused; setReplies replaces the script before each case.
    qvtest::ScriptedHttpServer server({}, "127.0.0.3");
    struct Case
    {
        const char* name;
        qvtest::ScriptedHttpReply reply;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"not found", qvtest::ScriptedHttpServer::withLength(404, "Not Found", "missing"), "12167 "},
        {"too big", qvtest::ScriptedHttpServer::untilClose(std::string(1048576, 'z')), "12167 "},
        {"not a script", qvtest::ScriptedHttpServer::withLength(200, "OK", "<html>hello</html>"), "12166 "},
    };
    for (const Case& c : cases) {
        server.setReplies({c.reply});
        EXPECT_EQ(proxiesFor(scriptUrl("scripts.test", server.port())), c.answer) << c.name;
    }
    // Fails at name lookup, before any connection, and answers the same code as a failed download.
    EXPECT_EQ(proxiesFor(scriptUrl("unknown.test", server.port())), "12167 ");
}

TEST_F(JProxyScriptDownloadTest, HttpsScriptsAreFetchedOverTlsWithTheCertificateChecked)
{
    qvtest::TemporaryFolder machineStore;
    // Both certificate stores point at empty temporary folders, so only the PKI trusted through
    // the connector factory can pass the check.
    qvtest::ScopedEnvironmentVariable machineVariable{"QV_CERT_STORE_MACHINE", machineStore.path().string()};
    qvtest::TemporaryFolder userStore;
    qvtest::ScopedEnvironmentVariable userVariable{"QV_CERT_STORE_USER", userStore.path().string()};
    qvtest::ScriptedHttpServer server({qvtest::ScriptedHttpServer::withLength(200, "OK", kProxyScript)}, "127.0.0.4",
                                      qvtest::GatewayTlsPki::get().trustedGateway());
    EXPECT_EQ(proxiesFor(scriptUrl("gw.test", server.port(), "https")), "0 a.test:8080");
    // other.test reaches the same gateway, but the call fails and the count below stays at one, so
    // the connection is refused before any request is sent.
    EXPECT_EQ(proxiesFor(scriptUrl("other.test", server.port(), "https")), "12167 ");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(JProxyScriptDownloadTest, WithoutTheConfigurationDownloadsFail)
{
    qvtest::ScriptedHttpServer server({qvtest::ScriptedHttpServer::withLength(200, "OK", kProxyScript)}, "127.0.0.3");
    // The test held the only owning pointer, so the installed download keeps no owner of the
    // configuration and fails without connecting.
    config.reset();
    EXPECT_EQ(proxiesFor(scriptUrl("scripts.test", server.port())), "12167 ");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace sockets::jinet
