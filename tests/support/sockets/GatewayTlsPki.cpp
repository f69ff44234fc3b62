/*
 * Builds the test PKI once per program. One root signs a chain of three intermediates, the nearest
 * signs the gw.test server, and a separate untrusted root signs a second gw.test server.
 * GatewayTls values pair a server certificate with the chain a peer sends. linksecIdentity turns a
 * leaf, its chain and its key into the PEM text a linksec server manager reads.
 * trustingClientManager builds a client TLS manager that trusts the root.
 */
#include "tests/support/sockets/GatewayTlsPki.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

#include "sockets/LinkSec/IConnection.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/support/WideText.h"

namespace qvtest {
namespace {

constexpr int kIntermediateCount = 3;

std::string traditionalKeyPem(const TestKey& key)
{
    // The key is written unencrypted, with no cipher and no passphrase, into a memory BIO. Any
    // failure throws.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey_traditional(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("PEM_write_bio_PrivateKey_traditional failed");
    }
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the string
    // before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Level 0 is signed by the root, level 1 by level 0, and level 2 by level 1. Each new level goes
// to the front, so the result is [level 2, level 1, level 0].
std::vector<TestCertificate> makeIntermediates(const TestCertificate& root)
{
    // Made from the root down, handed out nearest to the server first.
    std::vector<TestCertificate> chain;
    const TestCertificate* issuer = &root;
    for (int level = 0; level < kIntermediateCount; ++level) {
        chain.insert(chain.begin(),
                     makeCertificate(CertificateRequest()
                                         .commonName("Gateway Test Intermediate " + std::to_string(level))
                                         .certificateAuthority()
                                         .key(TestKey::rsa()),
                                     issuer));
        // The issuer pointer is taken again after each insert, because inserting at the front can
        // move the elements.
        issuer = &chain.front();
    }
    return chain;
}

TestCertificate gatewayServer(const TestCertificate& issuer)
{
    return makeCertificate(CertificateRequest()
                               .commonName("gw.test")
                               .dnsNames({"gw.test"})
                               .key(TestKey::rsa())
                               .extendedKeyUsage({"serverAuth"}),
                           &issuer);
}

TestCertificate testRoot(const char* name)
{
    return makeCertificate(CertificateRequest().commonName(name).certificateAuthority());
}

} // namespace

const GatewayTlsPki& GatewayTlsPki::get()
{
    // The static local makes the whole set once, on first use. Both server certificates get fresh
    // RSA keys.
    static const GatewayTlsPki pki = [] {
        TestCertificate root = testRoot("Gateway Test Root");
        std::vector<TestCertificate> intermediates = makeIntermediates(root);
        TestCertificate server = gatewayServer(intermediates.front());
        TestCertificate untrustedRoot = testRoot("Untrusted Gateway Root");
        TestCertificate untrustedServer = gatewayServer(untrustedRoot);
        return GatewayTlsPki{root, intermediates, server, untrustedRoot, untrustedServer};
    }();
    return pki;
}

GatewayTls GatewayTlsPki::trustedGateway() const
{
    return GatewayTls{server, intermediates};
}

GatewayTls GatewayTlsPki::untrustedGateway() const
{
    // The untrusted gateway sends no intermediates, only its leaf issued directly by the untrusted
    // root.
    return GatewayTls{untrustedServer, {}};
}

std::string linksecIdentity(const TestCertificate& leaf, const std::vector<TestCertificate>& chain)
{
    // The text starts with a newline. It then holds the leaf, the chain in the order given, and
    // finally the leaf's private key.
    std::string identity = "\n" + leaf.pem();
    for (const TestCertificate& intermediate : chain) identity += intermediate.pem();
    return identity + traditionalKeyPem(leaf.key());
}

std::string GatewayTlsPki::serverIdentity() const
{
    return linksecIdentity(server, intermediates);
}

std::shared_ptr<linksec::stream::openssl::CBareConnMgr> GatewayTlsPki::trustingClientManager() const
{
    std::shared_ptr<linksec::stream::openssl::CBareConnMgr> manager;
    const QvResult made = linksec::stream::openssl::CBareConnMgr::createClientManager(
        linksec::IConnection::eRoleClient, "", root.pem(), false, 1, manager);
    // Failure to create the manager throws, so a caller never receives a null manager from a
    // failed call.
    if (made.failed()) throw std::runtime_error("client TLS manager: " + message(made));
    return manager;
}

} // namespace qvtest
