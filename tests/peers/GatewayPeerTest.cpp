/*
 * Starts GatewayPeer in-process on loopback and checks its answers byte for byte with RawClient.
 * The tests cover the gateway ping and the reply forms, delays and hangs the options select, along
 * with requests that arrive in pieces or are wrong and the record kept for each connection. Other
 * tests stop the peer or let its lifetime end, bind other addresses and privileged ports, put TLS
 * in front with a shared test certificate, and answer an HTTP CONNECT first. Tests that inspect a
 * record after acting first call waitFor, since the peer updates records as it handles the
 * connection and a direct check could run ahead of it.
 */
#include "tests/support/GatewayPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/peers/RawClient.h"
#include "tests/support/LoopbackEndpoint.h"

namespace qvtest {
namespace {

using namespace std::chrono_literals;
using Records = std::vector<GatewayConnectionRecord>;


// One test root and a server certificate it signed for gw.test and any name under it.
struct GatewayPki {
    TestCertificate root;
    TestCertificate server;

    static const GatewayPki& get()
    {
        // Built on first use and then shared by every test in the process. The function-local
        // static is initialised once, even if several threads call get.
        static const GatewayPki pki = [] {
            TestCertificate root = makeCertificate(CertificateRequest().commonName("Gateway Test Root").certificateAuthority());
            TestCertificate server = makeCertificate(
                CertificateRequest().commonName("gw.test").dnsNames({"gw.test", "*.gw.test"}).key(TestKey::rsa()), &root);
            return GatewayPki{root, server};
        }();
        return pki;
    }
};

GatewayPeerOptions tlsOptions()
{
    GatewayPeerOptions options;
    // Default options plus TLS with the shared server certificate, so every TLS test trusts
    // GatewayPki's root to verify it.
    options.tls = GatewayTls{GatewayPki::get().server, {}};
    return options;
}

TEST(GatewayPeerTest, AnswersThreePingsOnOneConnectionAndKeepsItUntilTheClientCloses)
{
    GatewayPeer gateway;
    RawClient client(gateway.address(), gateway.port());
    for (int i = 0; i < 3; ++i) {
        client.send(kGatewayPingRequest);
        // The default reply accepts with response=0 and leaves the connection open for the next
        // ping.
        EXPECT_EQ(client.readExactly(kGatewayAcceptReply.size()), "ORLO response=0 HTTP/1.0\r\n\r\n");
    }
    Records records = gateway.connections();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pingsReceived, 3);
    EXPECT_EQ(records[0].pingsAnswered, 3);
    // firstBytes keeps the start of what the client sent, so it begins with the ping.
    EXPECT_EQ(records[0].firstBytes.substr(0, kGatewayPingRequest.size()), kGatewayPingRequest);
    // Checked while the client is still connected: answering does not close the connection.
    EXPECT_FALSE(records[0].closed);
    EXPECT_FALSE(records[0].tlsEstablished);

