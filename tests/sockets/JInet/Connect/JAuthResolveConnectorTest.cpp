/*
 * Tests JAuthResolveConnector, which is given an HTTP proxy spec plus a JSpecExtra holding the
 * proxy's challenges. From these it builds auth stages per scheme and credential source, then
 * reports the outcome to a DirectorOutcomeRecorder. The fixture wires each connector with a fixed
 * address, cookie, config, spec compiler, auth provider and listener, and providerOver registers
 * the Basic, Negotiate, NTLM and Digest creators over a given store. The offline tests use a
 * scheduler that never runs, paired with a store that answers prompts synchronously, so a run ends
 * inside start() or stops at its first connection. The squid tests drive real proxy and gateway
 * peers from a loop thread. Every test checks the log lines picked out by authLines.
 */
#include "sockets/JInet/Connect/JAuthResolveConnector.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Auth/JBasicAuthFactoryCreator.h"
#include "sockets/JInet/Auth/JCredentialsStore.h"
#include "sockets/JInet/Auth/JSspiAuthFactoryCreators.h"
#include "sockets/JInet/Auth/JSystemCredentials.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/DirectorOutcomeRecorder.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/StubCredentialsPrompt.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/sockets/TestInetConfig.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::DirectorOutcomeRecorder;
using jscheduler::test::ipv4Of;

// Passed to init, and echoed in decimal inside each recorded listener call, such as "timedOut:"
// followed by the number.
constexpr uint32 kCookie = 0x25;
// Its realm, qvtest, is the one storeBasic saves credentials under, so the Basic stage finds them
// already present.
const QvChar* const kBasicChallenge = u"Basic realm=\"qvtest\"";

// The lines of the connector and its stages, in order.
std::vector<std::string> authLines(const qvtest::LogCapture& capture)
{
    std::vector<std::string> lines;
    for (const qvtest::LoggedRecord& record : capture.snapshot()) {
        const std::string text = qvtest::utf8(QvString(record.message.c_str()));
        // rfind with position 0 works as a starts-with test. Only the connector's lines and the
        // stage lines are kept, and each is cut at its first newline.
        if (text.rfind("JAuthResolveConnector: ", 0) == 0 || text.rfind("JSpecAuthStage[", 0) == 0) {
            lines.push_back(text.substr(0, text.find('\n')));
        }
    }
    return lines;
}

std::shared_ptr<JAuthProvider> providerOver(std::shared_ptr<IUserCredentialsStore> store)
{
    // Creators are registered in a fixed order. The three SSPI-based creators share one helper
    // instance.
    auto provider = std::make_shared<JAuthProvider>(std::move(store), std::make_shared<JSystemCredentials>());
    provider->addCreator(std::make_shared<JBasicAuthFactoryCreator>());
    const auto sspi = std::make_shared<JAuthSspiHelper>();
    provider->addCreator(std::make_shared<JNegotiateAuthFactoryCreator>(sspi, true));
    provider->addCreator(std::make_shared<JNtlmAuthFactoryCreator>(sspi));
    provider->addCreator(std::make_shared<JSspiDigestAuthFactoryCreator>(sspi));
    return provider;
}

// A store that holds nothing and answers every prompt with the next scripted answer at once.
class ScriptedAnswerStore final : public IUserCredentialsStore
{
public:
    // Each kind triggers a different listener callback on the prompting stage: aborted, failed or
    // timed out.
    enum class Answer { eAborted, eFailed, eTimeout };

    bool hasCredentials(const JCredentialsKey& key, const JCredentialsKey&) override
    {
        // Reports credentials as present only for realms the test listed, which makes that stage
        // log "present" rather than "prompt".
        return storedRealms.count(qvtest::utf8(key.second)) != 0;
    }
    void getCredentials(const JCredentialsKey&, const JCredentialsKey&, IAcquireCredentialsListener& requester) override
    {
        // Any direct fetch fails at once, so a stage can never obtain credentials from this store
        // without prompting.
        requester.onCredentialsFailed(QvResult(QvError::eNotFound, u"No credentials"));
    }
    void acquireCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey, jscheduler::IScheduler&,
                            uint32, IAcquireCredentialsListener& requester) override
    {
        askedKeys.push_back(qvtest::utf8(key.scheme) + "/" + qvtest::utf8(key.second) + "|" +
                            qvtest::utf8(fallbackKey.second));
        // Each prompt consumes the next scripted answer, in order, and the listener is called
        // before this method returns. Tests queue at least as many answers as the prompts they
        // expect.
        const Answer answer = answers.front();
        answers.pop_front();
        switch (answer) {
        case Answer::eAborted: requester.onAcquisitionAborted(); break;
        case Answer::eFailed: requester.onCredentialsFailed(QvResult(2012, u"Prompt broke")); break;
        case Answer::eTimeout: requester.onCredentialsTimeout(); break;
        }
    }
    void cancel(const JCredentialsKey&, const JCredentialsKey&, jscheduler::IScheduler&,
                IAcquireCredentialsListener&) override
    {
    }
    void invalidate(const JCredentialsKey&, const JCredentialsKey&) override {}
    void setCredentialsUI(const std::shared_ptr<ICredentialsUI>&) override {}
    void setConfig(JInetConfig*) override {}
    void load() override {}
    void reload() override {}
    void shutdown() override {}

    std::set<std::string> storedRealms;
    std::deque<Answer> answers;
    std::vector<std::string> askedKeys;
};

