/*
 * Tests the SSPI Digest session in three ways: how it reads the realm from a challenge, a full
 * proxy exchange, and the inputs it hands to the security package. The exchange test runs a
 * connect stage through a JSspiAuthenticator that wraps the session against a scripted proxy. It
 * then checks the Proxy-Authorization headers the proxy received and which credential keys were
 * invalidated. The body-digest test swaps in a recording function table and reads, under a shared
 * lock, what the last context call received. A last test checks the scheme id, mask and matching
 * of the factory creator.
 */
#include "sockets/JInet/Auth/JSspiDigestAuthSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JHttp/JHttpRequest.h"
#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"
#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Auth/JSspiAuthFactoryBase.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/Readers/JAsyncBlockReader.h"
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"
#include "tests/support/ScriptedAuthProxy.h"
#include "tests/support/SecurityLibraryReplaced.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/AuthAnswerRecorder.h"
#include "tests/support/sockets/ConnectStageRun.h"
#include "tests/support/sockets/TestCredentialsSource.h"

namespace sockets::jinet::sspi_digest_test {
namespace {

using namespace platform::sspi;
using qvtest::ScriptedAuthProxy;
using qvtest::utf8;

// Target given to setChallenge and init; it also comes back as the second invalidated credential
// key in the exchange test.
constexpr const QvChar* kProxyTarget = u"proxy.test : 3128";

TEST(JSspiDigestAuthSession, RealmOfTheChallenge)
{
    // One parse: the challenge text, the expected result code and, on success, the expected realm.
    struct Case
    {
        const QvChar* challenge;
        int32 code;
        const char* realm;
    };
    const Case cases[] = {
        {u"Digest realm=\"corp\", nonce=\"n\", qop=\"auth\"", QvError::eNoError, "corp"},
        {u"digest realm=\"a b\"", QvError::eNoError, "a b"},
        // Unlike Basic, no realm is an empty realm.
        {u"Digest nonce=\"n\"", QvError::eNoError, ""},
        {u"Digest realm=\"\"", QvError::eNoError, ""},
        {u"Digest", QvError::eNoError, ""},
        {u"Basic realm=\"corp\"", QvError::eBadProtocol, ""},
    };
    for (const Case& c : cases) {
        // A fresh session per case, so a realm parsed earlier cannot carry over into a later case.
        JSspiDigestAuthSession session(std::make_shared<test::TestCredentialsSource>(),
                                       std::make_shared<JAuthSspiHelper>());
        const QvResult parsed = session.parseChallenge(c.challenge);
        EXPECT_EQ(c.code, parsed.getCode()) << utf8(c.challenge);
        // Only the non-Digest challenge fails, and its message is checked instead of the realm.
        if (parsed.failed()) {
            EXPECT_EQ("Digest auth not supported", qvtest::message(parsed));
            continue;
        }
        EXPECT_EQ(c.realm, utf8(session.getRealm())) << utf8(c.challenge);
        // Credentials are looked up under the Basic scheme, which is why the sources below add
        // their entries under u"Basic".
        EXPECT_EQ("Basic", utf8(session.getCredentialScheme()));
    }
}

// replies are served in order; outcome and failureText come from runConnectStage; requests is how
// many requests the proxy must see; invalidated says whether both keys are dropped.
struct ExchangeCase
{
    const char* name;
    std::vector<qvtest::ScriptedProxyReply> replies;
    std::string outcome;
    std::string failureText;
    std::size_t requests;
    bool invalidated;
};

class JSspiDigestExchange : public ::testing::TestWithParam<ExchangeCase>
{
};

// The real "WDigest" package against the scripted proxy: the first request goes without
// authorization, the fresh challenge is answered, a challenge after that is a refusal.
TEST_P(JSspiDigestExchange, AgainstTheScriptedProxy)
{
    const ExchangeCase& c = GetParam();
    ScriptedAuthProxy proxy(c.replies);
    auto source = std::make_shared<test::TestCredentialsSource>();
    source->add({u"Basic", u"corp"}, u"alice", u"secret");
    auto authenticator =
        std::make_shared<JSspiAuthenticator<JSspiDigestAuthSession>>(std::make_shared<JAuthSspiHelper>());
    authenticator->setCredentialsSource(source);
    // The stored challenge carries the old nonce; the answer checked below must use the proxy's
    // "fresh" nonce instead.
    authenticator->setChallenge(kProxyTarget, u"Digest realm=\"corp\", nonce=\"old\"");
    authenticator->setStatus(407);
    const test::ConnectStageOutcome run = test::runConnectStage(proxy.port(), authenticator);
    ASSERT_EQ(c.outcome, run.outcome);
    if (!c.failureText.empty()) {
        EXPECT_NE(std::string::npos, run.failureText.find(c.failureText)) << run.failureText;
    }
    const auto requests = proxy.requests();
    ASSERT_EQ(c.requests, requests.size());
    EXPECT_EQ("", requests[0].request.header("Proxy-Authorization"));
    // The second request answers the fresh challenge: uri is the tunnel target, and nc=00000001
    // marks the first use of that nonce.
    const std::string response = requests[1].request.header("Proxy-Authorization");
    for (const char* part : {"Digest username=\"alice\"", "realm=\"corp\"", "nonce=\"fresh\"", "uri=\"gw.test:8443\"",
                             "qop=auth", "nc=00000001", "cnonce=\""}) {
        EXPECT_NE(std::string::npos, response.find(part)) << part << " in " << response;
    }
    // Both the realm key and the target key are expected, in this order.
    const std::vector<JCredentialsKey> invalidated{{u"Basic", u"corp"}, {u"Basic", kProxyTarget}};
    EXPECT_EQ(c.invalidated ? invalidated : std::vector<JCredentialsKey>{}, source->invalidated());
}

std::vector<ExchangeCase> exchangeCases()
{
    const auto fresh = ScriptedAuthProxy::challenge({"Digest realm=\"corp\", nonce=\"fresh\", qop=\"auth\""});
    // A 200 after the answer is success with nothing invalidated; a second fresh challenge after
    // the answer ends the stage failed, still after two requests, and invalidates both keys.
    return {
        {"ResponseGetsTheTunnel", {fresh, ScriptedAuthProxy::reply(200, "Connection established", "Content-Length: 0\r\n")},
         "success", "", 2, false},
        {"ThirdChallengeRefusesTheCredentials", {fresh, fresh}, "failed:2006",
         "Invalid user credentials for Digest authentication", 2, true},
    };
}

// Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(Table, JSspiDigestExchange, ::testing::ValuesIn(exchangeCases()),
                         [](const ::testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

// A package that records the request method and body digest it is given.
struct DigestInputs
{
    std::string method;
    std::string bodyDigest;
    std::u16string targetName;
    // The defaults are non-zero, so reading 0 for representation shows the package call really
    // wrote it.
    std::uint32_t requirements = 1;
    std::uint32_t representation = 1;
};
// Guards gInputs between the package call on the session's path and the test's reads.
std::mutex gLock;
DigestInputs gInputs;

SecurityFunctionTableW* recordingTable()
{
    // Version 1, then credential acquisition giving handle {1,1}, the recording context call, and
    // context and credential release that only succeed.
    static SecurityFunctionTableW table = {
        1,
        [](const char16_t*, const char16_t*, std::uint32_t, void*, void*, void*, void*, CredHandle* credential,
           TimeStamp*) {
            *credential = {1, 1};
            return kSecEOk;
        },
        [](CredHandle*, CtxtHandle*, const char16_t* target, std::uint32_t requirements, std::uint32_t,
           std::uint32_t representation, SecBufferDesc* input, std::uint32_t, CtxtHandle* newContext,
           SecBufferDesc* output, std::uint32_t*, TimeStamp*) {
            std::lock_guard<std::mutex> guard(gLock);
            // Reads input buffer index as raw bytes: buffer 1 holds the method and buffer 2 the
            // body digest.
            auto text = [&](std::uint32_t index) {
                const SecBuffer& buffer = input->pBuffers[index];
                return std::string(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
            };
            gInputs = {text(1), text(2), target, requirements, representation};
            *newContext = {2, 2};
            static const char kAnswer[] = "username=\"alice\"";
            // sizeof includes the terminating NUL, so the answer is copied as a C string into
            // output buffer 0.
            std::copy(kAnswer, kAnswer + sizeof kAnswer, static_cast<char*>(output->pBuffers[0].pvBuffer));
            return kSecEOk;
        },
        [](CtxtHandle*) { return kSecEOk; },
        [](CredHandle*) { return kSecEOk; },
    };
    return &table;
}

// The body's digest (MD5 of empty input without a body); a body is still whole after
// hashing, and its digest is kept with it for a later leg.
TEST(JSspiDigestAuthSession, BodyDigestAndTheBodyKeptForSending)
{
    // The recording table stays in place for the whole test.
    qvtest::SecurityLibraryReplaced replaced(&recordingTable);
    auto source = std::make_shared<test::TestCredentialsSource>();
    source->add({u"Basic", u"corp"}, u"alice", u"secret");
    jscheduler::JScheduler scheduler;
    // The answers of a session for the request, started and challenged once.
    auto answersFor = [&](jhttp::JHttpRequest& request) {
        // A new session per call, so each leg is initialised, started and challenged exactly once.
        auto session = std::make_shared<JSspiDigestAuthSession>(source, std::make_shared<JAuthSspiHelper>());
        test::AuthAnswerRecorder answers;
        EXPECT_TRUE(session->init(kProxyTarget, u"Digest realm=\"corp\"").succeeded());
        session->setListener(&answers);
        session->start(scheduler, 10000, request);
        // qop auth-int makes the session pass a body digest to the package.
        session->handleChallenge(u"Digest realm=\"corp\", nonce=\"n\", qop=\"auth-int\"");
        // The recorder is local, so the listener is cleared before it goes out of scope.
        session->setListener(nullptr);
        return answers.answers;
    };

    jhttp::JHttpRequest connect;
    connect.setMethod(u"CONNECT");
    connect.setTarget(u"gw.test:443");
    // First an empty authorization for the initial leg, then the package's answer prefixed with
    // Digest.
    EXPECT_EQ((std::vector<std::string>{"authorization:", "authorization:Digest username=\"alice\""}),
              answersFor(connect));
    {
        std::lock_guard<std::mutex> guard(gLock);
        EXPECT_EQ("CONNECT", gInputs.method);
        EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", gInputs.bodyDigest);
        // The package's target name is the request target, not the proxy target.
        EXPECT_EQ(u"gw.test:443", gInputs.targetName);
        EXPECT_EQ(0x10000000u, gInputs.requirements);
        EXPECT_EQ(0u, gInputs.representation);
    }

    auto body = std::make_shared<jscheduler::JAsyncBlockReader>();
    ASSERT_TRUE(body->setData(QvMemBlock("abc", 3), 2).succeeded());
    jhttp::JHttpRequest post;
    post.setMethod(u"POST");
    post.setTarget(u"/upload");
    post.setBody(body);
    EXPECT_EQ((std::vector<std::string>{"authorization:", "authorization:Digest username=\"alice\""}),
              answersFor(post));
    {
        std::lock_guard<std::mutex> guard(gLock);
        EXPECT_EQ("POST", gInputs.method);
        // Digest of the three body bytes "abc".
        EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", gInputs.bodyDigest);
        // Cleared so that the later leg must record the digest again.
        gInputs = {};
    }
    QvMemStore kept;
    ASSERT_TRUE(body->getCachedData(kept).succeeded());
    // The kept digest is 16 bytes, the length of an MD5 digest.
    EXPECT_EQ(16u, kept.getSize());
    // Sending reads the whole body from its start.
    ASSERT_TRUE(body->start(7, {}).succeeded());
    std::string sent;
    std::shared_ptr<jscheduler::JAsyncBuffer> buffer;
    // Reads until a call returns anything but eNoError, releasing each buffer after it is copied.
    while (body->readNext(buffer).getCode() == QvError::eNoError) {
        sent.append(reinterpret_cast<const char*>(buffer->getData()), buffer->getLength());
        body->releaseBuffer(buffer);
    }
    body->stop();
    EXPECT_EQ("abc", sent);

    // A later leg takes the kept digest.
    EXPECT_EQ(2u, answersFor(post).size());
    std::lock_guard<std::mutex> guard(gLock);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", gInputs.bodyDigest);
}

TEST(JSspiDigestAuthFactoryCreator, IsSchemeTwoFromTheStore)
{
    JInetLibraryServiceFactory factory;
    std::shared_ptr<IAuthSspiHelper> helper;
    ASSERT_TRUE(factory.createSspiHelper(helper).succeeded());
    std::shared_ptr<IAuthFactoryCreator> creator;
    ASSERT_TRUE(factory.createSspiDigestAuthFactoryCreator(helper, creator).succeeded());
    // Scheme id 2, and credentials are drawn from source mask 2.
    EXPECT_EQ(2, creator->getSchemeId());
    EXPECT_EQ(2, creator->getCredentialSourceMask());
    // Matching ignores case: a lowercase "digest" challenge is accepted.
    EXPECT_TRUE(creator->matchesScheme(u"digest realm=\"r\""));
    EXPECT_FALSE(creator->matchesScheme(u"Basic"));
    EXPECT_EQ("Digest", utf8(creator->createAuthFactory()->getScheme()));
}

} // namespace
} // namespace sockets::jinet::sspi_digest_test
