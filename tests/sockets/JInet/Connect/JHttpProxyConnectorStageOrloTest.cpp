/*
 * Tests for the HTTP proxy CONNECT stage. The parameterized suite runs the stage through a
 * LoopbackStagePlan against a ScriptedAuthProxy that plays back canned replies. It then checks the
 * plan outcome, the prefix of the failure text, how many connections the proxy accepted, each
 * request's Proxy-Authorization header, what ConnectAnswerRecorder heard and which credentials
 * were invalidated. TokenAuthenticator and TokenSession model a scheme that must see a challenge
 * before it can answer. Further tests cover bounded answer heads, the exact header set of the
 * request, the tunnelHost text rules, and failing before anything is sent when no host text can be
 * formed.
 */
#include "sockets/JInet/Connect/JHttpProxyConnectorStageOrlo.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JHttp/JHttpResponse.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Auth/IAuthListener.h"
#include "sockets/JInet/Auth/IAuthSession.h"
#include "sockets/JInet/Auth/JAuthFactoryBase.h"
#include "sockets/JInet/Auth/JBasicAuthenticator.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/support/HttpHeadBoundCases.h"
#include "tests/support/ScriptedAuthProxy.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/ConnectStageRun.h"
#include "tests/support/sockets/LoopbackStagePlan.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/sockets/TestCredentialsSource.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::ipv4Of;
using jscheduler::test::LoopbackStagePlan;
using qvtest::ScriptedAuthProxy;
using qvtest::ScriptedProxyReply;
using qvtest::utf8;

// Key under which each authenticator gets its preset challenge and under which the second set of
// credentials is stored; the invalidation check expects this key after the "corp" realm key.
constexpr const QvChar* kProxyTarget = u"HTTP 127.0.0.1 3128";
constexpr const char* kAliceSecret = "Basic YWxpY2U6c2VjcmV0";  // alice:secret

// A scheme that sends no authorization first and "Token <n>" for the n-th challenge
// after that, like the schemes that need a fresh challenge before they can answer.
class TokenSession final : public IAuthSession
{
public:
    QvResult init(const QvString&, const QvString&) override { return QvResult(QvError::eNoError); }
    void setListener(IAuthListener* listener) override { _listener = listener; }
    // Answers at once with an empty authorization, so the first CONNECT goes out without a
    // Proxy-Authorization header and the script expects "-" for it.
    void start(IScheduler&, uint32, jhttp::JHttpRequest&) override { _listener->onAuthorization(QvString()); }
    // Keeps each challenge as UTF-8 and answers with its running count, so the first 407 leads to
    // "Token 1" and a second one would lead to "Token 2".
    void handleChallenge(const QvString& challenge) override
    {
        challenges.push_back(utf8(challenge));
        _listener->onAuthorization(qvtest::qvString("Token " + std::to_string(challenges.size())));
    }
    void cancel() override {}
    QvResult parseChallenge(const QvString&) override { return QvResult(QvError::eNoError); }
    QvString getScheme() const override { return u"Token"; }
    QvString getCredentialScheme() const override { return u"Basic"; }
    QvString getRealm() const override { return QvString(); }

    // Every challenge text handed to the session, in arrival order.
    std::vector<std::string> challenges;

private:
    // Set by setListener; start and handleChallenge dereference it, so setListener must be called
    // before either of them.
    IAuthListener* _listener = nullptr;
};

// Factory for the Token scheme; each _makeSession call replaces the session field with the session
// it creates.
class TokenAuthenticator final : public JAuthFactoryBase
{
public:
    QvString getScheme() const override { return u"Token"; }
    std::shared_ptr<TokenSession> session;

protected:
    std::shared_ptr<IAuthSession> _makeSession(const std::shared_ptr<ICredentialsSource>&) override
    {
        session = std::make_shared<TokenSession>();
        return session;
    }
};

// Every final answer the stage passes on: status, "Content-Length" and the challenges
// as the connect director keeps them.
class ConnectAnswerRecorder final : public jhttp::IHttpResponseListener
{
public:
    // Records one line per final response. A missing Content-Length leaves length empty, so a 200
    // with "Content-Length: 0" becomes "200 length=0" and a bare status-0 answer becomes "0
    // length=".
    void onResponse(jhttp::JHttpResponse& response) override
    {
        // Appends are serialised so that calls from the stage never interleave on the vectors.
        std::lock_guard<std::mutex> guard(_lock);
        QvString length;
        jhttp::JHttpHeaderInterpreter(response.headers()).get(u"Content-Length", length);
        answers.push_back(std::to_string(response.getStatusCode()) + " length=" + utf8(length));
        // Fills challengeStatus and challenges, which the test compares with challengeStatus and
        // challenges in the case.
        extra.captureChallenges(response.getStatusCode(), response.headers());
    }
    std::vector<std::string> answers;
    JSpecExtra extra;

private:
    std::mutex _lock;
};

