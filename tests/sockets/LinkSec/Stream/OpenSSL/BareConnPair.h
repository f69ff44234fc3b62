#pragma once
// Two CBareConn back to back in memory: a TLS 1.2 server and client over
// contexts made here, with certificates of a test CA.

#include <memory>
#include <string>

#include <openssl/ssl.h>

#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"
#include "tests/support/TestCertificates.h"

namespace linksec::stream::openssl::testing {

// Frees SSL objects made from its context; keeps the context alive.
class TestSslOwner : public ISslOwner
{
public:
    explicit TestSslOwner(SSL_CTX* context) : _context(context, SSL_CTX_free) {}
    void freeSsl(SSL* ssl) override { SSL_free(ssl); }
    SSL_CTX* context() const { return _context.get(); }

private:
    std::shared_ptr<SSL_CTX> _context;
};

struct TestPki {
    qvtest::TestCertificate root;
    qvtest::TestCertificate server;            // CN a.b.c
    qvtest::TestCertificate alternativeNames;  // CN wrong.x.y, DNS first.z, a.b.c
    qvtest::TestCertificate noCommonName;      // DNS a.b.c only
    static const TestPki& get();
};

// TLS 1.2 contexts: a server with the certificate (no client certificate
// asked); a client that trusts the root, or nothing.
std::shared_ptr<TestSslOwner> makeServerOwner(const qvtest::TestCertificate& certificate);
std::shared_ptr<TestSslOwner> makeClientOwner(bool trustRoot = true);

std::unique_ptr<CBareConn> makeConnection(const std::shared_ptr<TestSslOwner>& owner, int32 role,
                                          std::shared_ptr<ICertNameChecker> checker);

// Runs one step of an IConnection operation over text buffers: the input's
// consumed bytes are erased, the output is appended.
QvResult handshakeStep(IConnection& connection, std::string& input, std::string& output);
int32 protectText(IConnection& connection, const std::string& plaintext, std::string& ciphertext);
int32 processText(IConnection& connection, std::string& ciphertext, std::string& plaintext);

struct BareConnPair {
    std::unique_ptr<CBareConn> client;
    std::unique_ptr<CBareConn> server;
    std::string toServer;
    std::string toClient;
    QvResult clientResult;
    QvResult serverResult;

    // Alternates whole flights until neither side is incomplete.
    void runHandshake();
};

BareConnPair makePair(const qvtest::TestCertificate& serverCertificate, std::shared_ptr<ICertNameChecker> checker,
                      bool trustRoot = true);

} // namespace linksec::stream::openssl::testing