    client.close();
    EXPECT_TRUE(gateway.waitFor([](const Records& r) { return r[0].closed; }, kRawClientWait));
}

TEST(GatewayPeerTest, AnswersARequestWrittenOneByteAtATimeOnceWhenComplete)
{
    GatewayPeer gateway;
    RawClient client(gateway.address(), gateway.port());
    // Everything but the final newline, sent one byte per send.
    const std::string_view allButLast = kGatewayPingRequest.substr(0, kGatewayPingRequest.size() - 1);
    for (const char byte : allButLast) {
        client.send(std::string_view(&byte, 1));
    }
    // Waits until the peer has stored every byte, so the checks below cannot pass just because the
    // bytes had not arrived yet.
    ASSERT_TRUE(gateway.waitFor([&](const Records& r) { return r.size() == 1 && r[0].firstBytes == allButLast; }, kRawClientWait));
    EXPECT_EQ(gateway.connections()[0].pingsReceived, 0);
    EXPECT_EQ(client.bytesWaiting(), 0u);

    // The last byte completes the request, and its single reply follows.
    client.send("\n");
    EXPECT_EQ(client.readExactly(kGatewayAcceptReply.size()), kGatewayAcceptReply);
    EXPECT_EQ(gateway.connections()[0].pingsAnswered, 1);
}

TEST(GatewayPeerTest, ClosesTheConnectionOnBytesThatAreNotTheRequest)
{
    struct Case {
        const char* name;
        std::string sent;
        std::string answered;  // what comes back before the close
    };
    const std::string ping(kGatewayPingRequest);
    // Anything but the exact request is answered by closing. The late wrong byte shows the whole
    // request is compared, and a valid ping followed by extra bytes still gets its reply before
    // the close.
    const Case cases[] = {
        {"an HTTP request", "GET / HTTP/1.0\r\n\r\n", ""},
        {"a request with a wrong byte late in it", "ORLO request=pong&orlo=100 HTTP/1.0\r\n\r\n", ""},
        {"a TLS client hello", std::string("\x16\x03\x01\x00\x05hello", 10), ""},
        {"a ping followed by garbage", ping + "xyz", std::string(kGatewayAcceptReply)},
        {"a ping with a terminating zero", ping + std::string(1, '\0'), std::string(kGatewayAcceptReply)},
    };
    // One peer serves all cases, each on a fresh connection.
    GatewayPeer gateway;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(gateway.address(), gateway.port());
        client.send(c.sent);
        EXPECT_EQ(client.readToEnd(), c.answered);
    }
}

TEST(GatewayPeerTest, ReplyModes)
{
    struct Case {
        GatewayReply reply;
        std::string expected;  // everything the client receives for one ping
        bool closes;           // the peer closes after the reply
    };
    const Case cases[] = {
        {GatewayReply::eAccept, "ORLO response=0 HTTP/1.0\r\n\r\n", false},
        {GatewayReply::eReject, "ORLO response=1 HTTP/1.0\r\n\r\n", false},
        {GatewayReply::eEmptyResponse, "ORLO response= HTTP/1.0\r\n\r\n", false},
        {GatewayReply::eTwoTokens, "ORLO response=0\r\n\r\n", false},
        {GatewayReply::eTabsAndTrailingText, "ORLO\tresponse=0\t\tHTTP/1.0 trailing text\r\n\r\n", false},
        {GatewayReply::eSplitWrites, "ORLO response=0 HTTP/1.0\r\n\r\n", false},
        {GatewayReply::eCloseAfterReplyLine, "ORLO response=0 HTTP/1.0\r\n", true},
    };
    for (const Case& c : cases) {
        // The enum's number labels any failure.
        SCOPED_TRACE(static_cast<int>(c.reply));
        GatewayPeerOptions options;
        options.reply = c.reply;
        GatewayPeer gateway(options);
        RawClient client(gateway.address(), gateway.port());
        // Modes that keep the connection answer two pings on it. The closing mode gets one ping,
        // and readToEnd collects its reply up to the close.
        for (int ping = 0; ping < (c.closes ? 1 : 2); ++ping) {
            client.send(kGatewayPingRequest);
            EXPECT_EQ(c.closes ? client.readToEnd() : client.readExactly(c.expected.size()), c.expected);
        }
        EXPECT_EQ(gateway.connections()[0].pingsAnswered, c.closes ? 1 : 2);
    }
}

TEST(GatewayPeerTest, SplitWritesSendTheEmptyLineAfterThePause)
{
    GatewayPeerOptions options;
    options.reply = GatewayReply::eSplitWrites;
    options.splitPause = 200ms;
    GatewayPeer gateway(options);
    RawClient client(gateway.address(), gateway.port());
    const auto sent = std::chrono::steady_clock::now();
    client.send(kGatewayPingRequest);
    EXPECT_EQ(client.readUntil("\r\n"), "ORLO response=0 HTTP/1.0\r\n");
    EXPECT_EQ(client.readExactly(2), "\r\n");
    // Time runs from before the send, so the empty line cannot have arrived before the pause
    // passed.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, options.splitPause);
}

