/*
 * Starts real proxies (squid, tinyproxy, dante) in front of a gateway peer and drives them byte by
 * byte from a raw client. The tests cover CONNECT tunnels with no authentication and with Basic,
 * Digest, NTLM and Negotiate, a SOCKS4 connect, and the proxies' lifetimes: stop, restart,
 * destructors, shared-memory cleanup and failed starts. Small helpers parse HTTP answers and build
 * authentication headers with OpenSSL's base64 and MD5. PackageExchange drives the platform
 * security-package layer, so its NTLM, WDigest and Negotiate tokens are checked against a real
 * proxy. Each test gets its own gateway, which proxies reach either through the gw.test name given
 * to squid or by address.
 */
#include "tests/support/ProxyPeers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "platform/sspi/SecurityInterface.h"
#include "tests/peers/RawClient.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/KerberosRealm.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace qvtest {
namespace {

using namespace std::chrono_literals;

// The address the gateway listens on; proxies reach it by name or address.
constexpr const char* kGatewayAddress = "127.0.0.19";

struct HttpAnswer {
    // Headers are kept in arrival order, and repeated names are kept as separate entries, so
    // several Proxy-Authenticate lines stay distinct.
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    std::vector<std::string> values(const std::string& name) const
    {
        // Matches the name without regard to case and returns every value in order. Four challenge
        // lines give four entries, and a missing header gives an empty vector.
        std::vector<std::string> found;
        for (const auto& [key, value] : headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0) {
                found.push_back(value);
            }
        }
        return found;
    }
};

// Reads a response head and the body its Content-Length announces, leaving
// the connection at the start of what comes next.
HttpAnswer readAnswer(RawClient& client)
{
    const std::string head = client.readUntil("\r\n\r\n");
    HttpAnswer answer;
    // The status is the three characters after the first space, so "HTTP/1.1 407 Proxy..." gives
    // 407.
    answer.status = std::stoi(head.substr(head.find(' ') + 1, 3));
    std::size_t start = head.find("\r\n") + 2;
    // The head ends with "\r\n\r\n". Stopping two characters short of the end skips the empty
    // line, and each value has its leading spaces removed.
    while (start < head.size() - 2) {
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        answer.headers.emplace_back(line.substr(0, colon), line.substr(line.find_first_not_of(' ', colon + 1)));
        start = end + 2;
    }
    const auto length = answer.values("Content-Length");
    if (!length.empty()) {
        // The body is read and discarded, so a kept-alive connection (Digest, NTLM) starts its
        // next answer cleanly.
        client.readExactly(std::stoul(length[0]));
    }
    return answer;
}

std::string connectRequest(const std::string& target, const std::string& extraHeaders = "")
{
    // Host repeats the target. Each line in extraHeaders must end with "\r\n", and the final
    // "\r\n" closes the head.
    return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + extraHeaders + "\r\n";
}