class JAuthResolveConnectorTest : public ::testing::Test
{
protected:
    JAuthResolveConnectorTest()
    {
        spec->method = 2;
        spec->byDnsName = true;
        spec->proxy.type = eProxyHttp;
        spec->proxy.ipv4 = ipv4Of(127, 0, 0, 1);
        spec->proxy.port = 3128;
        spec->targetPort = 8200;
        extra->challengeStatus = 407;
    }

    std::shared_ptr<JAuthResolveConnector> makeConnector(std::shared_ptr<JAuthProvider> provider,
                                                         jscheduler::Ipv4Address gatewayIpv4)
    {
        auto connector = std::make_shared<JAuthResolveConnector>();
        // The address carries the name gw.test, the given IPv4 address and an empty IPv6 address.
        connector->init(std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), gatewayIpv4, jscheduler::Ipv6Address{}),
                        kCookie, nullptr);
        connector->setConfig(test::testInetConfig());
        connector->setSpecCompiler(std::make_shared<JInetProtocolOrlo>(false));
        connector->setAuthProvider(std::move(provider));
        connector->setListener(listener);
        connector->setSpec(spec, extra);
        return connector;
    }

    // The connector is bound to whatever this points to when makeConnector runs, so the looping
    // test replaces it before each case.
    std::shared_ptr<DirectorOutcomeRecorder> listener = std::make_shared<DirectorOutcomeRecorder>();
    std::shared_ptr<JConnectionSpec> spec = std::make_shared<JConnectionSpec>();
    std::shared_ptr<JSpecExtra> extra = std::make_shared<JSpecExtra>();
    // Collects every log record from the moment the fixture is built; authLines filters it
    // afterwards.
    qvtest::LogCapture capture;
};

TEST_F(JAuthResolveConnectorTest, WithoutChallengesNoStageRunsAndAllAuthenticatorsFail)
{
    jscheduler::JScheduler scheduler{std::make_shared<jscheduler::test::FakeSchedulerClock>()};
    auto connector = makeConnector(providerOver(std::make_shared<JCredentialsStore>()), ipv4Of(127, 0, 0, 2));

    connector->start(scheduler, 30000);

    // With no challenges, the connector builds no stage and fails straight away inside start(),
    // reporting "All authenticators failed".
    EXPECT_EQ(std::vector<std::string>{"failed:" + std::to_string(kCookie) + ":4005"}, listener->calls());
    EXPECT_EQ("All authenticators failed", listener->failureText());
    EXPECT_EQ(std::vector<std::string>{"JAuthResolveConnector: proxy 127.0.0.1:3128 supports auth: (none)"},
              authLines(capture));
}