// Selects which authenticator the test builds: none, Basic preset with realm "corp", Token for
// 407, Token set to status 401, or Basic given only an "NTLM" challenge.
enum class Auth { eNone, eBasic, eToken, eTokenFor401, eBasicUnparsable };

// A plan that fails before it sends may close before the proxy got round to accepting.
constexpr std::size_t kAnyConnections = static_cast<std::size_t>(-1);

struct ScriptCase
{
    const char* name;
    Auth auth;
    // Played back in order, one reply per request the proxy receives.
    std::vector<ScriptedProxyReply> replies;
    // "success" or "failed:<code>", as waitForOutcome reports it.
    std::string outcome;
    std::string failureStart;  // the failure message begins with it
    std::size_t connections;  // accepted by the proxy; kAnyConnections: not checked
    std::vector<std::string> authorizations;  // "Proxy-Authorization" of each request ("-": none)
    std::vector<std::string> answers;         // what the response listener heard
    // 0 when the recorder captured no challenge.
    int32 challengeStatus;
    // As JSpecExtra splits them: one entry per scheme, with quoted commas and parameter commas
    // kept inside their challenge.
    std::vector<std::string> challenges;
};

std::vector<ScriptCase> scriptCases()
{
    // Header fragment that gives a reply a zero-length body; it is appended to the other headers
    // of several replies.
    const std::string okEmpty = "Content-Length: 0\r\n";
    // In each Basic challenge case the script holds a single 407, so the single request carries
    // the preset Basic credentials and the run fails. The recorded challenges show the splitting:
    // "NTLM, Basic realm=\"corp\"" gives two entries, while "Basic realm=\"a, NTLM\"" stays one
    // entry. Cases expecting two connections are those whose 407 ends its connection.
    return {
        // Bodies that, left unread, would be taken for the next answer.
        {"KeepAliveLegDropsThe407Body", Auth::eToken,
         {ScriptedAuthProxy::challenge({"Token"}, "denied\r\nHTTP/1.1 200 Connection established\r\n\r\n"),
          ScriptedAuthProxy::reply(200, "Connection established", okEmpty)},
         "success", "", 1, {"-", "Token 1"}, {"200 length=0"}, 0, {}},
        {"ChunkedKeepAliveLegDropsThe407Body", Auth::eToken,
         {{"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Token\r\n"
           "Transfer-Encoding: chunked\r\n\r\n1a\r\nauthentication required!!\r\n0\r\n\r\n"},
          ScriptedAuthProxy::reply(200, "Connection established", okEmpty)},
         "success", "", 1, {"-", "Token 1"}, {"200 length=0"}, 0, {}},
        {"Unframed407BodyReconnects", Auth::eToken,
         {{"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Token\r\n\r\n"
           "denied\r\nHTTP/1.1 200 Connection established\r\n\r\n",
           true},
          ScriptedAuthProxy::reply(200, "Connection established", okEmpty)},
         "success", "", 2, {"-", "Token 1"}, {"200 length=0"}, 0, {}},
        {"CloseOn407ReconnectsAfterTheBody", Auth::eToken,
         {ScriptedAuthProxy::challenge({"Token"}, "12345", "Proxy-Connection: close\r\n", true),
          ScriptedAuthProxy::reply(200, "Connection established", okEmpty)},
         "success", "", 2, {"-", "Token 1"}, {"200 length=0"}, 0, {}},
        {"NtlmThenBasicPicksBasic", Auth::eBasic,
         {ScriptedAuthProxy::challenge({"NTLM", "Basic realm=\"corp\""})},
         "failed:2006", "Invalid user credentials for Basic authentication", 1, {kAliceSecret},
         {"407 length=0"}, 407, {"NTLM", "Basic realm=\"corp\""}},
        // Several challenges in one field: each is a candidate, in order.
        {"NtlmThenBasicInOneFieldPicksBasic", Auth::eBasic,
         {ScriptedAuthProxy::challenge({"NTLM, Basic realm=\"corp\""})},
         "failed:2006", "Invalid user credentials for Basic authentication", 1, {kAliceSecret},
         {"407 length=0"}, 407, {"NTLM", "Basic realm=\"corp\""}},
        {"DigestThenBasicInOneFieldPicksBasic", Auth::eBasic,
         {ScriptedAuthProxy::challenge({"Digest realm=\"corp\", nonce=\"a, b\", qop=\"auth\", Basic realm=\"x\""})},
         "failed:2006", "Invalid user credentials for Basic authentication", 1, {kAliceSecret},
         {"407 length=0"}, 407, {"Digest realm=\"corp\", nonce=\"a, b\", qop=\"auth\"", "Basic realm=\"x\""}},
        {"NegotiateTokenThenBasicInOneFieldPicksBasic", Auth::eBasic,
         {ScriptedAuthProxy::challenge({"Negotiate YIIBhgYGKwYBBQUCoA==, Basic realm=\"x\""})},
         "failed:2006", "Invalid user credentials for Basic authentication", 1, {kAliceSecret},
         {"407 length=0"}, 407, {"Negotiate YIIBhgYGKwYBBQUCoA==", "Basic realm=\"x\""}},
        {"QuotedCommaIsOneChallenge", Auth::eBasic,
         {ScriptedAuthProxy::challenge({"Basic realm=\"a, NTLM\""})},
         "failed:2006", "Invalid user credentials for Basic authentication", 1, {kAliceSecret},
         {"407 length=0"}, 407, {"Basic realm=\"a, NTLM\""}},
        {"OnlyOtherSchemesFail", Auth::eBasic,
         {ScriptedAuthProxy::challenge({"NTLM", "Negotiate"})},
         "failed:4005", "Basic authentication failed", 1, {kAliceSecret}, {"407 length=0"}, 407, {"NTLM", "Negotiate"}},
        {"Final200BodyIsDrained", Auth::eBasic,
         {ScriptedAuthProxy::reply(200, "Connection established", "Content-Length: 10\r\n", "0123456789")},
         "success", "", 1, {kAliceSecret}, {"200 length=0"}, 0, {}},
        {"NegativeLengthIsNoTunnel", Auth::eNone,
         {ScriptedAuthProxy::reply(200, "Connection established", "Content-Length: -5\r\n")},
         "failed:4002", "Proxy handshake error", 1, {"-"}, {"200 length=-5"}, 0, {}},
        {"Status401FailsAndIsRecorded", Auth::eBasic,
         {ScriptedAuthProxy::reply(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"web\"\r\n" + okEmpty)},
         "failed:4004", "HTTP request failed: 401 Unauthorized", 1, {kAliceSecret}, {"401 length=0"}, 401,
         {"Basic realm=\"web\""}},
        {"Status400IsNotFound", Auth::eNone,
         {ScriptedAuthProxy::reply(400, "Bad Request", okEmpty)},
         "failed:2008", "HTTP request failed: 400 Bad Request", 1, {"-"}, {"400 length=0"}, 0, {}},
        {"Status407WithoutAuthenticator", Auth::eNone,
         {ScriptedAuthProxy::challenge({"Basic realm=\"corp\""})},
         "failed:4005", "No authenticator", 1, {"-"}, {"407 length=0"}, 407, {"Basic realm=\"corp\""}},
        {"ServerAuthenticatorOnAProxyChallenge", Auth::eTokenFor401,
         {ScriptedAuthProxy::challenge({"Token"})},
         "failed:4005", "Nested authentication not supported", 1, {"-"}, {"407 length=0"}, 407, {"Token"}},
        {"AuthenticatorWithoutSessionSendsNothing", Auth::eBasicUnparsable, {},
         "failed:4005", "Basic authentication failed", kAnyConnections, {}, {"0 length="}, 0, {}},
    };
}

