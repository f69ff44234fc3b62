/*
 * Builds the shared crypto-test fixtures. It reads the project's test CA certificate and key from
 * `tests/data/linksec` and issues RSA leaves from that CA once per process. It also loads
 * certificate sets while a process-wide policy is swapped in, and assembles crypto parameters with
 * fresh config and stats. For the accepting side, it produces a crypto handle over an in-memory
 * TLS server connection. Each builder throws `std::runtime_error` as soon as a step fails, so a
 * broken fixture stops the test rather than yielding a half-made object.
 */
#include "tests/comm/io/crypto/CryptoTestSupport.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "comm/io/crypto/CryptoHandle.h"
#include "sockets/LinkSec/Crypto/EmbeddedCertificateLoader.h"
#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"
#include "sockets/LinkSec/Crypto/SimpleCertificatePolicy.h"
#include "sockets/LinkSec/Stream/CConn.h"
#include "sockets/LinkSec/Stream/Certs/CTrustedCertsData.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/support/sockets/GatewayTlsPki.h"

namespace crypto_test {

namespace {

std::string readSourceFile(const std::string& relative)
{
    // Paths resolve against `QV_TEST_SOURCE_DIR` when it is set, and otherwise against the working
    // directory. For example, "tests/data/x.pem" with the variable unset opens
    // "./tests/data/x.pem".
    const char* root = std::getenv("QV_TEST_SOURCE_DIR");
    std::ifstream file(std::string(root ? root : ".") + "/" + relative);
    if (!file) throw std::runtime_error("cannot read " + relative);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

qvtest::TestCertificate projectAuthority()
{
    const std::string pem = readSourceFile("tests/data/linksec/TestCertificateAuthority.pem");
    // The BIO is freed by the `unique_ptr` on every path. The certificate is null if either the
    // BIO or the PEM parse fails, and that case throws.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    X509* certificate = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (certificate == nullptr) throw std::runtime_error("the test CA certificate cannot be read");
    return qvtest::TestCertificate(certificate,
                                   qvtest::TestKey::fromPem(readSourceFile("tests/data/linksec/TestCertificateAuthority.key")));
}

qvtest::TestCertificate leaf(const std::string& name, const qvtest::TestCertificate& issuer)
{
    // Each leaf has the name as both common name and its only DNS name, a fresh RSA key and
    // `serverAuth` usage, and is signed by the issuer.
    return qvtest::makeCertificate(qvtest::CertificateRequest()
                                       .commonName(name)
                                       .dnsNames({name})
                                       .key(qvtest::TestKey::rsa())
                                       .extendedKeyUsage({"serverAuth"}),
                                   &issuer);
}

} // namespace

const TestAuthority& TestAuthority::get()
{
    // The authority and both leaves are built once, on the first call, and shared by every later
    // test in the process.
    static const TestAuthority authority = [] {
        qvtest::TestCertificate ca = projectAuthority();
        return TestAuthority{ca, leaf(kGatewayName, ca), leaf("other.test", ca)};
    }();
    return authority;
}

// Keeps whatever `setProcessCertificatePolicy` returns for the new policy, and the destructor
// installs that value again.
ScopedPolicy::ScopedPolicy(std::shared_ptr<comm::crypto::ICertificatePolicy> policy)
    : _former(comm::crypto::setProcessCertificatePolicy(std::move(policy)))
{
}

ScopedPolicy::~ScopedPolicy()
{
    comm::crypto::setProcessCertificatePolicy(_former);
}

std::shared_ptr<comm::crypto::ICertificateLoader> embeddedLoader(bool test)
{
    auto loader = std::make_shared<comm::crypto::EmbeddedCertificateLoader>();
    QvResult loaded(QvError::eNoError);
    {
        // The scope ends right after the load, so the process policy is restored before the result
        // is checked or the loader returned. `test` selects `SimpleCertificatePolicy(0)`, and
        // otherwise a null policy is installed for the load.
        const ScopedPolicy policy(test ? std::make_shared<comm::crypto::SimpleCertificatePolicy>(0) : nullptr);
        loaded = loader->loadDefault();
    }
    if (loaded.failed()) throw std::runtime_error("the embedded loader failed its default load");
    return loader;
}

comm::io::crypto::CryptoParams makeParams(comm::io::crypto::CryptoMode mode, bool threaded,
                                          std::shared_ptr<comm::crypto::ICertificateLoader> loader)
{
    comm::io::crypto::CryptoParams params;
    params.mode = mode;
    params.config = std::make_shared<comm::io::crypto::CryptoConfig>();
    params.config->threaded = threaded ? 1 : 0;
    params.stats = std::make_shared<comm::io::crypto::CryptoStats>();
    params.loader = std::move(loader);
    // Coalescing is always on here, which the crypto handler tests for single-buffer pushes and
    // pulls rely on.
    params.coalesce = true;
    return params;
}

std::shared_ptr<comm::io::crypto::ICryptoHandle> serverHandle(const qvtest::TestCertificate& leaf)
{
    using linksec::stream::openssl::CBareConnMgr;
    std::shared_ptr<CBareConnMgr> manager;
    const std::string identity = qvtest::linksecIdentity(leaf, {});
    // The server manager trusts the test set and presents the given leaf as its identity. Its
    // connection uses an empty server id and name, and is wrapped in a stream before becoming a
    // server-mode handle.
    if (CBareConnMgr::createServerManager("s", linksec::stream::certs::kTestTrustedCerts, identity, true, 0, manager)
            .failed()) {
        throw std::runtime_error("the in-memory TLS server manager was refused");
    }
    std::shared_ptr<linksec::IConnection> bare;
    const QvMemBlock serverId;
    auto stream = std::make_shared<linksec::stream::CConn>();
    if (manager->createConnection(serverId, QvString(), bare).failed() || stream->init(bare).failed()) {
        throw std::runtime_error("the in-memory TLS server connection failed");
    }
    auto handle = std::make_shared<comm::io::crypto::CryptoHandle>(comm::io::crypto::kServerMode, stream);
    // `init` must return 2000, and any other code throws instead of handing back the handle.
    if (handle->init() != 2000) throw std::runtime_error("the server crypto handle failed to initialise");
    return handle;
}

FixedLoader::FixedLoader(std::string trusted, std::string identity) : _trusted(std::move(trusted))
{
    // The identity text goes into the identity store at construction. The trusted text is kept and
    // written into the trusted store only by `loadLive`, which `loadTest` also calls.
    getIdentity().setData(identity.data(), static_cast<uint32>(identity.size()));
}

QvResult FixedLoader::loadDefault()
{
    // The default load runs with a local `SimpleCertificatePolicy(0)` passed to `load`.
    comm::crypto::SimpleCertificatePolicy test(0);
    return load(test);
}

std::shared_ptr<comm::crypto::ICertificateLoader> serverLoader()
{
    auto loader = std::make_shared<FixedLoader>(linksec::stream::certs::kTestTrustedCerts,
                                                qvtest::linksecIdentity(TestAuthority::get().gateway, {}));
    if (loader->loadDefault().failed()) throw std::runtime_error("the fixed loader failed");
    return loader;
}

int32 TestUpperFactory::createStack(uint32, comm::stack::StackPtr& out)
{
    // Each call makes a new component and replaces `last`. `made` counts every call, including one
    // whose creation code is not 2000.
    const int32 code = comm::stack::createStack(last);
    ++made;
    out = last;
    return code;
}

EmptyCertificateStores::EmptyCertificateStores()
    : _machine("QV_CERT_STORE_MACHINE", _folder.path().string()), _user("QV_CERT_STORE_USER", _folder.path().string())
{
}

} // namespace crypto_test
