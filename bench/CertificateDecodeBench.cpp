// Cost of turning a peer's DER certificate into a certificate context, as the
// certificate-store check does on every TLS connection: OpenSSL's own decoding
// (what every check paid before the per-process cache) against
// CertificateContext::fromDer, whose repeated bytes come from the cache. And the
// whole check of a certificate against a store folder that holds it: OpenSSL's
// hashed-folder lookup, which decodes the stored file on every check, against
// the chain engine, which reads the file every time but decodes it once.

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/SelfSignedTls.h"
#include "platform/certstore/CertificateChainEngine.h"
#include "platform/certstore/CertificateContext.h"

namespace {

std::vector<std::uint8_t> benchDer()
{
    const qvbench::Identity identity = qvbench::makeIdentity();
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(identity.certificate.get(), &bytes);
    std::vector<std::uint8_t> der(bytes, bytes + length);
    OPENSSL_free(bytes);
    return der;
}

void BM_DecodeDerEachTime(benchmark::State& state)
{
    const std::vector<std::uint8_t> der = benchDer();
    for (auto _ : state) {
        const unsigned char* cursor = der.data();
        X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
        benchmark::DoNotOptimize(certificate);
        X509_free(certificate);
    }
}
BENCHMARK(BM_DecodeDerEachTime);

void BM_CertificateContextFromDer(benchmark::State& state)
{
    const std::vector<std::uint8_t> der = benchDer();
    for (auto _ : state) {
        std::optional<platform::certstore::CertificateContext> context;
        benchmark::DoNotOptimize(platform::certstore::CertificateContext::fromDer(der, context));
    }
}
BENCHMARK(BM_CertificateContextFromDer);

// A temporary store folder holding one self-signed certificate as "<hash>.0".
class StoreFolder
{
public:
    StoreFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-cert-bench-XXXXXX").string();
        qvbench::check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        path = pattern;
        char name[16];
        std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(identity.certificate.get()));
        FILE* file = std::fopen((path / name).c_str(), "w");
        qvbench::check(file != nullptr && PEM_write_X509(file, identity.certificate.get()) == 1, "store file");
        std::fclose(file);
    }
    ~StoreFolder() { std::filesystem::remove_all(path); }

    qvbench::Identity identity = qvbench::makeIdentity();
    std::filesystem::path path;
};

void BM_VerifyWithHashedFolderLookup(benchmark::State& state)
{
    const StoreFolder folder;
    for (auto _ : state) {
        X509_STORE* store = X509_STORE_new();
        X509_LOOKUP_add_dir(X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()), folder.path.c_str(),
                            X509_FILETYPE_PEM);
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, store, folder.identity.certificate.get(), nullptr);
        benchmark::DoNotOptimize(X509_verify_cert(context));
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);
    }
}
BENCHMARK(BM_VerifyWithHashedFolderLookup);

void BM_VerifyWithChainEngine(benchmark::State& state)
{
    const StoreFolder folder;
    const platform::certstore::CertificateChainEngine engine({folder.path});
    const auto certificate = platform::certstore::CertificateContext::fromX509(folder.identity.certificate.get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.verify(*certificate, {}, platform::certstore::ChainPolicy::Base));
    }
}
BENCHMARK(BM_VerifyWithChainEngine);

} // namespace
