// The stream connection over the bare connections of the shared back-to-back
// fixture (in this folder so that one fixture serves both layers).
#include "sockets/LinkSec/Stream/CConn.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"
#include "tests/sockets/LinkSec/Stream/OpenSSL/BareConnPair.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace linksec::stream {
namespace {

using openssl::testing::BareConnPair;
using openssl::testing::TestPki;

// Keeps the bare connections in shared_ptrs, as CConn::init takes them, and also reachable
// directly. Tests can then write raw records as a peer that has no stream layer.
struct StreamPair {
    std::shared_ptr<IConnection> clientBare;
    std::shared_ptr<IConnection> serverBare;
    CConn client;
    CConn server;
    std::string toServer;
    std::string toClient;
};

std::unique_ptr<StreamPair> makeStreamPair()
{
    BareConnPair bare = openssl::testing::makePair(TestPki::get().server,
                                                   std::make_shared<openssl::HostNameChecker>("a.b.c"));
    // EXPECT rather than ASSERT below, because gtest's ASSERT macros can only be used in functions
    // returning void.
    auto pair = std::make_unique<StreamPair>();
    // Ownership moves out of the BareConnPair, whose own pointers are left empty.
    pair->clientBare = std::shared_ptr<IConnection>(std::move(bare.client));
    pair->serverBare = std::shared_ptr<IConnection>(std::move(bare.server));
    EXPECT_TRUE(pair->client.init(pair->clientBare).succeeded());
    EXPECT_TRUE(pair->server.init(pair->serverBare).succeeded());
    return pair;
}

// Runs the TLS handshakes of the bare connections inside the streams until
// the client has sent its version word.
void runTlsHandshake(StreamPair& pair)
{
    QvResult client(QvError::eIncomplete);
    QvResult server(QvError::eIncomplete);
    // Stops once the client leaves eTlsHandshake; the cap of 10 rounds ends a stalled exchange.
    for (int round = 0; round < 10 && pair.client.getState() == CConn::eTlsHandshake; ++round) {
        client = openssl::testing::handshakeStep(pair.client, pair.toClient, pair.toServer);
        // The server is stepped only during TLS, so its version-exchange step is left to the
        // caller.
        if (pair.server.getState() == CConn::eTlsHandshake)
            server = openssl::testing::handshakeStep(pair.server, pair.toServer, pair.toClient);
    }
    // The client's last step emits the encrypted version word and waits for the answer.
    EXPECT_EQ(client.getCode(), QvError::eIncomplete);
    EXPECT_EQ(pair.client.getState(), CConn::eVersionExchange);
    EXPECT_EQ(pair.server.getState(), CConn::eVersionExchange);
}

// Protects raw bytes on a bare connection, as a peer of another kind would.
std::string rawRecord(IConnection& bare, const std::string& bytes)
{
    std::string ciphertext;
    EXPECT_EQ(openssl::testing::protectText(bare, bytes, ciphertext), QvError::eNoError);
    return ciphertext;
}

TEST(CConn, VersionExchange)
{
    auto pair = makeStreamPair();
    runTlsHandshake(*pair);
    // The server must go first: it consumes the client's version word waiting in toServer and
    // writes its answer to toClient.
    const QvResult server = openssl::testing::handshakeStep(pair->server, pair->toServer, pair->toClient);
    ASSERT_EQ(server.getCode(), QvError::eNoError) << qvtest::message(server);
    const QvResult client = openssl::testing::handshakeStep(pair->client, pair->toClient, pair->toServer);
    ASSERT_EQ(client.getCode(), QvError::eNoError) << qvtest::message(client);
    EXPECT_EQ(pair->client.getState(), CConn::eReady);
    EXPECT_EQ(pair->server.getState(), CConn::eReady);
    int32 version = 0;
    ASSERT_TRUE(pair->server.getProtocolVersion(version).succeeded());
    // The server reports 2 after a normal exchange between two streams.
    EXPECT_EQ(version, 2);

    std::string ciphertext;
    ASSERT_EQ(openssl::testing::protectText(pair->client, "hello", ciphertext), QvError::eNoError);
    std::string plaintext;
    // After both sides reach eReady, protect and process carry application bytes unchanged through
    // the streams.
    EXPECT_EQ(openssl::testing::processText(pair->server, ciphertext, plaintext), QvError::eNoError);
    EXPECT_EQ(plaintext, "hello");
}

// The server stream against a bare client that writes whatever the test asks.
void runTlsHandshakeWithBareClient(StreamPair& pair)
{
    QvResult client(QvError::eIncomplete);
    // A bare client has no version exchange, so it finishes at eNoError and the loop stops there.
    for (int round = 0; round < 10 && client.getCode() == QvError::eIncomplete; ++round) {
        client = openssl::testing::handshakeStep(*pair.clientBare, pair.toClient, pair.toServer);
        if (pair.server.getState() == CConn::eTlsHandshake)
            openssl::testing::handshakeStep(pair.server, pair.toServer, pair.toClient);
    }
    ASSERT_EQ(client.getCode(), QvError::eNoError);
    ASSERT_EQ(pair.server.getState(), CConn::eVersionExchange);
}

TEST(CConn, VersionZeroIsAnsweredWithBA)
{
    auto pair = makeStreamPair();
    runTlsHandshakeWithBareClient(*pair);
    // Two zero bytes arrive as the version word. The server fails with eBadProtocol but first
    // writes "BA" back, which the bare client decrypts.
    pair->toServer += rawRecord(*pair->clientBare, std::string("\0\0", 2));
    const QvResult server = openssl::testing::handshakeStep(pair->server, pair->toServer, pair->toClient);
    EXPECT_EQ(server.getCode(), QvError::eBadProtocol);
    EXPECT_EQ(pair->server.getState(), CConn::eFailed);
    std::string answer;
    EXPECT_EQ(openssl::testing::processText(*pair->clientBare, pair->toClient, answer), QvError::eNoError);
    EXPECT_EQ(answer, "BA");
}

TEST(CConn, ClientReceivingBAFails)
{
    auto pair = makeStreamPair();
    runTlsHandshake(*pair);
    // The server side is bypassed: its bare connection sends "BA" directly, and the client stream
    // must fail with eBadProtocol.
    pair->toClient = rawRecord(*pair->serverBare, "BA");
    const QvResult client = openssl::testing::handshakeStep(pair->client, pair->toClient, pair->toServer);
    EXPECT_EQ(client.getCode(), QvError::eBadProtocol);
    EXPECT_EQ(pair->client.getState(), CConn::eFailed);
}

TEST(CConn, UnexpectedAnswer)
{
    auto pair = makeStreamPair();
    runTlsHandshake(*pair);
    // Any other two-byte answer gives eUnexpected, with the bytes quoted in angle brackets in the
    // message.
    pair->toClient = rawRecord(*pair->serverBare, "xy");
    const QvResult client = openssl::testing::handshakeStep(pair->client, pair->toClient, pair->toServer);
    EXPECT_EQ(client.getCode(), QvError::eUnexpected);
    const std::string message = qvtest::message(client);
    // rfind with position 0 matches only at the start, so this checks the message prefix.
    EXPECT_EQ(message.rfind("## SLS  ", 0), 0u) << message;
    EXPECT_NE(message.find(": Unexpected server response <xy>."), std::string::npos) << message;
}

TEST(CConn, PeerWithoutVersionWord)
{
    auto pair = makeStreamPair();
    runTlsHandshakeWithBareClient(*pair);
    pair->toClient.clear();
    // These leading bytes are not taken as a version word. The server succeeds without answering,
    // reports 3, and keeps all six bytes as application data.
    pair->toServer += rawRecord(*pair->clientBare, "\x01\x07" "data");
    const QvResult server = openssl::testing::handshakeStep(pair->server, pair->toServer, pair->toClient);
    ASSERT_EQ(server.getCode(), QvError::eNoError) << qvtest::message(server);
    EXPECT_TRUE(pair->toClient.empty());
    int32 version = 0;
    ASSERT_TRUE(pair->server.getProtocolVersion(version).succeeded());
    EXPECT_EQ(version, 3);

    // Left bytes come first, then newly received data.
    std::string more = rawRecord(*pair->clientBare, "+more");
    std::string plaintext;
    EXPECT_EQ(openssl::testing::processText(pair->server, more, plaintext), QvError::eNoError);
    // The kept bytes are delivered ahead of the newly received "+more".
    EXPECT_EQ(plaintext, "\x01\x07" "data+more");
}

TEST(CConn, StateRules)
{
    CConn unused;
    std::shared_ptr<IConnection> none;
    // init with an empty shared_ptr is refused with ePreconditionFailed.
    EXPECT_EQ(unused.init(none).getCode(), QvError::ePreconditionFailed);

    auto pair = makeStreamPair();
    std::string out;
    std::string in;
    // Before any handshake, data calls and the version query are refused, and so is a second init.
    // The role stays readable.
    EXPECT_EQ(openssl::testing::protectText(pair->client, "x", out), QvError::ePreconditionFailed);
    EXPECT_EQ(openssl::testing::processText(pair->client, in, out), QvError::ePreconditionFailed);
    int32 version = 0;
    EXPECT_EQ(pair->client.getProtocolVersion(version).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(pair->client.init(pair->clientBare).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(pair->client.getRole(), IConnection::eRoleClient);
}

} // namespace
} // namespace linksec::stream
