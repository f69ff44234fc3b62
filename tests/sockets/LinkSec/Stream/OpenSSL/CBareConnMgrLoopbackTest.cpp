// The client manager against TLS servers on a real loopback TCP connection: the
// project's own server manager with a certificate of a test CA, and OpenSSL
// servers presenting certificates the client must refuse.

#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"
#include "sockets/LinkSec/Stream/OpenSSL/DefaultNameChecker.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/sockets/LinkSec/Stream/OpenSSL/BareConnPair.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace linksec::stream::openssl {
namespace {

using platform::net::Socket;
using qvtest::CertificateRequest;
using qvtest::daysFromNow;
using qvtest::makeCertificate;
using qvtest::TestCertificate;

// Certificates made once for all tests. The CA root is valid from 30 days ago to a year ahead.
// Four leaves are named a.b.c: server, and three the client must refuse, namely expired (its
// window ended 10 days ago), notYetValid (starts in 10 days) and selfSigned (no issuer). Every
// leaf shares rsaKey.
struct LoopbackTlsPki {
    qvtest::TestKey rsaKey = qvtest::TestKey::rsa();
    TestCertificate root = makeCertificate(CertificateRequest()
                                               .commonName("Loopback Test Root")
                                               .certificateAuthority()
                                               .validity(daysFromNow(-30), daysFromNow(365)));
    TestCertificate server = leaf(CertificateRequest().commonName("a.b.c"), &root);
    TestCertificate expired = leaf(CertificateRequest().commonName("a.b.c").validity(daysFromNow(-20), daysFromNow(-10)), &root);
    TestCertificate notYetValid = leaf(CertificateRequest().commonName("a.b.c").validity(daysFromNow(10), daysFromNow(20)), &root);
    TestCertificate selfSigned = leaf(CertificateRequest().commonName("a.b.c"), nullptr);

    // Leaves carry RSA keys: the client offers RSA key exchange only.
    TestCertificate leaf(CertificateRequest request, const TestCertificate* issuer) const
    {
        // The serverAuth extended key usage makes each leaf fit for a TLS server, and
        // request.key(rsaKey) gives every leaf the same key pair, which serverIdentity relies on.
        return makeCertificate(request.key(rsaKey).extendedKeyUsage({"serverAuth"}), issuer);
    }

    // Builds the identity text for the server manager: a leading newline, the server certificate
    // PEM, the root PEM, then rsaKey in traditional PEM form.
    std::string serverIdentity() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey_traditional(bio, rsaKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        // BIO_get_mem_data points into the BIO's own buffer, so the key is copied into a string
        // before BIO_free.
        const long size = BIO_get_mem_data(bio, &data);
        std::string key(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return "\n" + server.pem() + root.pem() + key;
    }
};

const LoopbackTlsPki& loopbackTlsPki()
{
    // A function-local static, so the keys and certificates are generated once, on first use, and
    // shared by both tests.
    static const LoopbackTlsPki instance;
    return instance;
}

// One end of the TLS conversation over its own TCP socket.
class LoopbackTlsEnd
{
public:
    // Keeps a reference to the connection, which must outlive this object; nothing here closes the
    // socket.
    LoopbackTlsEnd(IConnection& connection, Socket socket) : _connection(connection), _socket(socket) {}

    // Starts as eIncomplete so that runLoopbackHandshake gives this end its first turn.
    QvResult result = QvResult(QvError::eIncomplete);

    // One handshake step on what has arrived; true when it consumed or sent bytes.
    bool handshakeTurn()
    {
        receiveAvailable();
        const std::size_t before = _received.size();
        std::string toSend;
        result = testing::handshakeStep(_connection, _received, toSend);
        sendAll(toSend);
        // Both consumed input and produced output count as progress; runLoopbackHandshake waits on
        // the sockets only when neither end made any.
        return before != _received.size() || !toSend.empty();
    }

    void sendRecord(const std::string& plaintext)
    {
        std::string ciphertext;
        // A failing ASSERT here returns from sendRecord only, so nothing is sent and the test goes
        // on to its comparisons.
        ASSERT_EQ(testing::protectText(_connection, plaintext, ciphertext), QvError::eNoError);
        sendAll(ciphertext);
    }

