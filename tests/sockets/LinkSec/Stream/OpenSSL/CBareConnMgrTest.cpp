#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"
#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"
#include "sockets/ServerDomainSuffix.h"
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

struct CBareConnMgrTestAccess {
    static QvResult initClient(CBareConnMgr& manager, std::string_view trustedText)
    {
        return manager._init(IConnection::eRoleClient, "", trustedText, {}, false, 0, false, false, {});
    }
    static QvResult cleanup(CBareConnMgr& manager) { return manager._cleanup(); }
};

namespace {

using qvtest::CertificateRequest;
using qvtest::daysFromNow;
using qvtest::makeCertificate;
using qvtest::TestCertificate;

struct ManagerPki {
    TestCertificate root = makeCertificate(
        CertificateRequest().commonName("Manager Test Root").certificateAuthority().validity(daysFromNow(-30), daysFromNow(365)));
    TestCertificate otherRoot = makeCertificate(CertificateRequest().commonName("Unrelated Root").certificateAuthority());
    TestCertificate server =
        makeCertificate(CertificateRequest().commonName("a.b.c").key(qvtest::TestKey::rsa()).extendedKeyUsage({"serverAuth"}), &root);

    std::string serverIdentity() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey_traditional(bio, server.key().get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string key(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return "\n" + server.pem() + root.pem() + key;
    }
};

const ManagerPki& pki()
{
    static const ManagerPki instance;
    return instance;
}

std::shared_ptr<CBareConnMgr> serverManager()
{
    std::shared_ptr<CBareConnMgr> manager;
    const QvResult result =
        CBareConnMgr::createServerManager("", pki().root.pem(), pki().serverIdentity(), false, 0, manager);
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
    const QvResult result = manager.createConnection(QvMemBlock(serverId, sizeof serverId), QvString(name), connection);
    EXPECT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    return connection;
}

// The ciphers the connection may use (TLS 1.3 suites are not among them).
std::vector<std::string> supportedCiphers(SSL* ssl)
{
    std::vector<std::string> names;
    STACK_OF(SSL_CIPHER)* ciphers = SSL_get1_supported_ciphers(ssl);
    for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i)
        names.emplace_back(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i)));
    sk_SSL_CIPHER_free(ciphers);
    return names;
}

SSL* sslOf(const std::shared_ptr<IConnection>& connection)
{
    return dynamic_cast<CBareConn&>(*connection).getSsl();
}

// Runs the handshake of two connections back to back.
void handshake(IConnection& client, IConnection& server, QvResult& clientResult, QvResult& serverResult)
{
    std::string toServer;
    std::string toClient;
    clientResult = QvResult(QvError::eIncomplete);
    serverResult = QvResult(QvError::eIncomplete);
    for (int round = 0; round < 20; ++round) {
        if (clientResult.getCode() == QvError::eIncomplete)
            clientResult = testing::handshakeStep(client, toClient, toServer);
        if (serverResult.getCode() == QvError::eIncomplete)
            serverResult = testing::handshakeStep(server, toServer, toClient);
        if (clientResult.getCode() != QvError::eIncomplete && (serverResult.getCode() != QvError::eIncomplete || toServer.empty()))
            return;
        if (serverResult.failed() && serverResult.getCode() != QvError::eIncomplete && toClient.empty())
            return;
    }
}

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
    EXPECT_EQ(supportedCiphers(ssl), (std::vector<std::string>{"AES128-SHA", "AES256-SHA"}));
    EXPECT_EQ(SSL_get_min_proto_version(ssl), TLS1_2_VERSION);
    EXPECT_EQ(SSL_get_max_proto_version(ssl), TLS1_2_VERSION);
    EXPECT_EQ(SSL_get_verify_mode(ssl), SSL_VERIFY_PEER);

    std::shared_ptr<CBareConnMgr> wrongRole;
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
    EXPECT_EQ(SSL_get_verify_mode(sslOf(serverConnection)), SSL_VERIFY_NONE);
    EXPECT_EQ(supportedCiphers(sslOf(serverConnection)), CBareConnMgr::cipherTable());

    QvResult clientResult;
    QvResult serverResult;
    handshake(*clientConnection, *serverConnection, clientResult, serverResult);
    ASSERT_EQ(clientResult.getCode(), QvError::eNoError) << qvtest::message(clientResult);
    ASSERT_EQ(serverResult.getCode(), QvError::eNoError) << qvtest::message(serverResult);
    EXPECT_STREQ(SSL_get_cipher_name(sslOf(clientConnection)), "AES128-SHA");
    EXPECT_STREQ(SSL_get_servername(sslOf(serverConnection), TLSEXT_NAMETYPE_host_name), "a.b.c");
    int32 version = 0;
    ASSERT_TRUE(clientConnection->getProtocolVersion(version).succeeded());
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
    for (const Case c : {Case{TLS1_VERSION, 31}, Case{TLS1_1_VERSION, 32}, Case{TLS1_2_VERSION, 33}}) {
        SSL_CTX* context = SSL_CTX_new(TLS_method());
        auto owner = std::make_shared<testing::TestSslOwner>(context);
        SSL_CTX_set_security_level(context, 0);
        SSL_CTX_set_min_proto_version(context, c.protocol);
        SSL_CTX_set_max_proto_version(context, c.protocol);
        SSL_CTX_set_cipher_list(context, "AES128-SHA:@SECLEVEL=0");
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
        EXPECT_EQ(version, c.version);
    }
}