TEST(GatewayPeerTest, DelayedReplyComesAfterTheDelay)
{
    GatewayPeerOptions options;
    options.replyDelay = 200ms;
    GatewayPeer gateway(options);
    RawClient client(gateway.address(), gateway.port());
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.ping());
    EXPECT_GE(std::chrono::steady_clock::now() - sent, options.replyDelay);
}

TEST(GatewayPeerTest, HangingPeerReceivesButNeverAnswersAndKeepsTheConnection)
{
    GatewayPeerOptions options;
    options.reply = GatewayReply::eHang;
    GatewayPeer gateway(options);
    RawClient client(gateway.address(), gateway.port());
    client.send(kGatewayPingRequest);
    client.send(kGatewayPingRequest);
    // Both pings are counted as received, none is answered, and the connection stays open.
    ASSERT_TRUE(gateway.waitFor([](const Records& r) { return r.size() == 1 && r[0].pingsReceived == 2; }, kRawClientWait));
    const GatewayConnectionRecord record = gateway.connections()[0];
    EXPECT_EQ(record.pingsAnswered, 0);
    EXPECT_FALSE(record.closed);
    EXPECT_EQ(client.bytesWaiting(), 0u);
}

TEST(GatewayPeerTest, StoppingClosesOpenConnectionsAndRefusesNewOnes)
{
    GatewayPeerOptions options;
    options.reply = GatewayReply::eHang;
    // An address of its own: on 127.0.0.1 another test's listener may take the
    // port once the peer has let it go, and accept in its place.
    options.address = "127.0.213.3";
    // Held by unique_ptr so the peer can be destroyed in the middle of the test; reset stops it.
    auto gateway = std::make_unique<GatewayPeer>(options);
    const std::uint16_t port = gateway->port();
    RawClient client(gateway->address(), port);
    client.send(kGatewayPingRequest);
    ASSERT_TRUE(gateway->waitForConnections(1, kRawClientWait));
    gateway.reset();
    // The hanging connection is closed without a reply.
    EXPECT_EQ(client.readToEnd(), "");
    // A new connection to the same address and port must fail, and RawClient reports that by
    // throwing.
    EXPECT_THROW(RawClient(options.address, port), std::runtime_error);
}

TEST(GatewayPeerTest, EndsByItselfAfterItsLifetime)
{
    GatewayPeerOptions options;
    options.reply = GatewayReply::eHang;
    options.lifetime = 300ms;
    // An address of its own, as above: the port is let go while the test runs.
    options.address = "127.0.213.4";
    GatewayPeer gateway(options);
    RawClient client(gateway.address(), gateway.port());
    client.send(kGatewayPingRequest);
    // The hanging connection ends with the peer's life, not with the client.
    EXPECT_EQ(client.readToEnd(), "");
    // Once its lifetime is over, the listener is gone as well.
    EXPECT_THROW(RawClient(gateway.address(), gateway.port()), std::runtime_error);
}

TEST(GatewayPeerTest, ServesOtherLoopbackAddressesAndIpv6)
{
    // Another IPv4 loopback address and the IPv6 loopback, each reached on the port the peer
    // reports.
    for (const char* address : {"127.0.0.19", "::1"}) {
        SCOPED_TRACE(address);
        GatewayPeerOptions options;
        options.address = address;
        GatewayPeer gateway(options);
        RawClient client(address, gateway.port());
        EXPECT_TRUE(client.ping());
    }
}