std::string base64(const std::string& bytes)
{
    // EVP_EncodeBlock writes 4 characters for every 3 input bytes, padded, plus a terminating NUL,
    // hence the +1. It returns the length without the NUL. For example, "alice:wrong" (11 bytes)
    // gives 16 characters in a 17-byte buffer.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest is printed as lowercase hex, 32 characters for MD5, which is the form the Digest
    // response expects.
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The value of key="value" (or key=value) in a challenge.
std::string challengeParameter(const std::string& challenge, const std::string& key)
{
    // A quoted value runs to the next quote. An unquoted one runs to the next comma or space, or
    // to the end. An absent key gives an empty string.
    std::size_t at = challenge.find(key + "=");
    if (at == std::string::npos) {
        return {};
    }
    at += key.size() + 1;
    if (challenge[at] == '"') {
        return challenge.substr(at + 1, challenge.find('"', at + 1) - at - 1);
    }
    return challenge.substr(at, challenge.find_first_of(", ", at) - at);
}

void expectThreePings(RawClient& client)
{
    for (int i = 0; i < 3; ++i) {
        // Each ping must travel through the tunnel to the gateway and get its answer back.
        EXPECT_TRUE(client.ping()) << "ping " << i + 1;
    }
}

// Nothing of the proxy's process group is left.
void expectGone(pid_t group)
{
    // Signal 0 sent to the negative group id only probes the whole process group. Failure with
    // ESRCH means no process of the group is left.
    ASSERT_GT(group, 0);
    EXPECT_EQ(kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

class ProxyPeersTest : public ::testing::Test {
protected:
    GatewayPeer gateway{[] {
        GatewayPeerOptions options;
        options.address = kGatewayAddress;
        return options;
    }()};

    std::string gatewayByName() const { return "gw.test:" + std::to_string(gateway.port()); }
    std::string gatewayByAddress() const { return std::string(kGatewayAddress) + ":" + std::to_string(gateway.port()); }

    // The password contains a space, which Basic and Digest must carry through. The hosts entry
    // lets the proxy resolve gw.test to the gateway's address.
    SquidOptions squidOptions(std::vector<SquidAuthScheme> schemes) const
    {
        SquidOptions options;
        options.authSchemes = std::move(schemes);
        options.users = {{"alice", "s3cret pass"}};
        options.hosts = {{"gw.test", kGatewayAddress}};
        return options;
    }
};

TEST_F(ProxyPeersTest, SquidWithoutAuthenticationTunnelsThreePingsToTheGatewayByName)
{
    SquidPeer squid(squidOptions({}));
    squid.start();
    RawClient client(squid.address(), squid.port());
    client.send(connectRequest(gatewayByName()));
    EXPECT_EQ(readAnswer(client).status, 200);
    expectThreePings(client);
    // The gateway records each connection it accepts. Three answered pings on the first connection
    // prove the tunnel reached it.
    EXPECT_EQ(gateway.connections().at(0).pingsAnswered, 3);
}

// Three separate connections: no credentials gets a 407 with a Basic challenge for realm qvtest, a
// wrong password gets another 407, and the right one gets exactly the bare 200 status line with no
// headers.
TEST_F(ProxyPeersTest, SquidWithBasicChallengesThenTunnelsWithTheRightCredentials)
{
    SquidPeer squid(squidOptions({SquidAuthScheme::eBasic}));
    squid.start();
    {
        RawClient client(squid.address(), squid.port());
        client.send(connectRequest(gatewayByName()));
        const HttpAnswer answer = readAnswer(client);
        EXPECT_EQ(answer.status, 407);
        EXPECT_EQ(answer.values("Proxy-Authenticate"), std::vector<std::string>{"Basic realm=\"qvtest\""});
    }
    {
        RawClient client(squid.address(), squid.port());
        client.send(connectRequest(gatewayByName(), "Proxy-Authorization: Basic " + base64("alice:wrong") + "\r\n"));
        EXPECT_EQ(readAnswer(client).status, 407);
    }
    RawClient client(squid.address(), squid.port());
    client.send(connectRequest(gatewayByName(), "Proxy-Authorization: Basic " + base64("alice:s3cret pass") + "\r\n"));
    EXPECT_EQ(client.readUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
    expectThreePings(client);
}

TEST_F(ProxyPeersTest, SquidOffersSeveralSchemesInOneChallengeInTheGivenOrder)
{
    SquidPeer squid(squidOptions(
        {SquidAuthScheme::eNegotiate, SquidAuthScheme::eNtlm, SquidAuthScheme::eDigest, SquidAuthScheme::eBasic}));
    squid.start();
    RawClient client(squid.address(), squid.port());
    client.send(connectRequest(gatewayByName()));
    const HttpAnswer answer = readAnswer(client);
    EXPECT_EQ(answer.status, 407);
    const std::vector<std::string> challenges = answer.values("Proxy-Authenticate");
    ASSERT_EQ(challenges.size(), 4u);
    EXPECT_EQ(challenges[0], "Negotiate");
    EXPECT_EQ(challenges[1], "NTLM");
    EXPECT_EQ(challenges[2].rfind("Digest realm=\"qvtest\"", 0), 0u) << challenges[2];
    EXPECT_EQ(challenges[3], "Basic realm=\"qvtest\"");
}

TEST_F(ProxyPeersTest, SquidWithDigestTunnelsWithTheRightResponse)
{
    SquidPeer squid(squidOptions({SquidAuthScheme::eDigest}));
    squid.start();
    RawClient client(squid.address(), squid.port());
    client.send(connectRequest(gatewayByName()));
    const HttpAnswer challenge = readAnswer(client);
    ASSERT_EQ(challenge.status, 407);
    // The nonce comes from the challenge. The second request reuses the same connection, which
    // readAnswer left at the start of the next answer.
    const std::string nonce = challengeParameter(challenge.values("Proxy-Authenticate").at(0), "nonce");
    ASSERT_FALSE(nonce.empty());

    const std::string uri = gatewayByName();
    const std::string cnonce = "0a4f113b";
    // The expected response for qop=auth: HA1 is the MD5 of user:realm:password and HA2 is the MD5
    // of CONNECT:uri. The response is the MD5 of HA1, nonce, nonce count, cnonce, "auth" and HA2,
    // joined by colons.
    const std::string ha1 = md5Hex("alice:qvtest:s3cret pass");
    const std::string ha2 = md5Hex("CONNECT:" + uri);
    const std::string response = md5Hex(ha1 + ":" + nonce + ":00000001:" + cnonce + ":auth:" + ha2);
    client.send(connectRequest(uri, "Proxy-Authorization: Digest username=\"alice\", realm=\"qvtest\", nonce=\"" +
                                        nonce + "\", uri=\"" + uri + "\", qop=auth, nc=00000001, cnonce=\"" +
                                        cnonce + "\", response=\"" + response + "\"\r\n"));
    EXPECT_EQ(client.readUntil("\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
    expectThreePings(client);
}

// NTLM messages of the right shape; ntlm_fake_auth accepts any user.
std::string ntlmNegotiate()
{
    // Signature, type 1, flags (Unicode, OEM, request target, NTLM, always sign), empty domain and workstation.
    return std::string("NTLMSSP\0", 8) + std::string("\x01\0\0\0", 4) + std::string("\x07\x82\x08\x00", 4) +
           std::string(16, '\0');
}

std::string ntlmAuthenticate(const std::string& user)
{
    // Signature, type 3, then six security buffers (LM, NT, domain, user,
    // workstation, session key) and the flags: 64 bytes, then the payload.
    const auto buffer = [](std::size_t length, std::size_t offset) {
        std::string field(8, '\0');
        field[0] = field[2] = static_cast<char>(length);
        field[4] = static_cast<char>(offset);
        return field;
    };
    std::string unicodeUser;
    // The user name is widened to UTF-16 little-endian by putting a zero byte after each
    // character, so only ASCII names come out right.
    for (const char c : user) {
        unicodeUser += c;
        unicodeUser += '\0';
    }
    const std::string lm(24, '\x11');
    const std::string nt(24, '\x22');
    std::string message = std::string("NTLMSSP\0", 8) + std::string("\x03\0\0\0", 4);
    // For "bob": LM sits at 64, NT at 88, the empty domain and the 6-byte user at 112, and the
    // empty workstation and session key at 118. That makes a 118-byte message.
    std::size_t offset = 64;
    message += buffer(lm.size(), offset);
    offset += lm.size();
    message += buffer(nt.size(), offset);
    offset += nt.size();
    message += buffer(0, offset);  // domain
    message += buffer(unicodeUser.size(), offset);
    offset += unicodeUser.size();
    message += buffer(0, offset);  // workstation
    message += buffer(0, offset);  // session key
    message += std::string("\x05\x82\x08\x00", 4);
    return message + lm + nt + unicodeUser;
}

TEST_F(ProxyPeersTest, SquidWithFakeNtlmRunsTheThreeMessageExchangeOnOneConnection)
{
    SquidPeer squid(squidOptions({SquidAuthScheme::eNtlm}));
    squid.start();
    RawClient client(squid.address(), squid.port());
    // Proxy-Connection: keep-alive keeps the three-message exchange on one connection. The 407
    // must offer a single "NTLM <token>" challenge.
    client.send(connectRequest(gatewayByName(), "Proxy-Connection: keep-alive\r\nProxy-Authorization: NTLM " +
                                                    base64(ntlmNegotiate()) + "\r\n"));
    const HttpAnswer challenge = readAnswer(client);
    ASSERT_EQ(challenge.status, 407);
    const std::vector<std::string> values = challenge.values("Proxy-Authenticate");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].rfind("NTLM ", 0), 0u) << values[0];
    EXPECT_GT(values[0].size(), 5u);

    client.send(connectRequest(gatewayByName(), "Proxy-Connection: keep-alive\r\nProxy-Authorization: NTLM " +
                                                    base64(ntlmAuthenticate("bob")) + "\r\n"));
    EXPECT_EQ(client.readUntil("\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
    expectThreePings(client);
}

// One exchange with a package of the security-package stand-in, as the
// authentication sessions run it: credentials for an identity, then one step
// per token from the proxy.
class PackageExchange {
public:
    // Acquires outbound credentials for the identity built from the three strings. The result goes
    // into status, which the tests expect to be kSecEOk before calling step.
    PackageExchange(const char16_t* package, std::u16string user, std::u16string domain, std::u16string password)
        : _user(std::move(user)), _domain(std::move(domain)), _password(std::move(password))
    {
        platform::sspi::SecWinntAuthIdentityW identity = platform::sspi::authIdentityOf(_user, _domain, _password);
        status = platform::sspi::acquireCredentialsHandle(nullptr, package, platform::sspi::kSecpkgCredOutbound,
                                                          nullptr, &identity, nullptr, nullptr, &_credentials, nullptr);
    }
    ~PackageExchange()
    {
        // Each handle is released only if it was set, so a failed acquire or a step that never ran
        // is handled too.
        if (!_context.empty()) platform::sspi::deleteSecurityContext(&_context);
        if (!_credentials.empty()) platform::sspi::freeCredentialsHandle(&_credentials);
    }
    PackageExchange(const PackageExchange&) = delete;
    PackageExchange& operator=(const PackageExchange&) = delete;

    // The next token; inputs are the input buffers' types and bytes.
    std::string step(const char16_t* target, std::vector<std::pair<std::uint32_t, std::string>> inputs = {})
    {
        // Inputs are passed only when given. On the first call the context is null, so the package
        // creates one in _context, and later calls continue it. The returned token is cut to the
        // size the package reports, and status holds the call's result.
        std::vector<platform::sspi::SecBuffer> buffers;
        for (auto& [type, bytes] : inputs) {
            buffers.push_back({static_cast<std::uint32_t>(bytes.size()), type, bytes.data()});
        }
        platform::sspi::SecBufferDesc input{0, static_cast<std::uint32_t>(buffers.size()), buffers.data()};
        // The output token gets 16384 bytes of room. The call reports in cbBuffer how much it
        // used.
        std::string token(16384, '\0');
        platform::sspi::SecBuffer outputBuffer{static_cast<std::uint32_t>(token.size()),
                                               platform::sspi::kSecbufferToken, token.data()};
        platform::sspi::SecBufferDesc output{0, 1, &outputBuffer};
        status = platform::sspi::initializeSecurityContext(
            &_credentials, _context.empty() ? nullptr : &_context, target, platform::sspi::kIscReqStream, 0,
            platform::sspi::kSecurityNativeDrep, buffers.empty() ? nullptr : &input, 0, &_context, &output, nullptr,
            nullptr);
        token.resize(outputBuffer.cbBuffer);
        return token;
    }

    // Stays kSecEInternalError until a constructor or step call replaces it with that call's
    // result.
    platform::sspi::SecurityStatus status = platform::sspi::kSecEInternalError;

private:
    std::u16string _user;
    std::u16string _domain;
    std::u16string _password;
    platform::sspi::CredHandle _credentials;
    platform::sspi::CtxtHandle _context;
};

std::string base64Decoded(const std::string& text)
{
    // EVP_DecodeBlock writes 3 bytes for every 4 characters, counting padding as zero bytes, so
    // each '=' is subtracted. For example, "Ym8=" gives 3 - 1 = 2 bytes. A negative result means
    // the text was not valid and gives an empty string.
    std::string bytes(text.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    bytes.resize(length < 0 ? 0 : static_cast<std::size_t>(length) - std::count(text.begin(), text.end(), '='));
    return bytes;
}

TEST_F(ProxyPeersTest, SquidWithFakeNtlmAcceptsTheNtlmPackagesMessages)
{
    SquidPeer squid(squidOptions({SquidAuthScheme::eNtlm}));
    squid.start();
    PackageExchange ntlm(u"NTLM", u"bob", u"EXAMPLE", u"pw");
    ASSERT_EQ(ntlm.status, platform::sspi::kSecEOk);
    // The first NTLM step, with no input, yields the negotiate token and asks to continue. The
    // second step takes the proxy's challenge token, the text after "NTLM ", and must finish with
    // the authenticate token.
    const std::string negotiate = ntlm.step(nullptr);
    ASSERT_EQ(ntlm.status, platform::sspi::kSecIContinueNeeded);

    RawClient client(squid.address(), squid.port());
    const std::string keepAlive = "Proxy-Connection: keep-alive\r\n";
    client.send(connectRequest(gatewayByName(), keepAlive + "Proxy-Authorization: NTLM " + base64(negotiate) + "\r\n"));
    const HttpAnswer challenge = readAnswer(client);
    ASSERT_EQ(challenge.status, 407);
    const std::string value = challenge.values("Proxy-Authenticate").at(0);
    ASSERT_EQ(value.rfind("NTLM ", 0), 0u) << value;

    const std::string authenticate =
        ntlm.step(nullptr, {{platform::sspi::kSecbufferToken, base64Decoded(value.substr(5))}});
    ASSERT_EQ(ntlm.status, platform::sspi::kSecEOk) << value;
    client.send(connectRequest(gatewayByName(), keepAlive + "Proxy-Authorization: NTLM " + base64(authenticate) + "\r\n"));
    EXPECT_EQ(client.readUntil("\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
    expectThreePings(client);
}

TEST_F(ProxyPeersTest, SquidWithDigestChecksTheWDigestPackagesAnswer)
{
    SquidPeer squid(squidOptions({SquidAuthScheme::eDigest}));
    squid.start();
    for (const char16_t* password : {u"wrong", u"s3cret pass"}) {
        RawClient client(squid.address(), squid.port());
        client.send(connectRequest(gatewayByName()));
        const HttpAnswer challenge = readAnswer(client);
        ASSERT_EQ(challenge.status, 407);
        const std::string value = challenge.values("Proxy-Authenticate").at(0);
        ASSERT_EQ(value.rfind("Digest ", 0), 0u) << value;

        // The identity's domain is the realm qvtest. The step gets the challenge text after
        // "Digest " as its token, the method CONNECT as package parameters, and the tunnel target
        // as uri.
        PackageExchange digest(u"WDigest", u"alice", u"qvtest", password);
        ASSERT_EQ(digest.status, platform::sspi::kSecEOk);
        const std::string uri = gatewayByName();
        const std::u16string target(uri.begin(), uri.end());
        const std::string answer = digest.step(target.c_str(), {{platform::sspi::kSecbufferToken, value.substr(7)},
                                                                {platform::sspi::kSecbufferPkgParams, "CONNECT"}});
        ASSERT_EQ(digest.status, platform::sspi::kSecEOk);
        ASSERT_FALSE(answer.empty());
        // The answer ends with a NUL, which is removed before the text goes into the header.
        ASSERT_EQ(answer.back(), '\0');
        client.send(connectRequest(gatewayByName(), "Proxy-Authorization: Digest " + answer.substr(0, answer.size() - 1) +
                                                        "\r\n"));
        // Only "wrong" starts with 'w', so this branch is the wrong-password round, which must be
        // refused with 407.
        if (password[0] == u'w') {
            EXPECT_EQ(readAnswer(client).status, 407);
        } else {
            EXPECT_EQ(client.readUntil("\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
            expectThreePings(client);
        }
    }
}

TEST_F(ProxyPeersTest, SquidWithNegotiateTunnelsWithATicketOfTheTestRealm)
{
    if (!KerberosRealm::available()) {
        GTEST_SKIP() << "The Kerberos test realm needs Debian's krb5-kdc, krb5-admin-server and krb5-user "
                        "(scripts/deps installs them)";
    }
    // The realm holds the proxy's HTTP service principal and the user alice, with a keytab the
    // proxy reads. The scoped variables point the client side of this process at the realm's
    // configuration and ticket cache.
    KerberosRealmOptions realmOptions;
    realmOptions.services = {"HTTP/proxy.qv.test"};
    realmOptions.users = {{"alice", "Secret-1"}};
    realmOptions.keytabOwner = "proxy";
    KerberosRealm realm(realmOptions);
    realm.start();
    const ScopedEnvironmentVariable config("KRB5_CONFIG", realm.clientConfig().string());
    const ScopedEnvironmentVariable cache("KRB5CCNAME", realm.credentialsCache());

    SquidOptions options = squidOptions({SquidAuthScheme::eNegotiate});
    options.negotiateKeytab = realm.keytab();
    options.negotiatePrincipal = "HTTP/proxy.qv.test@" + realm.realm();
    // The proxy gets its own copy of the realm configuration. KRB5RCACHETYPE=none turns off
    // Kerberos' replay cache for it.
    options.environment = {"KRB5_CONFIG=" + realm.clientConfig().string(), "KRB5RCACHETYPE=none"};
    SquidPeer squid(options);
    squid.start();

    PackageExchange negotiate(u"Negotiate", u"alice", u"qv.test", u"Secret-1");
    ASSERT_EQ(negotiate.status, platform::sspi::kSecEOk) << realm.logs();
    // The proxy is reached by address, but known to Kerberos by its name.
    const std::string token = negotiate.step(u"HTTP@proxy.qv.test");
    ASSERT_EQ(negotiate.status, platform::sspi::kSecIContinueNeeded);

    RawClient client(squid.address(), squid.port());
    client.send(connectRequest(gatewayByName(), "Proxy-Authorization: Negotiate " + base64(token) + "\r\n"));
    const std::string head = client.readUntil("\r\n\r\n");
    // A single Negotiate token must be enough to open the tunnel. On failure the squid logs are
    // printed with the head.
    ASSERT_EQ(head.substr(0, 12), "HTTP/1.1 200") << head << squid.logs();
    expectThreePings(client);
}

TEST_F(ProxyPeersTest, TinyproxyTunnelsThreePings)
{
    TinyproxyPeer tinyproxy;
    tinyproxy.start();
    RawClient client(tinyproxy.address(), tinyproxy.port());
    client.send(connectRequest(gatewayByAddress()));
    EXPECT_EQ(readAnswer(client).status, 200);
    expectThreePings(client);
}

TEST_F(ProxyPeersTest, DanteAnswersSocks4ConnectAndTunnelsThreePings)
{
    DantePeer dante;
    dante.start();
    RawClient client(dante.address(), dante.port());
    std::string request = {4, 1, static_cast<char>(gateway.port() >> 8), static_cast<char>(gateway.port() & 0xff),
                           127, 0, 0, 19};
    request += "qvtest";
    request.push_back('\0');
    client.send(request);
    const std::string reply = client.readExactly(8);
    // The 8-byte SOCKS4 reply starts with 0, and code 90 means the request was granted.
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(static_cast<unsigned char>(reply[1]), 90);
    expectThreePings(client);
}

TEST_F(ProxyPeersTest, StopEndsTheProxyAndItsHelpersAndRemovesTheFolder)
{
    SquidOptions options = squidOptions({SquidAuthScheme::eBasic});
    // An address of its own: on 127.0.0.1 another test's listener may take the
    // port once squid has let it go, and accept in its place.
    options.address = "127.0.213.7";
    SquidPeer squid(options);
    squid.start();
    {
        // A helper runs once a credential has been checked.
        RawClient client(squid.address(), squid.port());
        client.send(connectRequest(gatewayByName(), "Proxy-Authorization: Basic " + base64("alice:s3cret pass") + "\r\n"));
        EXPECT_EQ(readAnswer(client).status, 200);
    }
    // pid is the id of the proxy's process group, which expectGone probes as a whole.
    const pid_t group = squid.pid();
    const std::filesystem::path folder = squid.folder();
    const std::uint16_t port = squid.port();
    squid.stop();
    expectGone(group);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(squid.running());
    // RawClient throws std::runtime_error when it cannot connect, so nothing may still listen on
    // the old port.
    EXPECT_THROW(RawClient(squid.address(), port), std::runtime_error);

    // Started again, it serves again, on a port of its own.
    squid.start();
    EXPECT_TRUE(squid.running());
    // Connecting must succeed on the new port, which shows the restarted squid accepts
    // connections.
    RawClient client(squid.address(), squid.port());
}

TEST_F(ProxyPeersTest, DestructorsLeaveNoProcessBehind)
{
    std::vector<pid_t> groups;
    {
        TinyproxyPeer tinyproxy;
        DantePeer dante;
        tinyproxy.start();
        dante.start();
        groups = {tinyproxy.pid(), dante.pid()};
    }
    for (const pid_t group : groups) {
        expectGone(group);
    }
}

// The shared memory segments of the squids this test process started.
std::vector<std::string> squidSegmentsOfThisProcess()
{
    // squid's segment names in /dev/shm start with this prefix, built from this process's id, so
    // segments of other test processes are ignored.
    const std::string prefix = "qvsquid" + std::to_string(getpid()) + "n";
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator("/dev/shm")) {
        if (item.path().filename().string().starts_with(prefix)) {
            names.push_back(item.path().filename().string());
        }
    }
    return names;
}

TEST_F(ProxyPeersTest, SquidsStartedTogetherKeepTheirSharedMemoryApartAndLeaveNoneBehind)
{
    {
        SquidPeer first;
        SquidPeer second;
        // One squid starts on another thread while the second starts here, so both starts overlap.
        auto starting = std::async(std::launch::async, [&first] { first.start(); });
        second.start();
        starting.get();
        // Each temporary client connects and is closed at once. Its constructor throws if the
        // squid does not accept.
        RawClient{first.address(), first.port()};
        RawClient{second.address(), second.port()};
        // Each squid holds its segments under a service name of its own.
        std::set<std::string> serviceNames;
        for (const std::string& segment : squidSegmentsOfThisProcess()) {
            // The service name is the part of the segment name before the first '-'. Two distinct
            // names mean the two squids share no segments.
            serviceNames.insert(segment.substr(0, segment.find('-')));
        }
        EXPECT_EQ(serviceNames.size(), 2u);

        // A squid killed outright leaves its segments; the peer removes them.
        ASSERT_EQ(::kill(-first.pid(), SIGKILL), 0) << std::strerror(errno);
    }
    // Once both peers are destroyed, no segment of this process remains, including those of the
    // squid killed with SIGKILL.
    EXPECT_EQ(squidSegmentsOfThisProcess(), std::vector<std::string>{});
}

TEST(ProxyProcessTest, StartFailureCarriesTheProxysLogAndLeavesNothingBehind)
{
    ProxyProcess process("stand-in");
    // The callback gets the proxy's folder and port and returns the command line, here
    // /usr/bin/false, which ends at once. It writes the log first so start can put its text into
    // the error.
    const auto configure = [](const std::filesystem::path& folder, std::uint16_t) {
        writeTextFile(folder / "stand-in.log", "FATAL: the stand-in refuses to start\n");
        return ProxyLaunch{{"/usr/bin/false"}, {}};
    };
    // An address of its own: on 127.0.0.1 another test's listener may take the
    // port this one picked and accept before the stand-in has ended.
    try {
        process.start("127.0.213.2", 10s, configure);
        ADD_FAILURE() << "start succeeded";
    } catch (const std::runtime_error& error) {
        // The error must say the process ended while starting and must include the log line.
        // Afterwards nothing runs and no folder is kept.
        EXPECT_NE(std::string(error.what()).find("stand-in ended while starting"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("FATAL: the stand-in refuses to start"), std::string::npos);
    }
    EXPECT_FALSE(process.running());
    EXPECT_TRUE(process.folder().empty());
}

TEST(ProxyProcessTest, ProxyThatNeverAcceptsIsStoppedAfterTheTimeout)
{
    ProxyProcess process("sleeper");
    pid_t started = -1;
    // sleep never listens, so start gives up after the 300 ms timeout with a "did not accept"
    // error.
    const auto configure = [](const std::filesystem::path&, std::uint16_t) {
        return ProxyLaunch{{"/usr/bin/sleep", "60"}, {}};
    };
    // An address of its own: on 127.0.0.1 another test's listener may take the
    // port this one picked and answer in the sleeper's place.
    try {
        process.start("127.0.213.1", 300ms, configure);
        ADD_FAILURE() << "start succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("sleeper did not accept on 127.0.213.1"), std::string::npos)
            << error.what();
    }
    started = process.pid();
    // After the failed start no pid is kept (-1) and the process no longer runs.
    EXPECT_EQ(started, -1);
    EXPECT_FALSE(process.running());
}

}  // namespace
}  // namespace qvtest
