#pragma once
// The base of the io factories: it keeps copies of the io configuration and
// statistics handles, the one assembler that builds the factory's io stacks,
// the certificate loader and the crypto builder handed to the assembler. The
// forms for each io system make their assembler and register it here;
// registering builds the crypto part first when the configuration asks for it.
// Used on the thread of its io service.

#include <memory>

#include "comm/io/IoConfigs.h"
#include "comm/io/crypto/ICryptoBuilder.h"
#include "comm/io/service/IIoAssembler.h"
#include "comm/io/service/IIoFactory.h"
#include "comm/io/stats/IoStats.h"
#include "sockets/LinkSec/Crypto/ICertificateLoader.h"

namespace comm::io::crypto::ssl {
class SSLBuilder;
}

namespace comm::io::service {

class AbstractIoFactory : public IIoFactory
{
public:
    AbstractIoFactory(IoConfigs config, stats::IoStats stats) : _config(std::move(config)), _stats(std::move(stats)) {}

    // 2021 without an assembler; else the assembler's answer, any success as 2000.
    int32 assemble(const std::shared_ptr<IIoAssembly>& assembly, std::shared_ptr<stack::IoStack>& out) override;
    // Makes the assembler; this base makes none: 2000 when one exists, else 2021.
    virtual int32 createAssembler();
    // The loader's reload when there is a loader, then the crypto builder's
    // when there is one: the first failure, or 2000.
    int32 reloadCertificates() override;
    // Drops the assembler, the crypto builder and the loader: 2000.
    virtual int32 release();
    // 2000 when a crypto builder exists; 2019 once the assembler exists; the
    // loader's creation (when there is none yet) and the client-mode builder's
    // build: its failure (the builder is not kept), else 2000.
    virtual int32 buildCrypto();
    // A new embedded loader after its default load. The test set is trusted
    // only when the security configuration's "allowTestCerts" is set: a
    // process policy asking for it otherwise is 2021. The load's failure, or
    // 2000 with the loader in out.
    virtual int32 createCertificateLoader(std::shared_ptr<comm::crypto::ICertificateLoader>& out);

    const IoConfigs& config() const { return _config; }
    const stats::IoStats& stats() const { return _stats; }
    const std::shared_ptr<IIoAssembler>& assembler() const { return _assembler; }
    const std::shared_ptr<crypto::ICryptoBuilder>& cryptoBuilder() const { return _cryptoBuilder; }
    const std::shared_ptr<comm::crypto::ICertificateLoader>& certificateLoader() const { return _loader; }

protected:
    // 2021 without a crypto configuration; with crypto "enabled" on and
    // "integrated" off, buildCrypto's failure; then the crypto builder, when
    // there is one, is handed to the assembler, which is kept: 2000.
    int32 registerAssembler(std::shared_ptr<IIoAssembler> assembler);
    void setCryptoBuilder(std::shared_ptr<crypto::ICryptoBuilder> builder) { _cryptoBuilder = std::move(builder); }

private:
    IoConfigs _config;
    stats::IoStats _stats;
    std::shared_ptr<IIoAssembler> _assembler;
    std::shared_ptr<comm::crypto::ICertificateLoader> _loader;
    std::shared_ptr<crypto::ssl::SSLBuilder> _sslBuilder;
    std::shared_ptr<crypto::ICryptoBuilder> _cryptoBuilder;
};

} // namespace comm::io::service