TEST_F(JAuthResolveConnectorTest, CancelledOrFailedPromptsMoveOnAndAPromptTimeoutEndsTheRun)
{
    jscheduler::JScheduler scheduler{std::make_shared<jscheduler::test::FakeSchedulerClock>()};
    auto store = std::make_shared<ScriptedAnswerStore>();
    // The three stages that prompt consume these answers in the order they run: aborted, then
    // failed, then timed out.
    store->answers = {ScriptedAnswerStore::Answer::eAborted, ScriptedAnswerStore::Answer::eFailed,
                      ScriptedAnswerStore::Answer::eTimeout};
    // The first challenge has a quoted realm and an extra parameter; the third has an unquoted
    // realm followed by ",x" and CRLF. The expected realms "first" and "second" show both are cut
    // down to the realm alone.
    extra->challenges = {u"Basic realm=\"first\", charset=\"UTF-8\"", u"NTLM", u"Basic realm=second,x\r\n"};
    auto connector = makeConnector(providerOver(store), ipv4Of(127, 0, 0, 2));

    connector->start(scheduler, 30000);

    // An aborted or failed prompt moves on to the next stage, but a prompt timeout ends the run
    // with timedOut rather than a failure.
    EXPECT_EQ(std::vector<std::string>{"timedOut:" + std::to_string(kCookie)}, listener->calls());
    // Realms as the challenges give them; the proxy key is the proxy's spaced text.
    EXPECT_EQ((std::vector<std::string>{"Basic/first|127.0.0.1 : 3128", "Basic/second|127.0.0.1 : 3128",
                                        "NTLM/|127.0.0.1 : 3128"}),
              store->askedKeys);
    // The prompted stages are expected in the order Basic, Basic, NTLM, even though NTLM is the
    // second challenge.
    const std::vector<std::string> expected = {
        "JAuthResolveConnector: proxy 127.0.0.1:3128 supports auth: Basic, NTLM, Basic",
        "JAuthResolveConnector: add auth stage: proxy=127.0.0.1:3128, auth=Basic, cred=user[prompt]",
        "JAuthResolveConnector: add auth stage: proxy=127.0.0.1:3128, auth=Basic, cred=user[prompt]",
        "JAuthResolveConnector: add auth stage: proxy=127.0.0.1:3128, auth=NTLM, cred=user[prompt]",
        "JSpecAuthStage[auth=Basic, cred=user]: Acquire credentials",
        "JSpecAuthStage[auth=Basic, cred=user]: Credentials cancelled by the user",
        "JSpecAuthStage[auth=Basic, cred=user]: Acquire credentials",
        "JSpecAuthStage[auth=Basic, cred=user]: Credentials acquisition failed",
        "JSpecAuthStage[auth=NTLM, cred=user]: Acquire credentials",
        "JSpecAuthStage[auth=NTLM, cred=user]: Credentials acquisition timeout",
    };
    EXPECT_EQ(expected, authLines(capture));
}

TEST_F(JAuthResolveConnectorTest, StagesRunStoredThenLogonThenPromptedAndCancelReportsNothing)
{
    jscheduler::JScheduler scheduler{std::make_shared<jscheduler::test::FakeSchedulerClock>()};
    auto store = std::make_shared<ScriptedAnswerStore>();
    // Only the "first" realm counts as stored, so only that Basic stage is logged as present.
    store->storedRealms = {"first"};
    extra->challenges = {u"Basic realm=\"first\"", u"NTLM", u"Basic realm=\"second\"", u"Negotiate"};
    auto connector = makeConnector(providerOver(store), ipv4Of(127, 0, 0, 2));

    // The first stage's connection is never driven: the scheduler does not run.
    connector->start(scheduler, 30000);
    // Cancelling while the first stage is still pending leaves the listener with no calls at all.
    connector->cancel();

    EXPECT_TRUE(listener->calls().empty());
    const std::string add = "JAuthResolveConnector: add auth stage: proxy=127.0.0.1:3128, ";
    // Expected stage order: the stored Basic stage, then a Negotiate logon stage, then prompted
    // stages for Basic, Basic, Negotiate and NTLM. No logon stage is logged for NTLM.
    const std::vector<std::string> expected = {
        "JAuthResolveConnector: proxy 127.0.0.1:3128 supports auth: Basic, NTLM, Basic, Negotiate",
        add + "auth=Basic, cred=user[present]",
        add + "auth=Negotiate, cred=logon",
        add + "auth=Basic, cred=user[prompt]",
        add + "auth=Basic, cred=user[prompt]",
        add + "auth=Negotiate, cred=user[prompt]",
        add + "auth=NTLM, cred=user[prompt]",
        "JSpecAuthStage[auth=Basic, cred=user]: Begin auth connection",
    };
    EXPECT_EQ(expected, authLines(capture));
}