TEST(GatewayPeerTest, ServesThePrivilegedPortsOfTheTransparentPlan)
{
    // Skipped when canBindPrivilegedPorts says these ports cannot be bound.
    if (!canBindPrivilegedPorts()) {
        GTEST_SKIP() << "binding 127.0.19.80 port 80 and port 443 needs root";
    }
    for (const std::uint16_t port : {80, 443}) {
        GatewayPeerOptions options;
        options.address = "127.0.19.80";
        options.port = port;
        GatewayPeer gateway(options);
        // A port given in the options must be used as it is.
        EXPECT_EQ(gateway.port(), port);
        RawClient client(options.address, port);
        EXPECT_TRUE(client.ping());
    }
}

TEST(GatewayPeerTest, RefusesAnAddressItCannotBind)
{
    GatewayPeer first;
    GatewayPeerOptions options;
    // Binding the address and port of a running peer fails with runtime_error, and a host name in
    // place of a numeric address is refused with invalid_argument.
    options.port = first.port();
    EXPECT_THROW(GatewayPeer{options}, std::runtime_error);
    options.address = "gw.test";
    EXPECT_THROW(GatewayPeer{options}, std::invalid_argument);
}

TEST(GatewayPeerTest, TlsClientThatTrustsTheTestRootCompletesThreePings)
{
    GatewayPeer gateway(tlsOptions());
    RawClient client(gateway.address(), gateway.port());
    ASSERT_TRUE(client.startTls(&GatewayPki::get().root, "gw.test"));
    // The handshake must settle on this one cipher suite.
    EXPECT_EQ(client.cipherName(), "AES128-SHA");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(client.ping());
    }
    const GatewayConnectionRecord record = gateway.connections()[0];
    EXPECT_TRUE(record.tlsEstablished);
    EXPECT_EQ(record.pingsAnswered, 3);
    // firstBytes holds the stream after TLS, so it starts with the ping rather than the handshake.
    EXPECT_EQ(record.firstBytes.substr(0, kGatewayPingRequest.size()), kGatewayPingRequest);
}

// The stream-version exchange of the platform's TLS links, and whether the
// client ended TLS with a close alert.
TEST(GatewayPeerTest, StreamVersionExchangeAndCloseAlert)
{
    struct Row {
        const char* name;
        bool exchange;
        bool alert;
    };
    for (const Row row : {Row{"plain TLS, no alert", false, false}, Row{"version word, alert", true, true},
                          Row{"version word, no alert", true, false}}) {
        SCOPED_TRACE(row.name);
        GatewayPeerOptions options = tlsOptions();
        options.tls->streamVersionExchange = row.exchange;
        GatewayPeer gateway(options);
        RawClient client(gateway.address(), gateway.port());
        ASSERT_TRUE(client.startTls(&GatewayPki::get().root, "gw.test"));
        if (row.exchange) {
            // With the exchange on, the client sends a two-byte version word right after the
            // handshake and must read "OK" before it pings.
            client.send(std::string("\0\2", 2));
            EXPECT_EQ(client.readExactly(2), "OK");
        }
        EXPECT_TRUE(client.ping());
        if (row.alert) client.sendCloseAlert();
        client.close();
        ASSERT_TRUE(gateway.waitFor([](const Records& r) { return r.size() == 1 && r[0].closed; }, kRawClientWait));
        const GatewayConnectionRecord record = gateway.connections()[0];
        EXPECT_EQ(record.pingsAnswered, 1);
        // The record tells whether a close alert came, and it must match what the client sent.
        EXPECT_EQ(record.closeAlertReceived, row.alert);
        EXPECT_EQ(record.firstBytes.substr(0, kGatewayPingRequest.size()), kGatewayPingRequest);
    }
}