// Each instance receives one ScriptCase from scriptCases().
class JHttpProxyConnectorStageOrloScripted : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(JHttpProxyConnectorStageOrloScripted, ExchangeWithTheScriptedProxy)
{
    const ScriptCase& c = GetParam();
    // The proxy answers requests only from c.replies.
    ScriptedAuthProxy proxy(c.replies);
    auto source = std::make_shared<test::TestCredentialsSource>();
    // Both keys hold alice/secret, so a Basic attempt finds credentials whichever key it looks up.
    source->add({u"Basic", u"corp"}, u"alice", u"secret");
    source->add({u"Basic", kProxyTarget}, u"alice", u"secret");
    std::shared_ptr<IAuthFactory> authenticator;
    if (c.auth == Auth::eBasic || c.auth == Auth::eBasicUnparsable) {
        authenticator = std::make_shared<JBasicAuthenticator>();
        // eBasicUnparsable gets "NTLM" as its preset challenge, which leaves the Basic
        // authenticator nothing usable. Its case expects no requests and a single "0 length="
        // answer.
        authenticator->setChallenge(kProxyTarget, c.auth == Auth::eBasic ? u"Basic realm=\"corp\"" : u"NTLM");
    } else if (c.auth != Auth::eNone) {
        authenticator = std::make_shared<TokenAuthenticator>();
        authenticator->setChallenge(kProxyTarget, u"Token");
    }
    if (authenticator) {
        authenticator->setCredentialsSource(source);
        // Status 401 makes the Token authenticator answer only server challenges, so the proxy's
        // 407 ends in "Nested authentication not supported".
        authenticator->setStatus(c.auth == Auth::eTokenFor401 ? 401 : 407);
    }
    ConnectAnswerRecorder recorder;
    auto stage = std::make_shared<JHttpProxyConnectorStageOrlo>();
    stage->setTarget(std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), ipv4Of(127, 0, 0, 5),
                                                jscheduler::Ipv6Address{}),
                     8443);
    stage->setAddressOptions(true, false);
    stage->setAuthenticator(authenticator);
    stage->setResponseListener(&recorder);

    LoopbackStagePlan plan;
    plan.start(proxy.port(), {stage});

    // A wrong outcome stops the test here, because the checks that follow assume it.
    ASSERT_EQ(c.outcome, plan.outcome.waitForOutcome());
    if (!c.failureStart.empty()) {
        // A match at position 0 means the failure text starts with the expected prefix.
        EXPECT_EQ(0u, plan.outcome.failureText().find(c.failureStart)) << plan.outcome.failureText();
    }
    // Runs on the plan's loop thread. Only a successful run leaves a tunnel open, and it must hold
    // no unread proxy bytes: reading one byte returns 0 bytes and eTimeout. Final200BodyIsDrained
    // checks that its ten-byte body was consumed.
    plan.loop.runOnLoop([&](IScheduler&) {
        if (c.outcome != "success") return;
        // Nothing of the proxy's answer is left before the tunnel's first byte.
        uint8 byte = 0;
        uint32 count = 0;
        const QvResult read = plan.manager->getSocket()->read(&byte, 1, count);
        EXPECT_EQ(0u, count);
        EXPECT_EQ(QvError::eTimeout, read.getCode());
    });
    // waitForConnections returns the count it reached, so a shortfall shows up as a mismatch.
    if (c.connections != kAnyConnections) {
        EXPECT_EQ(c.connections, proxy.waitForConnections(c.connections));
    }
    const auto requests = proxy.requests();
    // One expected entry per request; an empty header is compared as "-".
    ASSERT_EQ(c.authorizations.size(), requests.size());
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const std::string authorization = requests[index].request.header("Proxy-Authorization");
        EXPECT_EQ(c.authorizations[index], authorization.empty() ? "-" : authorization) << index;
        EXPECT_EQ("CONNECT gw.test:8443 HTTP/1.1", requests[index].request.line);
    }
    // When the stage reconnects, the last request must arrive on the proxy's second connection,
    // which has index 1.
    if (c.connections == 2) {
        EXPECT_EQ(1u, requests.back().connection);
    }
    EXPECT_EQ(c.answers, recorder.answers);
    EXPECT_EQ(c.challengeStatus, recorder.extra.challengeStatus);
    std::vector<std::string> challenges;
    for (const QvString& challenge : recorder.extra.challenges) challenges.push_back(utf8(challenge));
    EXPECT_EQ(c.challenges, challenges);
    // A rejected Basic attempt must invalidate both keys, the realm key first and then
    // kProxyTarget.
    if (c.auth == Auth::eBasic && c.outcome == "failed:2006") {
        const std::vector<JCredentialsKey> invalidated{{u"Basic", u"corp"}, {u"Basic", kProxyTarget}};
        EXPECT_EQ(invalidated, source->invalidated());
    }
}