TEST_F(JAuthResolveConnectorTest, ManyChallengesAskTheUserAtMostOncePerSchemeAndRealm)
{
    struct Case
    {
        const char* name;
        int challenges;
        bool distinctRealms;
        std::size_t prompts;
    };
    // With 1000 distinct realms, the prompts stop at JSpecExtra::kMaxChallenges. With 100 copies
    // of one realm, the user is asked only once.
    const Case cases[] = {
        {"distinct realms", 1000, true, JSpecExtra::kMaxChallenges},
        {"one realm", 100, false, 1},
    };
    for (const Case& c : cases) {
        jscheduler::JScheduler scheduler{std::make_shared<jscheduler::test::FakeSchedulerClock>()};
        auto store = std::make_shared<ScriptedAnswerStore>();
        // One abort per challenge is queued, so the scripted answers cannot run out whatever
        // number of prompts the connector makes.
        store->answers.assign(static_cast<std::size_t>(c.challenges), ScriptedAnswerStore::Answer::eAborted);
        JSpecExtra::HeaderFields answer;
        for (int index = 0; index < c.challenges; ++index) {
            const std::string realm = c.distinctRealms ? "r" + std::to_string(index) : "same";
            answer.emplace_back(u"Proxy-Authenticate", qvtest::qvString("Basic realm=\"" + realm + "\""));
        }
        extra->captureChallenges(407, answer);
        // A fresh recorder per case means the calls() check below sees only this case's outcome.
        listener = std::make_shared<DirectorOutcomeRecorder>();
        auto connector = makeConnector(providerOver(store), ipv4Of(127, 0, 0, 2));

        // Every prompt is cancelled at once: the run ends inside start().
        connector->start(scheduler, 30000);

        // Every prompt is aborted, so each case ends with the same failure call that an empty
        // challenge list produces.
        EXPECT_EQ(std::vector<std::string>{"failed:" + std::to_string(kCookie) + ":4005"}, listener->calls())
            << c.name;
        EXPECT_EQ(c.prompts, store->askedKeys.size()) << c.name;
        if (!store->askedKeys.empty()) {
            // The first prompt goes to the first challenge's realm.
            EXPECT_EQ(c.distinctRealms ? "Basic/r0|127.0.0.1 : 3128" : "Basic/same|127.0.0.1 : 3128",
                      store->askedKeys.front());
        }
    }
}

// Through squid offering Basic and NTLM to the plain gateway peer behind it.
class JAuthResolveConnectorSquidTest : public JAuthResolveConnectorTest
{
protected:
    // Squid offers Basic and NTLM, accepts the user alice with password secret, and maps gw.test
    // to the given gateway address. The proxy port and target port are taken from the peers once
    // they have started.
    void startSquid(const std::string& gatewayAddress)
    {
        qvtest::SquidOptions options;
        options.authSchemes = {qvtest::SquidAuthScheme::eBasic, qvtest::SquidAuthScheme::eNtlm};
        options.users = {{"alice", "secret"}};
        options.hosts = {{"gw.test", gatewayAddress}};
        squid = std::make_unique<qvtest::SquidPeer>(options);
        squid->start();
        spec->proxy.port = squid->port();
        extra->challenges = {kBasicChallenge, u"NTLM"};
        qvtest::GatewayPeerOptions gatewayOptions;
        gatewayOptions.address = gatewayAddress;
        gateway = std::make_unique<qvtest::GatewayPeer>(gatewayOptions);
        spec->targetPort = gateway->port();
    }

    void storeBasic(const QvChar* password)
    {
        JUserCredentials credentials;
        credentials.getSecond() = u"alice";
        credentials.getThird() = password;
        // Saved under the key {Basic, qvtest}, with the proxy's spaced text as the fallback key.
        // The last argument is false.
        store->onAcquired({u"Basic", u"qvtest"}, {u"Basic", spec->proxy.toSpacedString()}, credentials, false);
    }

    std::string proxyText() const { return qvtest::utf8(spec->proxy.toString()); }

    // The prompt task that answered last may still hold the store when the run
    // has ended: were it the last owner, the store would stop its pool on a
    // detached thread that the test's process may not outlive.
    void TearDown() override
    {
        // Polls until the fixture holds the only reference, so the store is released here on the
        // test thread.
        EXPECT_TRUE(jscheduler::test::eventually([&] { return store.use_count() == 1; }));
    }

    std::shared_ptr<JCredentialsStore> store = std::make_shared<JCredentialsStore>();
    std::unique_ptr<qvtest::SquidPeer> squid;
    std::unique_ptr<qvtest::GatewayPeer> gateway;
    // Runs a scheduler on its own thread. Connectors are started there, and the spec is read there
    // too, through runOnLoop.
    jscheduler::test::SchedulerLoopThread loop{u"AuthResolve"};
};

