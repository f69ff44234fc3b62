/*
 * Tests the Basic proxy authentication session. It covers realm parsing, refusing other schemes,
 * encoding stored credentials into the Authorization answer, the order of key lookups, failure
 * after a repeated challenge, source answers that are not credentials, and cancellation. It also
 * tests scheme matching, the Basic factory creator, and the real credentials store persisted in a
 * temporary registry. The fixture's startSession builds a session through JBasicAuthenticator, and
 * every answer is recorded as a text in listener.answers.
 */
#include "sockets/JInet/Auth/JBasicAuthSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JHttp/JHttpRequest.h"
#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"
#include "sockets/JInet/Auth/IAuthListener.h"
#include "sockets/JInet/Auth/IAuthSession.h"
#include "sockets/JInet/Auth/JAuthSchemeMatch.h"
#include "sockets/JInet/Auth/JBasicAuthFactoryCreator.h"
#include "sockets/JInet/Auth/JBasicAuthenticator.h"
#include "sockets/JInet/Auth/JCredentialsStore.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/AuthAnswerRecorder.h"
#include "tests/support/sockets/TestCredentialsSource.h"

namespace sockets::jinet {
namespace {

using qvtest::utf8;
using test::TestCredentialsSource;

// Used both as the session target and as the proxy half of the second lookup key.
constexpr const QvChar* kTarget = u"HTTP proxy.test 127.0.0.9 3128";

class JBasicAuthSessionTest : public ::testing::Test
{
protected:
    // The authenticator's session for the challenge, started; null when none was made.
    std::shared_ptr<IAuthSession> startSession(const QvString& challenge)
    {
        JBasicAuthenticator authenticator;
        authenticator.setCredentialsSource(source);
        authenticator.setChallenge(kTarget, challenge);
        // 407 marks the challenge as coming from a proxy.
        authenticator.setStatus(407);
        // Null when the challenge is not Basic; the caller then gets null back.
        std::shared_ptr<IAuthSession> session = authenticator.createSession();
        if (!session) return nullptr;
        // The listener is set before start because start can already answer, synchronously, with
        // the credentials it finds.
        session->setListener(&listener);
        session->start(scheduler, 10000, request);
        return session;
    }

