/*
 * Checks the TLS managers in CBareConnMgr: what a client connection offers (two ciphers, TLS 1.2
 * only, peer verification), handshakes in memory through handshake() and over loopback TCP through
 * LoopbackTlsEnd, acceptance of older TLS clients by the server, trust falling back to a CA folder
 * of the machine store along with its log lines, the lifecycle around a failed init and cleanup,
 * and the domain suffix used for an empty name. ManagerPki is generated once and shared by all
 * tests. The fixture points both certificate store variables at empty temporary folders, so only
 * certificates a test installs there take part.
 */
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"
#include "sockets/LinkSec/Stream/OpenSSL/DefaultNameChecker.h"
#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"
#include "sockets/ServerDomainSuffix.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/sockets/LinkSec/Stream/OpenSSL/BareConnPair.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>
#include <vector>

namespace linksec::stream::openssl {

// Calls _init and _cleanup on an existing manager, which the create functions do not allow:
// createClientManager hands back no manager when init fails, so a failed manager could not
// otherwise be inspected.
struct CBareConnMgrTestAccess {
    static QvResult initClient(CBareConnMgr& manager, std::string_view trustedText)
    {
        // Client role with the given trusted text; every other argument is fixed as empty, false
        // or zero.
        return manager._init(IConnection::eRoleClient, "", trustedText, {}, false, 0, false, false, {});
    }
    static QvResult cleanup(CBareConnMgr& manager) { return manager._cleanup(); }
};

namespace {

using qvtest::CertificateRequest;
using qvtest::daysFromNow;
using qvtest::makeCertificate;
using platform::net::Socket;
using qvtest::TestCertificate;

// Same shapes as the loopback set, plus otherRoot, a CA unrelated to every leaf, for a client that
// must not trust the chain by itself.
struct ManagerPki {
    // Server certificates carry RSA keys: the client offers RSA key exchange only.
    qvtest::TestKey rsaKey = qvtest::TestKey::rsa();
    TestCertificate root = makeCertificate(
        CertificateRequest().commonName("Manager Test Root").certificateAuthority().validity(daysFromNow(-30), daysFromNow(365)));
    TestCertificate otherRoot = makeCertificate(CertificateRequest().commonName("Unrelated Root").certificateAuthority());
    TestCertificate server = serverLeaf(CertificateRequest().commonName("a.b.c"), &root);
    TestCertificate expired =
        serverLeaf(CertificateRequest().commonName("a.b.c").validity(daysFromNow(-20), daysFromNow(-10)), &root);
    TestCertificate notYetValid =
        serverLeaf(CertificateRequest().commonName("a.b.c").validity(daysFromNow(10), daysFromNow(20)), &root);
    TestCertificate selfSigned = serverLeaf(CertificateRequest().commonName("a.b.c"), nullptr);

    TestCertificate serverLeaf(CertificateRequest request, const TestCertificate* issuer) const
    {
        return makeCertificate(request.key(rsaKey).extendedKeyUsage({"serverAuth"}), issuer);
    }

    std::string serverIdentity() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        // Writes server.key(), the key of the server leaf, which is rsaKey because serverLeaf sets
        // it.
        PEM_write_bio_PrivateKey_traditional(bio, server.key().get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string key(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        // Identity text: a leading newline, the leaf PEM, the root PEM, then the traditional PEM
        // key copied out of the BIO before it is freed.
        return "\n" + server.pem() + root.pem() + key;
    }
};

const ManagerPki& pki()
{
    // Made once on first use and shared by every test in the file.
    static const ManagerPki instance;
    return instance;
}

std::shared_ptr<CBareConnMgr> serverManager()
{
    std::shared_ptr<CBareConnMgr> manager;
    const QvResult result =
        CBareConnMgr::createServerManager("", pki().root.pem(), pki().serverIdentity(), false, 0, manager);
    // EXPECT rather than ASSERT, so a failed create returns a null pointer that callers check with
    // ASSERT_TRUE.
    EXPECT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    return manager;
}

std::shared_ptr<CBareConnMgr> clientManager(const std::string& trusted)
{
    std::shared_ptr<CBareConnMgr> manager;
    const QvResult result = CBareConnMgr::createClientManager(IConnection::eRoleClient, "", trusted, false, 1, manager);
    EXPECT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    return manager;
}

std::shared_ptr<IConnection> connect(CBareConnMgr& manager, const char16_t* name)
{
    std::shared_ptr<IConnection> connection;
    const std::uint8_t serverId[16] = {};
    // The name is the host name the client expects; server connections pass an empty one, and
    // every connection gets the same 16-byte server id.
    const QvResult result = manager.createConnection(QvMemBlock(serverId, sizeof serverId), QvString(name), connection);
    EXPECT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    return connection;
}

// The ciphers the connection may use (TLS 1.3 suites are not among them).
std::vector<std::string> supportedCiphers(SSL* ssl)
{
    std::vector<std::string> names;
    // SSL_get1_supported_ciphers returns a new stack in preference order, which the caller frees;
    // comparing vectors therefore also checks that order.
    STACK_OF(SSL_CIPHER)* ciphers = SSL_get1_supported_ciphers(ssl);
    for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i)
        names.emplace_back(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i)));
    sk_SSL_CIPHER_free(ciphers);
    return names;
}