bool logged(const qvtest::LogCapture& capture, int level, const std::string& text)
{
    for (const qvtest::LoggedRecord& record : capture.records()) {
        if (record.level == level && qvtest::utf8(record.message.c_str()).find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(CBareConnMgrTest, ChainAcceptedByTheSystemStoreOnly)
{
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
    EXPECT_TRUE(logged(capture, 5, "EmbCert-OSCert 0 1"));
    EXPECT_TRUE(logged(capture, 1, "Certificate verification using Local Certificate Store failed with error.  Logging peer certificate...."));
}

TEST_F(CBareConnMgrTest, ChainAcceptedByNeitherIsRefused)
{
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
    std::size_t begin = records.size();
    std::size_t end = records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].message == u"-------------------- Begin Peer Certificate ----------------------")
            begin = i;
        if (records[i].message == u"-------------------- End Peer Certificate ------------------------")
            end = i;
    }
    ASSERT_LT(begin, records.size());
    ASSERT_EQ(end, begin + 2);
    EXPECT_EQ(records[begin].level, 1);
    EXPECT_NE(qvtest::utf8(records[begin + 1].message.c_str()).find("CN=a.b.c"), std::string::npos);
    EXPECT_TRUE(logged(capture, 5, "EmbCert-OSCert 0 0"));
    EXPECT_TRUE(logged(capture, 1, "Certificate verification using OS Certificate Store failed with error.  Logging peer certificate...."));
}

TEST_F(CBareConnMgrTest, NoConnectionBeforeInit)
{
    auto manager = std::make_shared<CBareConnMgr>();
    std::shared_ptr<IConnection> connection;
    EXPECT_EQ(manager->createConnection(QvMemBlock(), QvString(u"a.b.c"), connection).getCode(),
              QvError::ePreconditionFailed);
    EXPECT_FALSE(connection);

    // A failed init leaves no manager behind.
    std::shared_ptr<CBareConnMgr> failed;
    EXPECT_EQ(CBareConnMgr::createClientManager(IConnection::eRoleClient, "", "no certificates", false, 0, failed).getCode(),
              QvError::eNotFound);
    EXPECT_FALSE(failed);
}

// A manager whose init failed, or that was cleaned up, makes no connection.
TEST_F(CBareConnMgrTest, NoConnectionAfterAFailedInitOrAfterCleanUp)
{
    auto failed = std::make_shared<CBareConnMgr>();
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
    for (const auto& [suffix, accepted] : {std::pair<std::string, bool>{"", false}, {".b.c", true}}) {
        CBareConnMgr::setDefaultDomainSuffixes(suffix, "");
        auto serverConnection = connect(*server, u"");
        auto clientConnection = connect(*client, u"");
        QvResult clientResult;
        QvResult serverResult;
        handshake(*clientConnection, *serverConnection, clientResult, serverResult);
        EXPECT_EQ(clientResult.succeeded(), accepted) << "suffix " << suffix << ": " << qvtest::message(clientResult);
        EXPECT_EQ(SSL_get_servername(sslOf(serverConnection), TLSEXT_NAMETYPE_host_name), nullptr);
    }
    CBareConnMgr::setDefaultDomainSuffixes(sockets::kServerDomainSuffix, sockets::kServerDomainSuffix);
}

} // namespace
} // namespace linksec::stream::openssl