    std::shared_ptr<TestCredentialsSource> source = std::make_shared<TestCredentialsSource>();
    test::AuthAnswerRecorder listener;
    jhttp::JHttpRequest request;
    jscheduler::JScheduler scheduler;
};

TEST_F(JBasicAuthSessionTest, RealmOfTheChallenge)
{
    struct Case
    {
        const QvChar* challenge;
        const QvChar* realm;
    };
    // A realm is taken only from a lowercase realm key followed by a quoted value with a closing
    // quote. An empty, unquoted, unclosed or uppercase-keyed realm falls back to unspecified
    // realm. The scheme word itself matches in any case.
    const Case cases[] = {
        {u"Basic realm=\"corp\"", u"corp"},
        {u"basic realm=\"corp\"", u"corp"},
        {u"BASIC realm=\"a b\", charset=\"UTF-8\"", u"a b"},
        {u"Basic realm=\"\"", u"unspecified realm"},
        {u"Basic", u"unspecified realm"},
        {u"Basic realm=corp", u"unspecified realm"},
        {u"Basic realm=\"open", u"unspecified realm"},
        {u"Basic REALM=\"corp\"", u"unspecified realm"},
        // The search starts at character 6: a realm glued to the scheme is not seen.
        {u"Basicrealm=\"corp\"", u"unspecified realm"},
    };
    for (const Case& c : cases) {
        JBasicAuthSession session(source);
        ASSERT_EQ(QvError::eNoError, session.init(kTarget, c.challenge).getCode()) << utf8(c.challenge);
        EXPECT_EQ(utf8(c.realm), utf8(session.getRealm())) << utf8(c.challenge);
        // The credential scheme is Basic whatever the case of the challenge's scheme word.
        EXPECT_EQ("Basic", utf8(session.getCredentialScheme()));
    }
}

TEST_F(JBasicAuthSessionTest, OtherSchemesAreRefused)
{
    // Bas is shorter than the scheme name and an empty challenge has no scheme at all, so both are
    // refused just as Digest is.
    for (const QvChar* challenge : {u"Digest realm=\"corp\"", u"Bas", u""}) {
        JBasicAuthSession session(source);
        const QvResult result = session.init(kTarget, challenge);
        EXPECT_EQ(QvError::eBadProtocol, result.getCode()) << utf8(challenge);
        EXPECT_EQ(0u, std::u16string(result.getMessage()).find(u"Basic auth not supported")) << utf8(challenge);
    }
    // The authenticator refuses to make a session for a non-Basic challenge.
    EXPECT_EQ(nullptr, startSession(u"NTLM"));
}

TEST_F(JBasicAuthSessionTest, StoredCredentialsGoOutAsUtf8InBase64)
{
    struct Case
    {
        const QvChar* user;
        const QvChar* password;
        std::string value;
    };
    // Non-ASCII user names and passwords are encoded from UTF-8. An empty user and password still
    // produce an answer.
    const Case cases[] = {
        {u"alice", u"secret", "Basic YWxpY2U6c2VjcmV0"},
        // "jürgen:pässwörd" and "用户:密码" in UTF-8.
        {u"j\u00fcrgen", u"p\u00e4ssw\u00f6rd", "Basic asO8cmdlbjpww6Rzc3fDtnJk"},
        {u"\u7528\u6237", u"\u5bc6\u7801", "Basic 55So5oi3OuWvhueggQ=="},
        {u"", u"", "Basic Og=="},
    };
    for (const Case& c : cases) {
        // A new source for each case, so only this case's entry can be found.
        source = std::make_shared<TestCredentialsSource>();
        source->add({u"Basic", u"corp"}, c.user, c.password);
        listener.answers.clear();
        startSession(u"Basic realm=\"corp\"");
        EXPECT_EQ(std::vector<std::string>{"authorization:" + c.value}, listener.answers) << utf8(c.user);
    }
}

TEST_F(JBasicAuthSessionTest, LooksUpTheRealmKeyThenTheProxyKey)
{
    // Only the proxy key holds credentials, so the realm lookup misses and the session falls back
    // to the proxy key.
    source->add({u"Basic", kTarget}, u"bob", u"pw");
    const auto session = startSession(u"Basic realm=\"corp\"");
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(std::vector<std::string>{"authorization:Basic Ym9iOnB3"}, listener.answers);
    const std::vector<JCredentialsKey> expected{{u"Basic", u"corp"}, {u"Basic", kTarget}};
    // The source saw the realm key first and the target key second.
    EXPECT_EQ(expected, source->requestedKeys());
}

TEST_F(JBasicAuthSessionTest, SecondChallengeInvalidatesBothKeysAndFails)
{
    source->add({u"Basic", u"corp"}, u"alice", u"wrong");
    const auto session = startSession(u"Basic realm=\"corp\"");
    ASSERT_NE(nullptr, session);
    listener.answers.clear();

    // A second challenge after the session has already answered means the proxy refused those
    // credentials.
    session->handleChallenge(u"Basic realm=\"corp\"");

    EXPECT_EQ(std::vector<std::string>{"failed:2006:Invalid user credentials for Basic authentication"},
              listener.answers);
    const std::vector<JCredentialsKey> expected{{u"Basic", u"corp"}, {u"Basic", kTarget}};
    // Both keys are invalidated, realm first, so neither entry is offered again.
    EXPECT_EQ(expected, source->invalidated());
}

TEST_F(JBasicAuthSessionTest, SourceAnswersOtherThanCredentials)
{
    // The source is empty, so the session fails with No credentials.
    startSession(u"Basic realm=\"corp\"");
    ASSERT_EQ(1u, listener.answers.size());
    EXPECT_EQ(0u, listener.answers[0].find("failed:2008:No credentials"));

    listener.answers.clear();
    // Basic cannot use the system credentials, so this answer ends the session as aborted.
    source->answerWithSystemCredentials();
    startSession(u"Basic realm=\"corp\"");
    EXPECT_EQ(std::vector<std::string>{"aborted"}, listener.answers);

    // Calls the callbacks directly on a session that was never started, to check how each one maps
    // to a listener answer.
    JBasicAuthSession session(source);
    session.setListener(&listener);
    listener.answers.clear();
    session.onAcquisitionAborted();
    session.onCredentialsTimeout();
    EXPECT_EQ((std::vector<std::string>{"aborted", "timedOut"}), listener.answers);
}

TEST_F(JBasicAuthSessionTest, CancelledSessionIsSilent)
{
    source->add({u"Basic", u"corp"}, u"alice", u"secret");
    const auto session = startSession(u"Basic realm=\"corp\"");
    ASSERT_NE(nullptr, session);
    listener.answers.clear();
    session->cancel();
    // After cancel, a later challenge produces no answer at all.
    session->handleChallenge(u"Basic realm=\"corp\"");
    EXPECT_TRUE(listener.answers.empty());
    // Cancel is passed on to the source exactly once.
    EXPECT_EQ(1, source->cancels());
}

TEST(JAuthSchemeMatch, CaseInsensitivePrefixOverTheNameLength)
{
    struct Case
    {
        const QvChar* name;
        const QvChar* text;
        bool matches;
    };
    // Only as many characters as the name has are compared, case-insensitively. NTLMX therefore
    // matches NTLM, while a text shorter than the name, or an empty one, never matches.
    const Case cases[] = {
        {u"Basic", u"Basic realm=\"x\"", true}, {u"Basic", u"bAsIc", true},  {u"NTLM", u"NTLMX", true},
        {u"NTLM", u"NTL", false},               {u"Basic", u"Digest", false}, {u"Basic", u"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matches, authSchemeMatches(c.name, c.text)) << utf8(c.name) << " / " << utf8(c.text);
    }
}

TEST(JBasicAuthFactoryCreator, IsSchemeOneFromTheStoreAndMakesBasicAuthenticators)
{
    std::shared_ptr<IAuthFactoryCreator> creator;
    JInetLibraryServiceFactory factory;
    ASSERT_EQ(QvError::eNoError, factory.createBasicAuthFactoryCreator(creator).getCode());
    ASSERT_TRUE(std::dynamic_pointer_cast<JBasicAuthFactoryCreator>(creator));
    // Scheme id 1 and mask 2 are what the provider uses to choose this creator. Mask 2 leaves out
    // source 1, the system credentials.
    EXPECT_EQ(1, creator->getSchemeId());
    EXPECT_EQ(2, creator->getCredentialSourceMask());
    EXPECT_TRUE(creator->matchesScheme(u"basic realm=\"r\""));
    EXPECT_FALSE(creator->matchesScheme(u"NTLM"));

    const std::shared_ptr<IAuthFactory> authenticator = creator->createAuthFactory();
    ASSERT_NE(nullptr, authenticator);
    EXPECT_EQ("Basic", utf8(authenticator->getScheme()));
    authenticator->setStatus(407);
    // The status is stored and read back unchanged.
    EXPECT_EQ(407, authenticator->getStatus());
    EXPECT_TRUE(authenticator->matches(u"BASIC"));
    EXPECT_FALSE(authenticator->matches(u"Negotiate"));
}

// The realm entry a user entered for proxy A is not offered to proxy B whose challenge
// names the same realm; proxy A still gets it, also from the stored entry after reload.
TEST(JBasicAuthSessionWithTheStore, StoredCredentialsStayWithTheirProxy)
{
    // The environment variable points registry storage at a temporary root for this test only.
    qvtest::TemporaryRegistryRoot root;
    qvtest::ScopedEnvironmentVariable registryRoot{"QV_REGISTRY_ROOT", root.path().string()};
    JInetConfig config;
    config.setPersistentStorage(std::make_shared<JInetPersistentRegistryStorage>());
    config.setProductConfig(std::make_shared<JInetProductConfig>(QvClearEntry::kCurrentUser, 1,
                                                                 u"Software/MorvaneInc/Tessarin", u"", u"", false, true));
    auto store = std::make_shared<JCredentialsStore>();
    store->setConfig(&config);
    // The store is loaded from that storage before it is used.
    store->load();
    const QvString proxyA(u"HTTP 127.0.0.10 : 3128");
    const QvString proxyB(u"HTTP 127.0.0.11 : 3128");
    JUserCredentials entered;
    entered.getSecond() = u"alice";
    entered.getThird() = u"secret";
    // Stores the entered credentials under the realm key, bound to proxy A through the proxy key.
    store->onAcquired({u"Basic", u"R"}, {u"Basic", proxyA}, entered, true);

    jscheduler::JScheduler scheduler;
    jhttp::JHttpRequest request;
    // The first answer of a Basic session for the proxy.
    auto answerFor = [&](const QvString& proxy) {
        // Each call builds a new authenticator and recorder, so answers from earlier calls cannot
        // leak in.
        JBasicAuthenticator authenticator;
        authenticator.setCredentialsSource(store);
        authenticator.setChallenge(proxy, u"Basic realm=\"R\"");
        authenticator.setStatus(407);
        test::AuthAnswerRecorder recorder;
        const std::shared_ptr<IAuthSession> session = authenticator.createSession();
        if (!session) return std::string("no session");
        session->setListener(&recorder);
        session->start(scheduler, 10000, request);
        // When there is exactly one answer, this returns its first 28 characters: the 14 of
        // authorization:, then Basic and a space, then 8 characters of the encoded value.
        // Otherwise it returns a marker text.
        return recorder.answers.size() == 1 ? recorder.answers[0].substr(0, 28) : std::string("answers");
    };

    EXPECT_EQ("authorization:Basic YWxpY2U6", answerFor(proxyA));
    EXPECT_TRUE(answerFor(proxyB).starts_with("failed:2008:No credentials"));
    // Re-reads the persisted entries, so the two checks below show that the binding to proxy A
    // survives storage.
    store->reload();
    EXPECT_EQ("authorization:Basic YWxpY2U6", answerFor(proxyA));
    EXPECT_TRUE(answerFor(proxyB).starts_with("failed:2008:No credentials"));
}

} // namespace
} // namespace sockets::jinet