TEST(GatewayPeerTest, PlainPingsCanComeBeforeTls)
{
    GatewayPeerOptions options = tlsOptions();
    // The peer answers two pings in plain text before expecting the TLS handshake on the same
    // connection.
    options.tls->plainPingsFirst = 2;
    GatewayPeer gateway(options);
    RawClient client(gateway.address(), gateway.port());
    EXPECT_TRUE(client.ping());
    EXPECT_TRUE(client.ping());
    ASSERT_TRUE(client.startTls(&GatewayPki::get().root, "gw.test"));
    EXPECT_TRUE(client.ping());
    client.close();
    ASSERT_TRUE(gateway.waitFor([](const Records& r) { return r.size() == 1 && r[0].closed; }, kRawClientWait));
    EXPECT_TRUE(gateway.connections()[0].tlsEstablished);
    // pingsAnswered counts plain and TLS pings together: 2 + 1 = 3.
    EXPECT_EQ(gateway.connections()[0].pingsAnswered, 3);
}

TEST(GatewayPeerTest, TlsClientThatDoesNotTrustTheTestRootFailsTheHandshake)
{
    GatewayPeer gateway(tlsOptions());
    RawClient client(gateway.address(), gateway.port());
    // With no root given, startTls fails, so the peer records neither a finished handshake nor any
    // ping.
    EXPECT_FALSE(client.startTls(nullptr, "gw.test"));
    client.close();
    ASSERT_TRUE(gateway.waitFor([](const Records& r) { return r.size() == 1 && r[0].closed; }, kRawClientWait));
    EXPECT_FALSE(gateway.connections()[0].tlsEstablished);
    EXPECT_EQ(gateway.connections()[0].pingsReceived, 0);
}

TEST(GatewayPeerTest, ConnectFrontOpensTheTunnelToTheGatewayWith200)
{
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        GatewayPeerOptions options = tls ? tlsOptions() : GatewayPeerOptions();
        options.connectFront = 200;
        GatewayPeer gateway(options);
        RawClient client(gateway.address(), gateway.port());
        // The request carries headers; the record check below expects them kept in order, with the
        // spaces around "Wizard 8" trimmed.
        client.send("CONNECT gw.test:443 HTTP/1.1\r\nHost: gw.test:443\r\nUser-Agent:  Wizard 8 \r\n\r\n");
        EXPECT_EQ(client.readUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
        if (tls) {
            // a.gw.test matches the certificate's *.gw.test name.
            ASSERT_TRUE(client.startTls(&GatewayPki::get().root, "a.gw.test"));
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(client.ping());
        }
        const GatewayConnectionRecord record = gateway.connections()[0];
        ASSERT_TRUE(record.connectRequest);
        EXPECT_EQ(record.connectRequest->requestLine, "CONNECT gw.test:443 HTTP/1.1");
        using Header = std::pair<std::string, std::string>;
        EXPECT_EQ(record.connectRequest->headers,
                  (std::vector<Header>{{"Host", "gw.test:443"}, {"User-Agent", "Wizard 8"}}));
        // Once the tunnel is open, firstBytes starts with the ping, so the CONNECT text is not
        // part of it.
        EXPECT_EQ(record.firstBytes.substr(0, kGatewayPingRequest.size()), kGatewayPingRequest);
        EXPECT_EQ(record.pingsAnswered, 3);
    }
}

TEST(GatewayPeerTest, ConnectFrontRefusesWithTheConfiguredStatusAndCloses)
{
    struct Case {
        int status;
        const char* answer;
    };
    // A status other than 200 is sent as a full response with Content-Length: 0, and the
    // connection is then closed, which readToEnd sees.
    for (const Case c : {Case{400, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"},
                         Case{404, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}) {
        SCOPED_TRACE(c.status);
        GatewayPeerOptions options;
        options.connectFront = c.status;
        GatewayPeer gateway(options);
        RawClient client(gateway.address(), gateway.port());
        client.send("CONNECT gw.test:443 HTTP/1.1\r\n\r\n");
        EXPECT_EQ(client.readToEnd(), c.answer);
        // The refused request is still recorded, and no ping can follow it.
        EXPECT_EQ(gateway.connections()[0].connectRequest->requestLine, "CONNECT gw.test:443 HTTP/1.1");
        EXPECT_EQ(gateway.connections()[0].pingsReceived, 0);
    }
}

}  // namespace
}  // namespace qvtest
