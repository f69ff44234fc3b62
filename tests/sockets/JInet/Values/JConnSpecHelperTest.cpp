/*
 * Tests how JConnSpecHelper asks a JAuthProvider for the credentials of a proxied connection spec
 * that got a 407. KeyedCredentialsStore stands in for the store. It records each question, then
 * answers with the first entry matching the primary key, else the fallback key, else no
 * credentials. proxiedSpec builds an HTTP proxy spec at proxy.example:8080 with a chosen scheme,
 * credential kind and challenge. Tests then check which keys were asked and which credentials the
 * helper keeps.
 */
#include "sockets/JInet/Values/JConnSpecHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet {
namespace {

using qvtest::utf8;

// A credentials store that holds entries under keys and notes every question.
class KeyedCredentialsStore final : public servicefakes::FakeCredentialsStore
{
public:
    struct Entry
    {
        JCredentialsKey key;
        QvString domain;
        QvString user;
        QvString password;
    };

    void getCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                        IAcquireCredentialsListener& requester) override
    {
        // Format "scheme|second/fallbackScheme|fallbackSecond", e.g. "Basic|proxy.example :
        // 8080/Basic|corp".
        questions.push_back(utf8(key.scheme) + "|" + utf8(key.second) + "/" + utf8(fallbackKey.scheme) + "|" +
                            utf8(fallbackKey.second));
        // The primary key is tried before the fallback. A key with an empty scheme never matches,
        // even if an entry holds the same key.
        for (const JCredentialsKey* wanted : {&key, &fallbackKey}) {
            for (const Entry& entry : entries) {
                if (entry.key == *wanted && wanted->scheme.getLength() != 0) {
                    JUserCredentials credentials;
                    credentials.getFirst() = entry.domain;
                    credentials.getSecond() = entry.user;
                    credentials.getThird() = entry.password;
                    // Only the first match answers; the return keeps the requester from also
                    // getting the no-credentials answer.
                    requester.onCredentials(credentials);
                    return;
                }
            }
        }
        servicefakes::answerNoCredentials(requester);
    }

    std::vector<Entry> entries;
    std::vector<std::string> questions;
};

std::shared_ptr<JConnectionSpec> proxiedSpec(int32 scheme, int32 credentialKind, const QvString& challenge)
{
    auto spec = std::make_shared<JConnectionSpec>();
    spec->method = 2;
    spec->proxy.type = eProxyHttp;
    spec->proxy.host = u"proxy.example";
    spec->proxy.port = 8080;
    // 407 is HTTP's Proxy Authentication Required status, which makes this spec a proxy challenge.
    spec->authInfo.status = 407;
    spec->authInfo.scheme = scheme;
    spec->authInfo.credentialKind = credentialKind;
    spec->authInfo.challengeText = challenge;
    return spec;
}

class JConnSpecHelperTest : public ::testing::Test
{
protected:
    std::shared_ptr<KeyedCredentialsStore> store = std::make_shared<KeyedCredentialsStore>();
    JAuthProvider provider{store, std::make_shared<servicefakes::FakeCredentialsSource>()};
};

TEST_F(JConnSpecHelperTest, UserOwnCredentialsNeverAskTheStore)
{
    // Credential kinds 1 and 0 both fail without any question to the store; the other tests use
    // kind 2, which does ask.
    JConnSpecHelper helper(proxiedSpec(3, 1, u"NTLM"));
    EXPECT_FALSE(helper.acquireCredentials(provider));
    JConnSpecHelper without(proxiedSpec(3, 0, u"NTLM"));
    EXPECT_FALSE(without.acquireCredentials(provider));
    EXPECT_TRUE(store->questions.empty());
}

TEST_F(JConnSpecHelperTest, AsksUnderTheProxyKeyFirstAndTheRealmAsFallback)
{
    struct Case
    {
        int32 scheme;
        const QvChar* challenge;
        const char* question;
    };
    // Digest (2) is asked under Basic with its realm as the fallback. NTLM (3) and Negotiate (5)
    // are asked under NTLM with an empty fallback second, ignoring any realm.
    const Case cases[] = {
        {1, u"Basic realm=\"corp\"", "Basic|proxy.example : 8080/Basic|corp"},
        {2, u"Digest realm=\"dig\", nonce=\"1\"", "Basic|proxy.example : 8080/Basic|dig"},
        {3, u"NTLM realm=\"ignored\"", "NTLM|proxy.example : 8080/NTLM|"},
        {5, u"Negotiate", "NTLM|proxy.example : 8080/NTLM|"},
    };
    for (const Case& c : cases) {
        store->questions.clear();
        JConnSpecHelper helper(proxiedSpec(c.scheme, 2, c.challenge));
        // The store holds no entries yet, so each acquisition fails after its one question.
        EXPECT_FALSE(helper.acquireCredentials(provider));
        EXPECT_EQ(std::vector<std::string>{c.question}, store->questions);
    }
}

TEST_F(JConnSpecHelperTest, CredentialsFoundUnderEitherKeyAreKept)
{
    // This entry matches only the fallback key built from the realm "corp".
    store->entries.push_back({{u"Basic", u"corp"}, u"REALM", u"realm-user", u"realm-secret"});
    JConnSpecHelper byRealm(proxiedSpec(1, 2, u"Basic realm=\"corp\""));
    ASSERT_TRUE(byRealm.acquireCredentials(provider));
    JUserCredentials credentials;
    byRealm.copyCredentials(credentials);
    EXPECT_EQ("REALM", utf8(credentials.getFirst()));
    EXPECT_EQ("realm-user", utf8(credentials.getSecond()));
    EXPECT_EQ("realm-secret", utf8(credentials.getThird()));
    // Held credentials answer without a new question.
    EXPECT_TRUE(byRealm.acquireCredentials(provider));
    // The count stays at 1, the question from the first acquisition.
    EXPECT_EQ(1u, store->questions.size());

    // Now both keys have entries; a fresh helper gets the host entry because the primary key is
    // tried first.
    store->entries.push_back({{u"Basic", u"proxy.example : 8080"}, u"", u"host-user", u"host-secret"});
    JConnSpecHelper byHost(proxiedSpec(1, 2, u"Basic realm=\"corp\""));
    ASSERT_TRUE(byHost.acquireCredentials(provider));
    byHost.copyCredentials(credentials);
    EXPECT_EQ("host-user", utf8(credentials.getSecond()));
}

} // namespace
} // namespace sockets::jinet