// Each instance is named after its case, e.g. "Script/…/KeepAliveLegDropsThe407Body".
INSTANTIATE_TEST_SUITE_P(Script, JHttpProxyConnectorStageOrloScripted, ::testing::ValuesIn(scriptCases()),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// Each bound case gets a one-reply server. Passing cases must reach success; every other case must
// fail with the header-line parse error.
TEST(JHttpProxyConnectorStageOrlo, AnswerHeadsAreBounded)
{
    for (const qvtest::HttpHeadBoundCase& c : qvtest::httpHeadBoundCases()) {
        qvtest::ScriptedHttpServer proxy({c.reply});
        const test::ConnectStageOutcome run = test::runConnectStage(proxy.port(), nullptr);
        if (c.passes) {
            EXPECT_EQ("success", run.outcome) << c.name << ": " << run.failureText;
            continue;
        }
        EXPECT_EQ("failed:4004", run.outcome) << c.name;
        EXPECT_NE(std::string::npos, run.failureText.find("Failed to parse HTTP header line"))
            << c.name << ": " << run.failureText;
    }
}

// The preset Basic challenge makes the stage send credentials with the first CONNECT, without
// waiting for a 407. The header list is compared as an ordered vector, so order, values and the
// absence of any extra header all count.
TEST(JHttpProxyConnectorStageOrlo, RequestCarriesExactlyTheTunnelHeaders)
{
    ScriptedAuthProxy proxy({ScriptedAuthProxy::reply(200, "Connection established", "Content-Length: 0\r\n")});
    auto source = std::make_shared<test::TestCredentialsSource>();
    source->add({u"Basic", u"corp"}, u"alice", u"secret");
    auto authenticator = std::make_shared<JBasicAuthenticator>();
    authenticator->setChallenge(kProxyTarget, u"Basic realm=\"corp\"");
    authenticator->setCredentialsSource(source);
    authenticator->setStatus(407);
    auto stage = std::make_shared<JHttpProxyConnectorStageOrlo>();
    stage->setTarget(std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), 0, jscheduler::Ipv6Address{}), 443);
    stage->setAuthenticator(authenticator);

    LoopbackStagePlan plan;
    plan.start(proxy.port(), {stage});

    ASSERT_EQ("success", plan.outcome.waitForOutcome());
    const auto requests = proxy.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("CONNECT gw.test:443 HTTP/1.1", requests[0].request.line);
    // The host header carries name and port, e.g. "gw.test:443" for target gw.test and port 443.
    const std::vector<std::pair<std::string, std::string>> expected{{"Host", "gw.test:443"},
                                                                    {"Proxy-Connection", "Keep-Alive"},
                                                                    {"User-Agent", "Mozilla/4.0 (compatible)"},
                                                                    {"Proxy-Authorization", kAliceSecret}};
    EXPECT_EQ(expected, requests[0].request.headers);
}