    // Waits (bounded, against hangs) for plaintext of at least the given size.
    std::string receivePlaintext(std::size_t size)
    {
        std::string plaintext;
        // Each pass drains the socket and decrypts what it can, and processText leaves a partial
        // record in _received for the next pass. Between passes it waits 1 for readability and
        // stops early when nothing comes, returning what it has.
        for (int wait = 0; wait < 50 && plaintext.size() < size; ++wait) {
            receiveAvailable();
            if (!_received.empty())
                testing::processText(_connection, _received, plaintext);
            if (plaintext.size() < size && !platform::net::nettest::waitFor(_socket, true, false, false, 1).readable)
                break;
        }
        return plaintext;
    }

    bool awaitArrivals() const { return platform::net::nettest::waitFor(_socket, true, false, false, 5).readable; }

private:
    void receiveAvailable()
    {
        char buffer[16384];
        // Reads until recvSocket returns zero or less, appending each chunk.
        for (;;) {
            const int got = platform::net::recvSocket(_socket, buffer, sizeof buffer);
            if (got <= 0)
                return;
            _received.append(buffer, static_cast<std::size_t>(got));
        }
    }

    void sendAll(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // sendSocket may take only part of the bytes, so the loop advances by what it took.
            // When there is no progress, it waits for writability; if that fails, it records a
            // test failure and drops the rest.
            const int done = platform::net::sendSocket(_socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
            if (done > 0) {
                sent += static_cast<std::size_t>(done);
            } else if (!platform::net::nettest::waitFor(_socket, false, true, false).writable) {
                ADD_FAILURE() << "loopback socket stays full";
                return;
            }
        }
    }

