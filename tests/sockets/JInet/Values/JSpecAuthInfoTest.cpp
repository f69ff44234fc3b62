/*
 * Checks the challenge handling in JSpecAuthInfo and JSpecExtra. extractRealm reads the realm
 * parameter from one challenge text, and credentialSchemeName groups scheme numbers into
 * credential families. createAuthenticator asks a JAuthProvider for an authenticator, and
 * captureChallenges picks challenge values out of an answer's header fields. The provider is built
 * from fakes, whose factory creator records each request it serves.
 */
#include "sockets/JInet/Values/JSpecAuthInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet {
namespace {

using qvtest::utf8;

TEST(JSpecAuthInfoTest, ExtractRealmReadsTheRealmParameter)
{
    struct Case
    {
        const QvChar* challenge;
        const char* realm;
    };
    // A quoted value runs to its closing quote, keeping commas, or to the end if the quote never
    // closes. An unquoted value stops at a comma or a line break, and whitespace and line breaks
    // before the parameter are skipped. The name is matched case-sensitively, so "Realm" yields an
    // empty text.
    const Case cases[] = {
        {u"Basic realm=\"Corp Proxy\"", "Corp Proxy"},
        {u"Basic realm=\"Corp, Inc\", charset=\"UTF-8\"", "Corp, Inc"},
        {u"Basic realm=corp,charset=UTF-8", "corp"},
        {u"Digest  \r\n realm=plain\r\nnext", "plain"},
        {u"Basic realm=tail", "tail"},
        {u"Basic realm=\"unterminated", "unterminated"},
        {u"Basic realm=\"\"", ""},
        {u"Basic", ""},
        {u"Basic   ", ""},
        {u"NTLM", ""},
        {u"Basic charset=\"UTF-8\"", ""},
        {u"Basic Realm=\"upper\"", ""},
        {u"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.realm, utf8(extractRealm(c.challenge))) << utf8(c.challenge);
}

TEST(JSpecAuthInfoTest, CredentialFamiliesOfTheSchemes)
{
    // Schemes 1 and 2 share the Basic family and 3 to 5 the NTLM family, while 0 and 6 have none.
    const char* expected[] = {"", "Basic", "Basic", "NTLM", "NTLM", "NTLM", ""};
    for (int32 scheme = 0; scheme <= 6; ++scheme) EXPECT_EQ(expected[scheme], utf8(credentialSchemeName(scheme)));
}

TEST(JSpecAuthInfoTest, CreateAuthenticatorHandsTheChallengeAndStatusToTheProvidersAuthenticator)
{
    auto store = std::make_shared<servicefakes::FakeCredentialsStore>();
    auto system = std::make_shared<servicefakes::FakeCredentialsSource>();
    JAuthProvider provider(store, system);
    auto basic = std::make_shared<servicefakes::FakeAuthFactoryCreator>(1, 2);
    provider.addCreator(basic);

    JSpecAuthInfo info;
    info.scheme = 1;
    info.credentialKind = 2;
    info.challengeText = u"Basic realm=\"corp\"";
    // While status is 0, no authenticator is made and the creator is never asked.
    EXPECT_EQ(nullptr, info.createAuthenticator(provider, u"proxy : 8080"));
    EXPECT_TRUE(basic->made.empty());

    info.status = 407;
    // With status 407, the creator (built with the same 1 and 2 as the info) receives the target
    // text, the challenge, the status and the provider's store as its source.
    ASSERT_NE(nullptr, info.createAuthenticator(provider, u"proxy : 8080"));
    ASSERT_EQ(1u, basic->made.size());
    EXPECT_EQ("proxy : 8080", utf8(basic->made[0]->target));
    EXPECT_EQ("Basic realm=\"corp\"", utf8(basic->made[0]->challenge));
    EXPECT_EQ(407, basic->made[0]->status);
    EXPECT_EQ(store, basic->made[0]->source);

    // No creator offers Basic with the user's own credentials.
    info.credentialKind = 1;
    EXPECT_EQ(nullptr, info.createAuthenticator(provider, u"proxy : 8080"));
}

TEST(JSpecAuthInfoTest, ChallengeCaptureKeepsTheChallengesOfTheLastAnswer)
{
    const JSpecExtra::HeaderFields proxyAnswer = {
        {u"Proxy-Authenticate", u"NTLM"},
        {u"Content-Length", u"0"},
        {u"proxy-authenticate", u"Basic realm=\"corp\""},
        {u"WWW-Authenticate", u"Negotiate"},
    };
    JSpecExtra extra;
    // For 407, only Proxy-Authenticate fields count, matched regardless of case and kept in order.
    extra.captureChallenges(407, proxyAnswer);
    EXPECT_EQ(407, extra.challengeStatus);
    ASSERT_EQ(2u, extra.challenges.size());
    EXPECT_EQ("NTLM", utf8(extra.challenges[0]));
    EXPECT_EQ("Basic realm=\"corp\"", utf8(extra.challenges[1]));

    // Each capture replaces the last one. 401 keeps only the WWW-Authenticate value, and 200
    // clears the list and sets the status to 0.
    extra.captureChallenges(401, proxyAnswer);
    EXPECT_EQ(401, extra.challengeStatus);
    ASSERT_EQ(1u, extra.challenges.size());
    EXPECT_EQ("Negotiate", utf8(extra.challenges[0]));

    extra.captureChallenges(200, proxyAnswer);
    EXPECT_EQ(0, extra.challengeStatus);
    EXPECT_TRUE(extra.challenges.empty());
}

TEST(JSpecAuthInfoTest, ChallengeCaptureSplitsListsAndKeepsTheFirstOnes)
{
    JSpecExtra extra;
    // The comma after the bare NTLM starts a new challenge, and values from later fields follow in
    // order.
    extra.captureChallenges(407, {{u"Proxy-Authenticate", u"NTLM, Basic realm=\"corp\""},
                                  {u"Proxy-Authenticate", u"Negotiate"}});
    std::vector<std::string> kept;
    for (const QvString& challenge : extra.challenges) kept.push_back(utf8(challenge));
    EXPECT_EQ((std::vector<std::string>{"NTLM", "Basic realm=\"corp\"", "Negotiate"}), kept);

    // One answer with a thousand challenges: the first ones are kept.
    JSpecExtra::HeaderFields many;
    for (int index = 0; index < 1000; ++index) {
        many.emplace_back(u"Proxy-Authenticate", qvtest::qvString("Basic realm=\"r" + std::to_string(index) + "\""));
    }
    extra.captureChallenges(407, many);
    ASSERT_EQ(JSpecExtra::kMaxChallenges, extra.challenges.size());
    EXPECT_EQ("Basic realm=\"r0\"", utf8(extra.challenges.front()));
    // r0 through r15 are kept, so the bound is 16 challenges.
    EXPECT_EQ("Basic realm=\"r15\"", utf8(extra.challenges.back()));
    // The bound counts challenges, not fields.
    std::string list = "Basic realm=\"a\"";
    for (int index = 1; index < 40; ++index) list += ", Basic realm=\"a" + std::to_string(index) + "\"";
    extra.captureChallenges(407, {{u"Proxy-Authenticate", qvtest::qvString(list)}});
    EXPECT_EQ(JSpecExtra::kMaxChallenges, extra.challenges.size());
}

} // namespace
} // namespace sockets::jinet
