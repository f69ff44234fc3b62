// Cost of turning a peer's DER certificate into a certificate context, as the
// certificate-store check does on every TLS connection: OpenSSL's own decoding
// (what every check paid before the per-process cache) against
// CertificateContext::fromDer, whose repeated bytes come from the cache.

#include <openssl/x509.h>

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "bench/SelfSignedTls.h"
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

} // namespace