SSL* sslOf(const std::shared_ptr<IConnection>& connection)
{
    // dynamic_cast to a reference throws std::bad_cast if the connection is not a CBareConn.
    return dynamic_cast<CBareConn&>(*connection).getSsl();
}

// Runs the handshake of two connections back to back.
void handshake(IConnection& client, IConnection& server, QvResult& clientResult, QvResult& serverResult)
{
    std::string toServer;
    std::string toClient;
    clientResult = QvResult(QvError::eIncomplete);
    serverResult = QvResult(QvError::eIncomplete);
    // At most 20 rounds, client first and then server, each side taking the other's output; an end
    // with a final result takes no more steps.
    for (int round = 0; round < 20; ++round) {
        if (clientResult.getCode() == QvError::eIncomplete)
            clientResult = testing::handshakeStep(client, toClient, toServer);
        if (serverResult.getCode() == QvError::eIncomplete)
            serverResult = testing::handshakeStep(server, toServer, toClient);
        // Stops once the client is done and the server either is done or has nothing waiting for
        // it. For example, a client that refuses the certificate leaves its alert in toServer, so
        // the server gets one more round to read it.
        if (clientResult.getCode() != QvError::eIncomplete && (serverResult.getCode() != QvError::eIncomplete || toServer.empty()))
            return;
        // Also stops when the server has failed and left nothing for the client to read.
        if (serverResult.failed() && serverResult.getCode() != QvError::eIncomplete && toClient.empty())
            return;
    }
}

// One end of the TLS conversation over its own TCP socket.
class LoopbackTlsEnd
{
public:
    LoopbackTlsEnd(IConnection& connection, Socket socket) : _connection(connection), _socket(socket) {}

    // Starts as eIncomplete so runLoopbackHandshake steps this end at least once.
    QvResult result = QvResult(QvError::eIncomplete);

    // One handshake step on what has arrived; true when it consumed or sent bytes.
    bool handshakeTurn()
    {
        receiveAvailable();
        const std::size_t before = _received.size();
        std::string toSend;
        result = testing::handshakeStep(_connection, _received, toSend);
        sendAll(toSend);
        // Progress means consumed input or produced output; runLoopbackHandshake only waits on the
        // sockets when neither end made any.
        return before != _received.size() || !toSend.empty();
    }

    void sendRecord(const std::string& plaintext)
    {
        std::string ciphertext;
        ASSERT_EQ(testing::protectText(_connection, plaintext, ciphertext), QvError::eNoError);
        sendAll(ciphertext);
    }

