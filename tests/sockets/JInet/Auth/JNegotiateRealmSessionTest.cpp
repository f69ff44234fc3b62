#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Auth/JNegotiateAuthSession.h"
#include "sockets/JInet/Auth/JSspiAuthFactoryBase.h"
#include "tests/support/KerberosRealm.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptedAuthProxy.h"
#include "tests/support/sockets/ConnectStageRun.h"
#include "tests/support/sockets/TestCredentialsSource.h"

namespace sockets::jinet::negotiate_realm_session_test {
namespace {

using qvtest::ScopedEnvironmentVariable;
using qvtest::ScriptedAuthProxy;

struct SecondLegCase
{
    const char* name;
    std::string challenge;  // the proxy's answer to the first leg
    std::string outcome;
    std::string failureText;
};

// The real Negotiate package against a realm on loopback: the first leg gets a
// ticket for the proxy, the proxy answers with a second-leg challenge.
class JNegotiateRealmSession : public ::testing::TestWithParam<SecondLegCase>
{
protected:
    void SetUp() override
    {
        if (const std::string why = _realm.startOrExplain(); !why.empty()) GTEST_SKIP() << why;
        _config.emplace("KRB5_CONFIG", _realm.clientConfig().string());
        _cache.emplace("KRB5CCNAME", _realm.credentialsCache());
    }

    qvtest::KerberosRealm _realm{qvtest::proxyRealmOptions()};
    std::optional<ScopedEnvironmentVariable> _config;
    std::optional<ScopedEnvironmentVariable> _cache;
};

TEST_P(JNegotiateRealmSession, SecondLegToken)
{
    const SecondLegCase& c = GetParam();
    ScriptedAuthProxy proxy({ScriptedAuthProxy::challenge({c.challenge})});
    auto source = std::make_shared<test::TestCredentialsSource>();
    source->add({u"NTLM", u""}, u"alice", u"Secret-1");
    auto authenticator =
        std::make_shared<JSspiAuthenticator<JNegotiateAuthSession>>(std::make_shared<JAuthSspiHelper>());
    authenticator->setCredentialsSource(source);
    authenticator->setChallenge(u"proxy.qv.test : 3128", u"Negotiate");
    authenticator->setStatus(407);

    const test::ConnectStageOutcome run = test::runConnectStage(proxy.port(), authenticator);
    EXPECT_EQ(c.outcome, run.outcome) << _realm.logs();
    EXPECT_NE(std::string::npos, run.failureText.find(c.failureText)) << run.failureText;
    // The first leg carried a Kerberos token for the proxy.
    const std::vector<qvtest::ProxyRequestRecord> requests = proxy.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(0u, requests[0].request.header("Proxy-Authorization").rfind("Negotiate YII", 0));
}

constexpr const char* kUpdateFailed = "Unexpected error updating the security context for Negotiate authentication";

INSTANTIATE_TEST_SUITE_P(
    Table, JNegotiateRealmSession,
    ::testing::Values(SecondLegCase{"PaddingOnly", "Negotiate ==", "failed:4005", kUpdateFailed},
                      SecondLegCase{"OutsideTheAlphabet", "Negotiate !", "failed:4005", kUpdateFailed},
                      // Blanks after the scheme are no token: the proxy refused the first one.
                      SecondLegCase{"Blank", "Negotiate    ", "failed:2006",
                                    "Invalid user credentials for Negotiate authentication"},
                      // Bytes that are no token at all reach the package, which refuses them.
                      SecondLegCase{"NotAToken", "Negotiate bm90IGEgdG9rZW4=", "failed:4005", kUpdateFailed}),
    [](const ::testing::TestParamInfo<SecondLegCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sockets::jinet::negotiate_realm_session_test