    IConnection& _connection;
    Socket _socket;
    std::string _received;
};

// Runs both handshakes over the TCP pair until neither side is incomplete or
// nothing moves any more (a refused side sends its alert and stops).
void runLoopbackHandshake(LoopbackTlsEnd& client, LoopbackTlsEnd& server)
{
    // At most 100 turns. An end steps only while it is incomplete. When neither end made progress,
    // the loop waits up to 5 for bytes at the client, then at the server, and returns with the
    // results as they stand when neither gets any.
    for (int turn = 0; turn < 100; ++turn) {
        bool moved = false;
        if (client.result.getCode() == QvError::eIncomplete)
            moved |= client.handshakeTurn();
        if (server.result.getCode() == QvError::eIncomplete)
            moved |= server.handshakeTurn();
        const bool clientDone = client.result.getCode() != QvError::eIncomplete;
        const bool serverDone = server.result.getCode() != QvError::eIncomplete;
        if (clientDone && serverDone)
            return;
        if (moved)
            continue;
        // Nothing moved: wait (bounded, against hangs) for the peer's next bytes.
        if (!clientDone && client.awaitArrivals())
            continue;
        if (!serverDone && server.awaitArrivals())
            continue;
        return;
    }
}

std::shared_ptr<CBareConnMgr> loopbackClientManager()
{
    std::shared_ptr<CBareConnMgr> manager;
    // A client manager whose only trust is the test root, passed as PEM text.
    const QvResult made =
        CBareConnMgr::createClientManager(IConnection::eRoleClient, "", loopbackTlsPki().root.pem(), false, 1, manager);
    EXPECT_EQ(made.getCode(), QvError::eNoError) << qvtest::message(made);
    return manager;
}

std::shared_ptr<IConnection> loopbackConnection(CBareConnMgr& manager, const char16_t* name)
{
    std::shared_ptr<IConnection> connection;
    const std::uint8_t serverId[16] = {};
    // The name is the host name the client expects in the server's certificate; server connections
    // pass an empty one.
    const QvResult made = manager.createConnection(QvMemBlock(serverId, sizeof serverId), QvString(name), connection);
    EXPECT_EQ(made.getCode(), QvError::eNoError) << qvtest::message(made);
    return connection;
}

// Members are built in declaration order, so each store folder exists before its environment
// variable points at it and outlives the variable on teardown. _tcp is a connected loopback socket
// pair, made fresh for each test.
class CBareConnMgrLoopbackTest : public ::testing::Test {
protected:
    // No certificate of this machine's stores takes part.
    qvtest::TemporaryFolder _machine;
    qvtest::ScopedEnvironmentVariable _machineStore{"QV_CERT_STORE_MACHINE", _machine.path().string()};
    qvtest::TemporaryFolder _user;
    qvtest::ScopedEnvironmentVariable _userStore{"QV_CERT_STORE_USER", _user.path().string()};
    platform::net::nettest::ConnectedPair _tcp = platform::net::nettest::connectLoopbackPair();
};

TEST_F(CBareConnMgrLoopbackTest, TrustedServerPassesAndThreeRecordsRoundTrip)
{
    std::shared_ptr<CBareConnMgr> server;
    // The server manager trusts the root and presents the server leaf, with the root and its key,
    // from serverIdentity.
    ASSERT_EQ(CBareConnMgr::createServerManager("", loopbackTlsPki().root.pem(), loopbackTlsPki().serverIdentity(),
                                                false, 0, server)
                  .getCode(),
              QvError::eNoError);
    auto client = loopbackClientManager();
    ASSERT_TRUE(client);
    auto clientConnection = loopbackConnection(*client, u"a.b.c");
    auto serverConnection = loopbackConnection(*server, u"");
    ASSERT_TRUE(clientConnection && serverConnection);

    LoopbackTlsEnd clientEnd(*clientConnection, _tcp.client.get());
    LoopbackTlsEnd serverEnd(*serverConnection, _tcp.server.get());
    runLoopbackHandshake(clientEnd, serverEnd);
    ASSERT_EQ(clientEnd.result.getCode(), QvError::eNoError) << qvtest::message(clientEnd.result);
    ASSERT_EQ(serverEnd.result.getCode(), QvError::eNoError) << qvtest::message(serverEnd.result);
    bool verified = false;
    ASSERT_TRUE(clientConnection->isNameVerified(verified).succeeded());
    // The client checked the certificate name against a.b.c.
    EXPECT_TRUE(verified);

    // Three sizes, one of them 5000 bytes. The server answers each record with "re: " in front, so
    // the client waits for 4 more bytes than it sent.
    for (const std::string& record : {std::string("first record"), std::string(5000, 'x'), std::string("third")}) {
        clientEnd.sendRecord(record);
        EXPECT_EQ(serverEnd.receivePlaintext(record.size()), record);
        serverEnd.sendRecord("re: " + record);
        EXPECT_EQ(clientEnd.receivePlaintext(record.size() + 4), "re: " + record);
    }
}

TEST_F(CBareConnMgrLoopbackTest, BadServerCertificatesAreRefused)
{
    const LoopbackTlsPki& pki = loopbackTlsPki();
    struct Case {
        const char* what;
        const TestCertificate& certificate;
        const char16_t* expectedName;
    };
    // Every case must end at the client with eBadCertificate: the valid leaf under a wrong
    // expected name, the two leaves outside their validity, and a leaf not signed by the trusted
    // root. Only the client's result is checked.
    const Case cases[] = {
        {"wrong host name", pki.server, u"other.b.c"},
        {"expired", pki.expired, u"a.b.c"},
        {"not yet valid", pki.notYetValid, u"a.b.c"},
        {"self-signed", pki.selfSigned, u"a.b.c"},
    };
    auto client = loopbackClientManager();
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new TCP pair per case, so bytes left from a refused handshake never reach the next
        // case; the client manager is shared.
        platform::net::nettest::ConnectedPair tcp = platform::net::nettest::connectLoopbackPair();
        // A bare server connection over a context from makeServerOwner, which presents the case's
        // certificate; its name checker has an empty name.
        auto serverConnection = testing::makeConnection(testing::makeServerOwner(c.certificate),
                                                        IConnection::eRoleServer,
                                                        std::make_shared<DefaultNameChecker>(""));
        auto clientConnection = loopbackConnection(*client, c.expectedName);
        ASSERT_TRUE(clientConnection);
        LoopbackTlsEnd clientEnd(*clientConnection, tcp.client.get());
        LoopbackTlsEnd serverEnd(*serverConnection, tcp.server.get());
        runLoopbackHandshake(clientEnd, serverEnd);
        EXPECT_EQ(clientEnd.result.getCode(), QvSecurityError::eBadCertificate) << qvtest::message(clientEnd.result);
    }
}

} // namespace
} // namespace linksec::stream::openssl