TEST_F(JAuthResolveConnectorSquidTest, StoredBasicCredentialsGetThroughAndTheWorkingRecordIsCopied)
{
    startSquid("127.0.25.1");
    storeBasic(u"secret");
    auto connector = makeConnector(providerOver(store), ipv4Of(127, 0, 25, 1));

    // Starting on the loop thread puts the connector and the scheduler on the same thread.
    loop.runOnLoop([&](IScheduler& scheduler) { connector->start(scheduler, 30000); });

    ASSERT_EQ("connected:" + std::to_string(kCookie), listener->waitForFirst());
    EXPECT_NE(nullptr, listener->socket);
    // The connector writes the spec on the loop thread, so it is read there as well. The fields
    // are checked against the values the working Basic stage leaves.
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_EQ(407, spec->authInfo.status);
        EXPECT_EQ(1, spec->authInfo.scheme);
        EXPECT_EQ(2, spec->authInfo.credentialKind);
        EXPECT_EQ(QvString(kBasicChallenge), spec->authInfo.challengeText);
        EXPECT_TRUE(extra->ping);
        // The extra is left with ping enabled and three ping times recorded.
        EXPECT_EQ(3u, extra->pingTimes.size());
    });
    const std::vector<std::string> lines = authLines(capture);
    const std::vector<std::string> expected = {
        "JAuthResolveConnector: proxy " + proxyText() + " supports auth: Basic, NTLM",
        "JAuthResolveConnector: add auth stage: proxy=" + proxyText() + ", auth=Basic, cred=user[present]",
        "JAuthResolveConnector: add auth stage: proxy=" + proxyText() + ", auth=Basic, cred=user[prompt]",
        "JAuthResolveConnector: add auth stage: proxy=" + proxyText() + ", auth=NTLM, cred=user[prompt]",
        "JSpecAuthStage[auth=Basic, cred=user]: Begin auth connection",
        "JSpecAuthStage[auth=Basic, cred=user]: Auth connection success",
    };
    EXPECT_EQ(expected, lines);
}

TEST_F(JAuthResolveConnectorSquidTest, RefusedTypedCredentialsAreAskedForFiveMoreTimesThenTheNextSchemeGetsThrough)
{
    startSquid("127.0.25.2");
    storeBasic(u"wrong");
    // The stored Basic password is wrong, and every Basic prompt returns a different wrong
    // password, so Basic is refused each time until its retry limit is reached.
    auto prompt = std::make_shared<test::StubCredentialsPrompt>();
    prompt->password = u"typo";
    store->setCredentialsUI(prompt);
    auto connector = makeConnector(providerOver(store), ipv4Of(127, 0, 25, 2));

    loop.runOnLoop([&](IScheduler& scheduler) { connector->start(scheduler, 30000); });

    // NTLM through squid's fake helper takes any user: the typed credentials get through there.
    ASSERT_EQ("connected:" + std::to_string(kCookie), listener->waitForFirst());
    loop.runOnLoop([&](IScheduler&) {
        // A different scheme value from the stored-Basic test, with NTLM as the challenge text,
        // confirms that NTLM was the stage that got through.
        EXPECT_EQ(3, spec->authInfo.scheme);
        EXPECT_EQ(QvString(u"NTLM"), spec->authInfo.challengeText);
    });
    const std::vector<std::string> lines = authLines(capture);
    std::vector<std::string> basicRetries;
    for (const std::string& line : lines) {
        // Keeps only the Basic stage's refusal lines, which count the retries up to the limit.
        if (line.rfind("JSpecAuthStage[auth=Basic, cred=user]: Invalid proxy credentials", 0) == 0) basicRetries.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string>{
                  "JSpecAuthStage[auth=Basic, cred=user]: Invalid proxy credentials: retry attempt 1",
                  "JSpecAuthStage[auth=Basic, cred=user]: Invalid proxy credentials: retry attempt 2",
                  "JSpecAuthStage[auth=Basic, cred=user]: Invalid proxy credentials: retry attempt 3",
                  "JSpecAuthStage[auth=Basic, cred=user]: Invalid proxy credentials: retry attempt 4",
                  "JSpecAuthStage[auth=Basic, cred=user]: Invalid proxy credentials: retry attempt 5",
                  "JSpecAuthStage[auth=Basic, cred=user]: Invalid proxy credentials: max retry limit reached",
              }),
              basicRetries);
    // The stored (wrong) Basic try, six typed Basic tries, then one NTLM prompt.
    EXPECT_EQ(7, prompt->prompts());
}

} // namespace
} // namespace sockets::jinet
