/*
 * Builds an in-memory TLS client and server pair over CBareConn for tests, with no sockets
 * involved. TestPki creates one test root and its leaf certificates once per process.
 * makeServerOwner and makeClientOwner build TLS 1.2 contexts, makeConnection wraps a context in an
 * initialised connection, and makePair joins a client and a server. The step helpers feed a string
 * through a connection, drop the bytes it consumed and append its output to another string.
 * runHandshake uses toServer and toClient as the wire and alternates the two sides until both
 * finish or one fails.
 */
#include "tests/sockets/LinkSec/Stream/OpenSSL/BareConnPair.h"

#include <stdexcept>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/LinkSec/Stream/OpenSSL/DefaultNameChecker.h"

namespace linksec::stream::openssl::testing {

using qvtest::CertificateRequest;
using qvtest::daysFromNow;
using qvtest::makeCertificate;

const TestPki& TestPki::get()
{
    // A function-local static is built once, on first call, and shared by every later caller.
    static const TestPki pki = [] {
        // The root is valid from 30 days back to 365 days ahead, so the chain verifies now.
        qvtest::TestCertificate root = makeCertificate(
            CertificateRequest().commonName("LinkSec Test Root").certificateAuthority().validity(daysFromNow(-30),
                                                                                                daysFromNow(365)));
        // Leaves signed by the root, in member order: a.b.c as the only common name; a mismatched
        // common name with a.b.c among its DNS names; and DNS name a.b.c with no common name.
        return TestPki{
            root,
            makeCertificate(CertificateRequest().commonName("a.b.c"), &root),
            makeCertificate(CertificateRequest().commonName("wrong.x.y").dnsNames({"first.z", "a.b.c"}), &root),
            makeCertificate(CertificateRequest().dnsNames({"a.b.c"}), &root),
        };
    }();
    return pki;
}

namespace {

SSL_CTX* makeContext()
{
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    if (context == nullptr)
        throw std::runtime_error("SSL_CTX_new failed");
    // Minimum and maximum are both TLS 1.2, so both sides always negotiate that version.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    // Partial writes let SSL_write report writing only part of the data instead of requiring all
    // of it.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE);
    return context;
}

} // namespace

std::shared_ptr<TestSslOwner> makeServerOwner(const qvtest::TestCertificate& certificate)
{
    SSL_CTX* context = makeContext();
    auto owner = std::make_shared<TestSslOwner>(context);
    if (SSL_CTX_use_certificate(context, certificate.x509()) != 1 ||
        SSL_CTX_use_PrivateKey(context, certificate.key().get()) != 1)
        throw std::runtime_error("server identity refused");
    // The server neither asks for nor checks a client certificate.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    return owner;
}

std::shared_ptr<TestSslOwner> makeClientOwner(bool trustRoot)
{
    SSL_CTX* context = makeContext();
    auto owner = std::make_shared<TestSslOwner>(context);
    // The client's store holds the test root only with trustRoot; without it, peer verification of
    // the server's chain has no trusted root.
    if (trustRoot)
        X509_STORE_add_cert(SSL_CTX_get_cert_store(context), TestPki::get().root.x509());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return owner;
}

std::unique_ptr<CBareConn> makeConnection(const std::shared_ptr<TestSslOwner>& owner, int32 role,
                                          std::shared_ptr<ICertNameChecker> checker)
{
    auto connection = std::make_unique<CBareConn>();
    // 16 bytes: 1, 2, 3 followed by zeros.
    const std::uint8_t serverId[16] = {1, 2, 3};
    // The owner is passed both as a raw pointer and as a shared pointer, and the SSL object comes
    // from the owner's context.
    const QvResult result = connection->init(owner.get(), owner, QvMemBlock(serverId, sizeof serverId), role,
                                             std::move(checker), SSL_new(owner->context()));
    if (result.failed())
        throw std::runtime_error("CBareConn::init failed");
    return connection;
}

namespace {

QvMemBlock blockOf(const std::string& text)
{
    return QvMemBlock(text.data(), static_cast<uint32>(text.size()));
}

void append(std::string& target, QvMemStore& store)
{
    target.append(reinterpret_cast<const char*>(store.getData()), store.getSize());
}

} // namespace

QvResult handshakeStep(IConnection& connection, std::string& input, std::string& output)
{
    QvMemBlock in = blockOf(input);
    QvMemReader reader(in);
    QvMemStore out;
    QvMemWriter writer(out);
    const QvResult result = connection.handshake(reader, writer);
    // Only consumed bytes leave the queue; a partial record stays for the next step.
    input.erase(0, reader.getPosition());
    // Output is appended, so bytes already queued for the peer keep their order.
    append(output, out);
    return result;
}

int32 protectText(IConnection& connection, const std::string& plaintext, std::string& ciphertext)
{
    QvMemBlock in = blockOf(plaintext);
    QvMemReader reader(in);
    QvMemStore out;
    QvMemWriter writer(out);
    const int32 code = connection.protect(reader, writer);
    // Unlike the other two helpers, this one leaves its input string untouched.
    append(ciphertext, out);
    return code;
}

int32 processText(IConnection& connection, std::string& ciphertext, std::string& plaintext)
{
    QvMemBlock in = blockOf(ciphertext);
    QvMemReader reader(in);
    QvMemStore out;
    QvMemWriter writer(out);
    const int32 code = connection.process(reader, writer);
    ciphertext.erase(0, reader.getPosition());
    append(plaintext, out);
    return code;
}

void BareConnPair::runHandshake()
{
    // Both sides start as incomplete, so each takes its first step.
    clientResult = QvResult(QvError::eIncomplete);
    serverResult = QvResult(QvError::eIncomplete);
    // At most 20 rounds; if no stop condition is met, results still at eIncomplete show a
    // handshake that did not finish.
    for (int round = 0; round < 20; ++round) {
        // The client goes first in each round, so the server reads the client's first flight in
        // the same round.
        if (clientResult.getCode() == QvError::eIncomplete)
            clientResult = handshakeStep(*client, toClient, toServer);
        if (serverResult.getCode() == QvError::eIncomplete)
            serverResult = handshakeStep(*server, toServer, toClient);
        if (clientResult.getCode() != QvError::eIncomplete && serverResult.getCode() != QvError::eIncomplete)
            return;
        // A side that failed with a real error stops the loop only once its queued output to the
        // peer is empty.
        if (clientResult.failed() && clientResult.getCode() != QvError::eIncomplete && toServer.empty())
            return;
        if (serverResult.failed() && serverResult.getCode() != QvError::eIncomplete && toClient.empty())
            return;
    }
}

BareConnPair makePair(const qvtest::TestCertificate& serverCertificate, std::shared_ptr<ICertNameChecker> checker,
                      bool trustRoot)
{
    BareConnPair pair;
    pair.client = makeConnection(makeClientOwner(trustRoot), IConnection::eRoleClient, std::move(checker));
    // The server gets a name checker built with an empty name, and the caller's checker goes to
    // the client.
    pair.server = makeConnection(makeServerOwner(serverCertificate), IConnection::eRoleServer,
                                 std::make_shared<DefaultNameChecker>(""));
    return pair;
}

} // namespace linksec::stream::openssl::testing
