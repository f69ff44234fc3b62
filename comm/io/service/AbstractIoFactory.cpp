/*
 * Holds one assembler plus the crypto objects it shares. registerAssembler may first run
 * buildCrypto (a certificate loader, then a client-mode SSL builder), then keeps the assembler and
 * hands it the builder. assemble and reloadCertificates delegate to those objects, and release
 * drops them. Crypto has to be built before registration, since buildCrypto refuses once an
 * assembler exists.
 */
#include "comm/io/service/AbstractIoFactory.h"

#include "comm/io/crypto/ssl/SSLBuilder.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Crypto/EmbeddedCertificateLoader.h"
#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"

namespace comm::io::service {

int32 AbstractIoFactory::assemble(const std::shared_ptr<IIoAssembly>& assembly, std::shared_ptr<stack::IoStack>& out)
{
    out.reset();
    if (!_assembler)
        return QvError::ePreconditionFailed;
    const int32 code = _assembler->assemble(assembly, out);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 AbstractIoFactory::createAssembler()
{
    return _assembler ? QvError::eNoError : QvError::ePreconditionFailed;
}

int32 AbstractIoFactory::reloadCertificates()
{
    int32 first = QvError::eNoError;
    if (_loader)
        first = _loader->reload().getCode();
    if (_sslBuilder)
    {
        const int32 code = _sslBuilder->reload();
        if (!qvFailed(first))
            first = code;
    }
    return qvFailed(first) ? first : QvError::eNoError;
}

int32 AbstractIoFactory::release()
{
    _assembler.reset();
    _cryptoBuilder.reset();
    _sslBuilder.reset();
    _loader.reset();
    return QvError::eNoError;
}

int32 AbstractIoFactory::buildCrypto()
{
    if (_cryptoBuilder)
        return QvError::eNoError;
    // registerAssembler hands the builder over only at registration, so a builder made now would
    // never reach the existing assembler.
    if (_assembler)
        return QvError::eBadStatus;
    // A loader kept from an earlier call whose build failed is reused, not made again.
    if (!_loader)
    {
        const int32 code = createCertificateLoader(_loader);
        if (qvFailed(code))
            return code;
    }
    const crypto::CryptoParams params{crypto::kClientMode, _config.crypto, _stats.crypto, _loader, true};
    std::shared_ptr<crypto::ssl::SSLBuilder> builder;
    int32 code = crypto::ssl::SSLBuilder::create(params, {}, builder);
    if (!qvFailed(code))
        code = builder->build();
    if (qvFailed(code))
        return code;
    // The builder is kept twice: _sslBuilder for reloads and _cryptoBuilder for assemblers. Both
    // are set only after build succeeds.
    _sslBuilder = builder;
    setCryptoBuilder(std::move(builder));
    return QvError::eNoError;
}

int32 AbstractIoFactory::createCertificateLoader(std::shared_ptr<comm::crypto::ICertificateLoader>& out)
{
    const std::shared_ptr<comm::crypto::ICertificatePolicy> policy = comm::crypto::processCertificatePolicy();
    if (policy)
    {
        // The test trust anchor is trusted only where the configuration allows it.
        const QvResult answer = policy->check();
        // A check that fails does not block loading. Only a successful answer other than eYes
        // counts as asking for the test set.
        const bool asksForTestSet = answer.succeeded() && answer.getCode() != QvStatus::eYes;
        // A missing security configuration counts as not allowing test certificates.
        if (asksForTestSet && !(_config.security && _config.security->allowTestCerts))
            return QvError::ePreconditionFailed;
    }
    auto loader = std::make_shared<comm::crypto::EmbeddedCertificateLoader>();
    const QvResult loaded = loader->loadDefault();
    if (loaded.failed())
        return loaded.getCode();
    out = std::move(loader);
    return QvError::eNoError;
}

int32 AbstractIoFactory::registerAssembler(std::shared_ptr<IIoAssembler> assembler)
{
    if (!assembler)
        return QvError::eNullPointer;
    if (!_config.crypto)
        return QvError::ePreconditionFailed;
    // Crypto is built here only when enabled and not integrated; otherwise the assembler gets a
    // builder only if buildCrypto already ran.
    if (_config.crypto->enabled && !_config.crypto->integrated)
    {
        const int32 code = buildCrypto();
        if (qvFailed(code))
            return code;
    }
    // The builder is handed over before the assembler is stored. An assembler that already has a
    // builder keeps it, because setCryptoBuilder refuses a second one.
    if (_cryptoBuilder)
        assembler->setCryptoBuilder(_cryptoBuilder);
    _assembler = std::move(assembler);
    return QvError::eNoError;
}

} // namespace comm::io::service