TEST(JHttpProxyConnectorStageOrlo, TunnelHostText)
{
    struct Case
    {
        const QvChar* host;
        jscheduler::Ipv4Address ipv4;
        bool byName;
        bool strict;
        const char* text;
    };
    const Case cases[] = {
        {u"", ipv4Of(127, 0, 0, 2), true, false, "127-0-0-2.morvane.net"},
        {u"", ipv4Of(10, 1, 2, 3), true, true, "10-1-2-3.morvane.net"},
        {u"gw.test", ipv4Of(127, 0, 0, 2), true, false, "gw.test"},
        {u"", 0, true, false, ""},
        {u"gw.test", ipv4Of(127, 0, 0, 2), false, false, "127.0.0.2"},
        {u"gw.test", 0, false, false, "gw.test"},
        {u"gw.test", 0, false, true, ""},
    };
    const JInetConfig config;
    for (const Case& c : cases) {
        jscheduler::Ipv6Address ipv6{};
        ipv6[15] = 1;  // never used
        const JAddress address(nullptr, c.host, c.ipv4, ipv6);
        EXPECT_EQ(c.text, utf8(JHttpProxyConnectorStageOrlo::tunnelHost(address, c.byName, c.strict,
                                                                         config.getDomainSuffix())))
            << utf8(c.host) << " " << c.ipv4 << " " << c.byName << c.strict;
    }
}

// Options (false, true) with IPv4 0 give no host text, matching the tunnelHost case that yields
// "". The stage must fail before writing, so the proxy records no request.
TEST(JHttpProxyConnectorStageOrlo, NoHostFailsBeforeAnythingIsSent)
{
    ScriptedAuthProxy proxy({});
    auto stage = std::make_shared<JHttpProxyConnectorStageOrlo>();
    stage->setTarget(std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), 0, jscheduler::Ipv6Address{}), 443);
    stage->setAddressOptions(false, true);

    LoopbackStagePlan plan;
    plan.start(proxy.port(), {stage});

    EXPECT_EQ("failed:2008", plan.outcome.waitForOutcome());
    EXPECT_EQ(0u, plan.outcome.failureText().find("No host"));
    EXPECT_TRUE(proxy.requests().empty());
}

} // namespace
} // namespace sockets::jinet
