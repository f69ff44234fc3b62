/*
 * Tests the Negotiate package against Kerberos. acquireNegotiate wraps outbound credential
 * acquisition, and firstToken asks initializeSecurityContext for the first token, retrying once
 * with a larger buffer. acceptedClient passes that token to GSS-API acceptance and returns the
 * client principal it finds. NegotiateRealmTest starts a loopback realm and points the Kerberos
 * environment variables at its configuration, credentials cache and keytab, skipping the test when
 * the realm cannot start.
 */
#include <gssapi/gssapi.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sspi/SecurityInterface.h"
#include "tests/support/KerberosRealm.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace negotiate_test {
namespace {

using namespace platform::sspi;
using qvtest::ScopedEnvironmentVariable;

SecurityStatus acquireNegotiate(const char16_t* principal, const SecWinntAuthIdentityW* identity,
                                CredHandle& credentials)
{
    // The const_cast is needed because acquireCredentialsHandle takes a non-const identity
    // pointer.
    return acquireCredentialsHandle(principal, u"Negotiate", kSecpkgCredOutbound, nullptr,
                                    const_cast<SecWinntAuthIdentityW*>(identity), nullptr, nullptr, &credentials,
                                    nullptr);
}

// The first token for the target, growing the buffer from the usual 1024
// bytes when the package asks for more. Nothing when a step fails.
std::optional<std::vector<std::uint8_t>> firstToken(CredHandle& credentials, const char16_t* target,
                                                    CtxtHandle& context, SecurityStatus& status)
{
    std::vector<std::uint8_t> token(1024);
    SecBuffer buffer{static_cast<std::uint32_t>(token.size()), kSecbufferToken, token.data()};
    SecBufferDesc output{kSecbufferVersion, 1, &buffer};
    status = initializeSecurityContext(&credentials, nullptr, target, kIscReqStream, 0, kSecurityNativeDrep, nullptr,
                                       0, &context, &output, nullptr, nullptr);
    // On kSecEBufferTooSmall, cbBuffer holds the size needed. The retry passes back the context
    // from the first call.
    if (status == kSecEBufferTooSmall) {
        token.resize(buffer.cbBuffer);
        buffer.pvBuffer = token.data();
        status = initializeSecurityContext(&credentials, &context, target, kIscReqStream, 0, kSecurityNativeDrep,
                                           nullptr, 0, &context, &output, nullptr, nullptr);
    }
    // Both continue-needed and OK count as a token. cbBuffer then holds its real length, and the
    // vector is trimmed to it.
    if (status != kSecIContinueNeeded && status != kSecEOk) return std::nullopt;
    token.resize(buffer.cbBuffer);
    return token;
}

// The client principal that an acceptor holding the realm's service keys
// finds in the token.
std::string acceptedClient(const std::vector<std::uint8_t>& token)
{
    OM_uint32 minor = 0;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    gss_buffer_desc input = {token.size(), const_cast<std::uint8_t*>(token.data())};
    gss_name_t client = GSS_C_NO_NAME;
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
    // GSS_C_NO_CREDENTIAL makes acceptance use the default acceptor keys, which come from the
    // keytab named by KRB5_KTNAME.
    const OM_uint32 major = gss_accept_sec_context(&minor, &context, GSS_C_NO_CREDENTIAL, &input,
                                                   GSS_C_NO_CHANNEL_BINDINGS, &client, nullptr, &output, nullptr,
                                                   nullptr, nullptr);
    std::string name;
    // Only a complete acceptance yields a name. Otherwise the empty string is returned, and the
    // comparison with the expected principal fails.
    if (major == GSS_S_COMPLETE) {
        gss_buffer_desc display = GSS_C_EMPTY_BUFFER;
        gss_display_name(&minor, client, &display, nullptr);
        name.assign(static_cast<const char*>(display.value), display.length);
        gss_release_buffer(&minor, &display);
    }
    gss_release_buffer(&minor, &output);
    gss_release_name(&minor, &client);
    gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    return name;
}

TEST(NegotiateTest, ProxyKnownOnlyByAddressFailsAtAcquisition)
{
    // IPv4 and IPv6 addresses, bare or bracketed, and an empty host all fail at acquisition and
    // leave the credentials empty.
    for (const char16_t* target : {u"HTTP@127.0.0.1", u"HTTP@::1", u"HTTP@[::1]", u"HTTP@"}) {
        CredHandle credentials;
        EXPECT_EQ(acquireNegotiate(target, nullptr, credentials), kSecEInternalError);
        EXPECT_TRUE(credentials.empty());
    }
}

// A realm on loopback with the proxy's service key and one user.
class NegotiateRealmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // startOrExplain returns an empty string on success, or the reason the realm could not
        // start.
        if (const std::string why = _realm.startOrExplain(); !why.empty()) GTEST_SKIP() << why;
        _config.emplace("KRB5_CONFIG", _realm.clientConfig().string());
        _cache.emplace("KRB5CCNAME", _realm.credentialsCache());
        // The FILE: prefix names the keytab type for KRB5_KTNAME.
        _keytab.emplace("KRB5_KTNAME", "FILE:" + _realm.keytab().string());
    }
    void TearDown() override
    {
        if (!_context.empty()) deleteSecurityContext(&_context);
        if (!_credentials.empty()) freeCredentialsHandle(&_credentials);
    }

    qvtest::KerberosRealm _realm{qvtest::proxyRealmOptions()};
    std::optional<ScopedEnvironmentVariable> _config;
    std::optional<ScopedEnvironmentVariable> _cache;
    std::optional<ScopedEnvironmentVariable> _keytab;
    ScopedEnvironmentVariable _noReplayCache{"KRB5RCACHETYPE", "none"};
    CredHandle _credentials;
    CtxtHandle _context;
};