    // Waits (bounded, against hangs) for plaintext of at least the given size.
    std::string receivePlaintext(std::size_t size)
    {
        std::string plaintext;
        // Up to 50 passes. processText keeps a partial record in _received, and a pass that sees
        // no readability within 1 ends the wait with what has arrived.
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
        for (;;) {
            // Reads until recvSocket returns zero or less.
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
            // A partial send advances by what was taken. With no progress, it waits for
            // writability; if that fails, it fails the test and drops the remainder.
            const int done =
                platform::net::sendSocket(_socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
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
    // Up to 100 turns. Returns when both ends are final. When neither moved, it waits up to 5 on
    // the client, then on the server, before giving up with the results as they stand.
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

// Members are built in order, so each folder exists before its variable names it, and both are
// undone in reverse order on teardown. There is no TCP pair here: the loopback tests make their
// own.
class CBareConnMgrTest : public ::testing::Test {
protected:
    qvtest::TemporaryFolder _machine;
    qvtest::ScopedEnvironmentVariable _machineStore{"QV_CERT_STORE_MACHINE", _machine.path().string()};
    qvtest::TemporaryFolder _user;
    qvtest::ScopedEnvironmentVariable _userStore{"QV_CERT_STORE_USER", _user.path().string()};
};

TEST_F(CBareConnMgrTest, ClientOffersTwoCiphersOverTls12Only)
{
    auto client = clientManager(pki().root.pem());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->getRole(), IConnection::eRoleClient);
    auto connection = connect(*client, u"a.b.c");
    ASSERT_TRUE(connection);
    SSL* ssl = sslOf(connection);
    // The client offers exactly AES128-SHA then AES256-SHA, is pinned to TLS 1.2 at both ends, and
    // verifies the peer.
    EXPECT_EQ(supportedCiphers(ssl), (std::vector<std::string>{"AES128-SHA", "AES256-SHA"}));
    EXPECT_EQ(SSL_get_min_proto_version(ssl), TLS1_2_VERSION);
    EXPECT_EQ(SSL_get_max_proto_version(ssl), TLS1_2_VERSION);
    EXPECT_EQ(SSL_get_verify_mode(ssl), SSL_VERIFY_PEER);

    std::shared_ptr<CBareConnMgr> wrongRole;
    // Asking createClientManager for the server role fails with eBadParameter and leaves the out
    // pointer empty.
    EXPECT_EQ(CBareConnMgr::createClientManager(IConnection::eRoleServer, "", pki().root.pem(), false, 0, wrongRole)
                  .getCode(),
              QvError::eBadParameter);
    EXPECT_FALSE(wrongRole);
}

TEST_F(CBareConnMgrTest, ClientAndServerManagersTalk)
{
    auto server = serverManager();
    auto client = clientManager(pki().root.pem());
    ASSERT_TRUE(server && client);
    auto serverConnection = connect(*server, u"");
    auto clientConnection = connect(*client, u"a.b.c");
    // The server asks for no client certificate and supports the whole cipherTable, in its order.
    EXPECT_EQ(SSL_get_verify_mode(sslOf(serverConnection)), SSL_VERIFY_NONE);
    EXPECT_EQ(supportedCiphers(sslOf(serverConnection)), CBareConnMgr::cipherTable());

    QvResult clientResult;
    QvResult serverResult;
    handshake(*clientConnection, *serverConnection, clientResult, serverResult);
    ASSERT_EQ(clientResult.getCode(), QvError::eNoError) << qvtest::message(clientResult);
    ASSERT_EQ(serverResult.getCode(), QvError::eNoError) << qvtest::message(serverResult);
    // The negotiated cipher is AES128-SHA, and the server sees a.b.c as the SNI host name the
    // client sent.
    EXPECT_STREQ(SSL_get_cipher_name(sslOf(clientConnection)), "AES128-SHA");
    EXPECT_STREQ(SSL_get_servername(sslOf(serverConnection), TLSEXT_NAMETYPE_host_name), "a.b.c");
    int32 version = 0;
    ASSERT_TRUE(clientConnection->getProtocolVersion(version).succeeded());
    // getProtocolVersion reports TLS 1.2 as 33; the next test checks 31 and 32 for TLS 1.0 and
    // 1.1.
    EXPECT_EQ(version, 33);
}

TEST_F(CBareConnMgrTest, CompatibilityServerAcceptsOldClients)
{
    auto server = serverManager();
    ASSERT_TRUE(server);
    struct Case {
        int protocol;
        int32 version;
    };
    // For each version, a plain OpenSSL client is pinned to it, at security level 0 in both the
    // context and the cipher string so the old versions and AES128-SHA are allowed. It trusts the
    // root and verifies the peer.
    for (const Case c : {Case{TLS1_VERSION, 31}, Case{TLS1_1_VERSION, 32}, Case{TLS1_2_VERSION, 33}}) {
        SSL_CTX* context = SSL_CTX_new(TLS_method());
        // The owner takes the context right away, so it is freed even when a later ASSERT leaves
        // the test.
        auto owner = std::make_shared<testing::TestSslOwner>(context);
        SSL_CTX_set_security_level(context, 0);
        SSL_CTX_set_min_proto_version(context, c.protocol);
        SSL_CTX_set_max_proto_version(context, c.protocol);
        SSL_CTX_set_cipher_list(context, "AES128-SHA:@SECLEVEL=0");
        // X509_STORE_add_cert takes its own reference, so the certificate stays owned by the
        // shared pki.
        X509_STORE_add_cert(SSL_CTX_get_cert_store(context), pki().root.x509());
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        auto client = testing::makeConnection(owner, IConnection::eRoleClient, std::make_shared<HostNameChecker>("a.b.c"));
        auto serverConnection = connect(*server, u"");

        QvResult clientResult;
        QvResult serverResult;
        handshake(*client, *serverConnection, clientResult, serverResult);
        ASSERT_EQ(clientResult.getCode(), QvError::eNoError) << c.version << ": " << qvtest::message(clientResult);
        ASSERT_EQ(serverResult.getCode(), QvError::eNoError) << c.version << ": " << qvtest::message(serverResult);
        int32 version = 0;
        ASSERT_TRUE(serverConnection->getProtocolVersion(version).succeeded());
        // The server reports the version the client forced.
        EXPECT_EQ(version, c.version);
    }
}

bool logged(const qvtest::LogCapture& capture, int level, const std::string& text)
{
    // True when any record has exactly this level and its message, converted to UTF-8, contains
    // the text.
    for (const qvtest::LoggedRecord& record : capture.records()) {
        if (record.level == level && qvtest::utf8(record.message.c_str()).find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(CBareConnMgrTest, ChainAcceptedByTheSystemStoreOnly)
{
    // The root goes only into the machine store folder, while the client trusts just otherRoot.
    // The embedded check fails, the store check passes, and the handshake succeeds with X509_V_OK.
    qvtest::installInCaFolder(_machine.path(), pki().root);
    auto server = serverManager();
    auto client = clientManager(pki().otherRoot.pem());
    ASSERT_TRUE(server && client);
    auto serverConnection = connect(*server, u"");
    auto clientConnection = connect(*client, u"a.b.c");
    qvtest::LogCapture capture;
    QvResult clientResult;
    QvResult serverResult;
    handshake(*clientConnection, *serverConnection, clientResult, serverResult);
    ASSERT_EQ(clientResult.getCode(), QvError::eNoError) << qvtest::message(clientResult);
    EXPECT_EQ(SSL_get_verify_result(sslOf(clientConnection)), X509_V_OK);
    // The level-5 line differs from the refused case's only in its last digit; the level-1 line
    // reports the failure against the embedded certificates.
    EXPECT_TRUE(logged(capture, 5, "EmbCert-OSCert 0 1"));
    EXPECT_TRUE(logged(capture, 1, "Certificate verification using Local Certificate Store failed with error.  Logging peer certificate...."));
}

TEST_F(CBareConnMgrTest, ChainAcceptedByNeitherIsRefused)
{
    // No root is installed anywhere and the client trusts only otherRoot, so both checks fail and
    // the client refuses.
    auto server = serverManager();
    auto client = clientManager(pki().otherRoot.pem());
    ASSERT_TRUE(server && client);
    auto serverConnection = connect(*server, u"");
    auto clientConnection = connect(*client, u"a.b.c");
    qvtest::LogCapture capture;
    QvResult clientResult;
    QvResult serverResult;
    handshake(*clientConnection, *serverConnection, clientResult, serverResult);
    EXPECT_EQ(clientResult.getCode(), QvSecurityError::eBadCertificate) << qvtest::message(clientResult);

    // The peer certificate stands between the two marker lines.
    const auto& records = capture.records();
    // Starting both indices at records.size() means "not found"; the loop keeps the last match of
    // each marker.
    std::size_t begin = records.size();
    std::size_t end = records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].message == u"-------------------- Begin Peer Certificate ----------------------")
            begin = i;
        if (records[i].message == u"-------------------- End Peer Certificate ------------------------")
            end = i;
    }
    ASSERT_LT(begin, records.size());
    // Exactly one record lies between the markers, and it holds the subject with CN=a.b.c; the
    // begin marker is logged at level 1.
    ASSERT_EQ(end, begin + 2);
    EXPECT_EQ(records[begin].level, 1);
    EXPECT_NE(qvtest::utf8(records[begin + 1].message.c_str()).find("CN=a.b.c"), std::string::npos);
    EXPECT_TRUE(logged(capture, 5, "EmbCert-OSCert 0 0"));
    EXPECT_TRUE(logged(capture, 1, "Certificate verification using OS Certificate Store failed with error.  Logging peer certificate...."));
}

TEST_F(CBareConnMgrTest, NoConnectionBeforeInit)
{
    // A default-constructed manager has had no init, so createConnection answers
    // ePreconditionFailed and leaves the pointer empty.
    auto manager = std::make_shared<CBareConnMgr>();
    std::shared_ptr<IConnection> connection;
    EXPECT_EQ(manager->createConnection(QvMemBlock(), QvString(u"a.b.c"), connection).getCode(),
              QvError::ePreconditionFailed);
    EXPECT_FALSE(connection);

    // A failed init leaves no manager behind.
    std::shared_ptr<CBareConnMgr> failed;
    // Text with no certificate in it fails with eNotFound.
    EXPECT_EQ(CBareConnMgr::createClientManager(IConnection::eRoleClient, "", "no certificates", false, 0, failed).getCode(),
              QvError::eNotFound);
    EXPECT_FALSE(failed);
}

// A manager whose init failed, or that was cleaned up, makes no connection.
TEST_F(CBareConnMgrTest, NoConnectionAfterAFailedInitOrAfterCleanUp)
{
    auto failed = std::make_shared<CBareConnMgr>();
    // The failed init leaves the manager unusable, and a second init with a valid root is refused
    // too, so init cannot be retried.
    EXPECT_EQ(CBareConnMgrTestAccess::initClient(*failed, "no certificates").getCode(), QvError::eNotFound);
    std::shared_ptr<IConnection> connection;
    EXPECT_EQ(failed->createConnection(QvMemBlock(), QvString(u"a.b.c"), connection).getCode(),
              QvError::ePreconditionFailed);
    EXPECT_FALSE(connection);
    EXPECT_EQ(CBareConnMgrTestAccess::initClient(*failed, pki().root.pem()).getCode(), QvError::ePreconditionFailed);

    auto cleaned = std::make_shared<CBareConnMgr>();
    ASSERT_EQ(CBareConnMgrTestAccess::initClient(*cleaned, pki().root.pem()).getCode(), QvError::eNoError);
    auto made = connect(*cleaned, u"a.b.c");
    ASSERT_TRUE(made);
    // After cleanup, no new connection is made. made is released only afterwards, so a connection
    // that outlives its manager's cleanup is exercised.
    EXPECT_EQ(CBareConnMgrTestAccess::cleanup(*cleaned).getCode(), QvError::eNoError);
    EXPECT_EQ(cleaned->createConnection(QvMemBlock(), QvString(u"a.b.c"), connection).getCode(),
              QvError::ePreconditionFailed);
    EXPECT_FALSE(connection);
    // The connection made before still goes cleanly.
    made.reset();
}

TEST_F(CBareConnMgrTest, EmptyNameUsesTheDomainSuffix)
{
    auto server = serverManager();
    auto client = clientManager(pki().root.pem());
    ASSERT_TRUE(server && client);
    // An empty expected name makes the client fall back on the default domain suffix. With "" the
    // handshake fails; with ".b.c" it succeeds against the a.b.c certificate.
    for (const auto& [suffix, accepted] : {std::pair<std::string, bool>{"", false}, {".b.c", true}}) {
        CBareConnMgr::setDefaultDomainSuffixes(suffix, "");
        auto serverConnection = connect(*server, u"");
        auto clientConnection = connect(*client, u"");
        QvResult clientResult;
        QvResult serverResult;
        handshake(*clientConnection, *serverConnection, clientResult, serverResult);
        EXPECT_EQ(clientResult.succeeded(), accepted) << "suffix " << suffix << ": " << qvtest::message(clientResult);
        // In both cases no SNI host name reaches the server.
        EXPECT_EQ(SSL_get_servername(sslOf(serverConnection), TLSEXT_NAMETYPE_host_name), nullptr);
    }
    // The suffixes are set through a static call, so the project defaults are put back for later
    // tests.
    CBareConnMgr::setDefaultDomainSuffixes(sockets::kServerDomainSuffix, sockets::kServerDomainSuffix);
}

// The client manager against TLS servers on a real loopback TCP connection.
TEST_F(CBareConnMgrTest, TrustedServerOnLoopbackPassesAndThreeRecordsRoundTrip)
{
    auto server = serverManager();
    auto client = clientManager(pki().root.pem());
    ASSERT_TRUE(server && client);
    auto clientConnection = connect(*client, u"a.b.c");
    auto serverConnection = connect(*server, u"");
    ASSERT_TRUE(clientConnection && serverConnection);

    // This fixture has no TCP pair, so the test makes one; each end drives its connection over its
    // own socket.
    platform::net::nettest::ConnectedPair tcp = platform::net::nettest::connectLoopbackPair();
    LoopbackTlsEnd clientEnd(*clientConnection, tcp.client.get());
    LoopbackTlsEnd serverEnd(*serverConnection, tcp.server.get());
    runLoopbackHandshake(clientEnd, serverEnd);
    ASSERT_EQ(clientEnd.result.getCode(), QvError::eNoError) << qvtest::message(clientEnd.result);
    ASSERT_EQ(serverEnd.result.getCode(), QvError::eNoError) << qvtest::message(serverEnd.result);
    bool verified = false;
    ASSERT_TRUE(clientConnection->isNameVerified(verified).succeeded());
    EXPECT_TRUE(verified);

    // The server echoes each record with "re: " in front, making it 4 bytes longer.
    for (const std::string& record : {std::string("first record"), std::string(5000, 'x'), std::string("third")}) {
        clientEnd.sendRecord(record);
        EXPECT_EQ(serverEnd.receivePlaintext(record.size()), record);
        serverEnd.sendRecord("re: " + record);
        EXPECT_EQ(clientEnd.receivePlaintext(record.size() + 4), "re: " + record);
    }
}

TEST_F(CBareConnMgrTest, BadServerCertificatesOnLoopbackAreRefused)
{
    const ManagerPki& certificates = pki();
    struct Case {
        const char* what;
        const TestCertificate& certificate;
        const char16_t* expectedName;
    };
    // The client must refuse each certificate with eBadCertificate: the valid leaf under another
    // name, a leaf outside its validity window either way, or a self-signed leaf.
    const Case cases[] = {
        {"wrong host name", certificates.server, u"other.b.c"},
        {"expired", certificates.expired, u"a.b.c"},
        {"not yet valid", certificates.notYetValid, u"a.b.c"},
        {"self-signed", certificates.selfSigned, u"a.b.c"},
    };
    auto client = clientManager(pki().root.pem());
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh TCP pair and a bare server connection per case; the client manager is shared.
        platform::net::nettest::ConnectedPair tcp = platform::net::nettest::connectLoopbackPair();
        auto serverConnection = testing::makeConnection(testing::makeServerOwner(c.certificate),
                                                        IConnection::eRoleServer,
                                                        std::make_shared<DefaultNameChecker>(""));
        auto clientConnection = connect(*client, c.expectedName);
        ASSERT_TRUE(clientConnection);
        LoopbackTlsEnd clientEnd(*clientConnection, tcp.client.get());
        LoopbackTlsEnd serverEnd(*serverConnection, tcp.server.get());
        runLoopbackHandshake(clientEnd, serverEnd);
        EXPECT_EQ(clientEnd.result.getCode(), QvSecurityError::eBadCertificate) << qvtest::message(clientEnd.result);
    }
}

} // namespace
} // namespace linksec::stream::openssl
