/*
 * Tests the cache through which CertificateContext::fromDer reuses one decoded X509 for identical
 * DER bytes. Each context holds its own reference to the shared X509, so dropping one leaves the
 * others usable. Keys are the exact bytes, so input with a byte added or removed still takes a
 * full parse and gets the same error codes. The cache holds at most kCapacity entries, evicting
 * the least recently used, and does not store inputs longer than kLargestDer; a reused certificate
 * must still fail verification each time it is not trusted.
 */
#include "platform/certstore/DecodedCertificateCache.h"

#include "platform/certstore/CertStoreErrorCodes.h"
#include "platform/certstore/CertificateChainEngine.h"
#include "platform/certstore/CertificateContext.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <optional>
#include <vector>

namespace platform::certstore {
namespace {

using qvtest::CertificateRequest;
using qvtest::makeCertificate;

TEST(DecodedCertificateCacheTest, TheSameBytesAreDecodedOnceAndEachContextHoldsItsOwnReference)
{
    const auto der = makeCertificate(CertificateRequest().commonName("cached.example")).der();
    std::optional<CertificateContext> first;
    ASSERT_EQ(CertificateContext::fromDer(der, first), kCertOk);
    std::optional<CertificateContext> second;
    ASSERT_EQ(CertificateContext::fromDer(der, second), kCertOk);
    // One X509 pointer for both contexts shows the second call reused the first decode instead of
    // parsing again.
    EXPECT_EQ(first->x509(), second->x509());
    // Dropping the first context must not free the shared X509 from under the second.
    first.reset();
    EXPECT_EQ(second->subjectCommonName(), u"cached.example");

    // Bytes around a kept certificate still answer as a parse does.
    auto withTrailingByte = der;
    withTrailingByte.push_back(0);
    std::optional<CertificateContext> other;
    EXPECT_EQ(CertificateContext::fromDer(withTrailingByte, other), kCryptEAsn1Corrupt);
    EXPECT_EQ(CertificateContext::fromDer(std::vector<std::uint8_t>(der.begin(), der.end() - 1), other),
              kCryptEAsn1BadTag);
    EXPECT_FALSE(other.has_value());
}

TEST(DecodedCertificateCacheTest, AnUntrustedCertificateFailsVerificationEveryTimeItIsDecoded)
{
    const auto der = makeCertificate(CertificateRequest().commonName("untrusted.example")).der();
    // An engine given an empty list of store folders, so nothing vouches for the certificate.
    const CertificateChainEngine engine(std::vector<std::filesystem::path>{});
    // The first round decodes and caches, later rounds get the cached X509, and each must still
    // report a policy failure while the chain builds with no error.
    for (int round = 0; round < 3; ++round) {
        std::optional<CertificateContext> context;
        ASSERT_EQ(CertificateContext::fromDer(der, context), kCertOk);
        const ChainVerification verification = engine.verify(*context, {}, ChainPolicy::Ssl);
        EXPECT_EQ(verification.buildError, 0u) << round;
        EXPECT_NE(verification.policyStatus, kCertOk) << round;
    }
}

TEST(DecodedCertificateCacheTest, KeepsAtMostItsCapacityDroppingTheLeastRecentlyUsed)
{
    const auto certificate = makeCertificate(CertificateRequest().commonName("many.example"));
    const auto der = certificate.der();
    // A key is the DER plus two index bytes, low then high, so every index up to 65535 gives
    // distinct bytes while all map to the one test X509; index 258 appends 0x02 then 0x01.
    const auto keyOf = [&der](std::size_t index) {
        auto bytes = der;
        bytes.push_back(static_cast<std::uint8_t>(index));
        bytes.push_back(static_cast<std::uint8_t>(index >> 8));
        return bytes;
    };
    DecodedCertificateCache cache;
    for (std::size_t index = 0; index < DecodedCertificateCache::kCapacity; ++index) {
        cache.add(keyOf(index), certificate.x509());
    }
    // Used again: the first entry is now the most recent one.
    X509* used = cache.find(keyOf(0));
    // find hands back an X509 with a reference the caller owns, hence the X509_free after each
    // hit.
    ASSERT_EQ(used, certificate.x509());
    X509_free(used);
    // Ten more keys push out the ten least recently used, indices 1 through 10, since index 0 was
    // refreshed by the find above; the size stays at kCapacity.
    for (std::size_t index = 0; index < 10; ++index) {
        cache.add(keyOf(DecodedCertificateCache::kCapacity + index), certificate.x509());
    }
    EXPECT_EQ(cache.size(), DecodedCertificateCache::kCapacity);
    X509* kept = cache.find(keyOf(0));
    EXPECT_NE(kept, nullptr);
    X509_free(kept);
    EXPECT_EQ(cache.find(keyOf(1)), nullptr);
    EXPECT_EQ(cache.find(keyOf(10)), nullptr);

    std::vector<std::uint8_t> large(DecodedCertificateCache::kLargestDer + 1, 0x30);
    // One byte over kLargestDer is not stored, so find misses even right after add.
    cache.add(large, certificate.x509());
    EXPECT_EQ(cache.find(large), nullptr);
}

}  // namespace
}  // namespace platform::certstore