TEST_F(NegotiateRealmTest, TicketInTheDefaultCacheGivesATokenForTheProxy)
{
    // No ticket yet: nothing to acquire.
    EXPECT_EQ(acquireNegotiate(nullptr, nullptr, _credentials), kSecEInternalError);

    // Puts alice's ticket into the default cache named by KRB5CCNAME.
    _realm.obtainTicket("alice");
    ASSERT_EQ(acquireNegotiate(u"HTTP@proxy.qv.test", nullptr, _credentials), kSecEOk);
    SecurityStatus status = kSecEInternalError;
    const auto token = firstToken(_credentials, u"HTTP@proxy.qv.test", _context, status);
    ASSERT_TRUE(token) << "status " << std::hex << status << "\n" << _realm.logs();
    // A first token here is answered with continue-needed rather than OK.
    EXPECT_EQ(status, kSecIContinueNeeded);
    EXPECT_EQ(acceptedClient(*token), "alice@QV.TEST");
}

TEST_F(NegotiateRealmTest, PasswordObtainsTheTicketFirst)
{
    // The realm is the domain upper-cased.
    const SecWinntAuthIdentityW identity = authIdentityOf(u"alice", u"qv.test", u"Secret-1");
    // Given an identity, acquisition obtains alice's ticket with the password itself.
    ASSERT_EQ(acquireNegotiate(nullptr, &identity, _credentials), kSecEOk) << _realm.logs();
    SecurityStatus status = kSecEInternalError;
    const auto token = firstToken(_credentials, u"HTTP@proxy.qv.test", _context, status);
    ASSERT_TRUE(token) << "status " << std::hex << status << "\n" << _realm.logs();
    EXPECT_EQ(acceptedClient(*token), "alice@QV.TEST");

    // A proxy known only by its address has no service principal.
    CtxtHandle byAddress;
    // The same credentials fail at the context step for an address target, and byAddress stays
    // empty.
    EXPECT_FALSE(firstToken(_credentials, u"HTTP@127.0.0.1", byAddress, status));
    EXPECT_EQ(status, kSecEInternalError);
    EXPECT_TRUE(byAddress.empty());
}

TEST_F(NegotiateRealmTest, WrongPasswordOrUnknownServiceFails)
{
    const SecWinntAuthIdentityW wrong = authIdentityOf(u"alice", u"", u"wrong");
    // A wrong password fails at acquisition and leaves the credentials empty.
    EXPECT_EQ(acquireNegotiate(nullptr, &wrong, _credentials), kSecEInternalError);
    EXPECT_TRUE(_credentials.empty());

    const SecWinntAuthIdentityW right = authIdentityOf(u"alice", u"", u"Secret-1");
    ASSERT_EQ(acquireNegotiate(nullptr, &right, _credentials), kSecEOk);
    SecurityStatus status = kSecEOk;
    // Acquisition succeeds, but a service principal unknown to the realm fails the first token.
    // The check accepts any status other than OK.
    EXPECT_FALSE(firstToken(_credentials, u"HTTP@other.qv.test", _context, status));
    EXPECT_NE(status, kSecEOk);
}

}  // namespace
}  // namespace negotiate_test
