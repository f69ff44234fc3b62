#pragma once
// Certificates decoded from DER, kept for the process so that a certificate seen on
// every connection (a gateway's chain, checked against the store each time) is
// decoded once. Entries are keyed by the SHA-256 of the DER bytes, and the bytes
// themselves are compared on a hit. At most kCapacity entries of at most
// kLargestDer bytes each; the least recently used entry goes first. Only decoding is
// kept: whoever verifies a chain does so every time. Safe from any thread.

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <span>
#include <vector>

namespace platform::certstore {

class DecodedCertificateCache {
public:
    static constexpr std::size_t kCapacity = 256;
    static constexpr std::size_t kLargestDer = 16 * 1024;

    // The one cache of the process (never destroyed, so that no certificate is
    // freed after the crypto library's own clean-up at exit).
    static DecodedCertificateCache& instance();

    DecodedCertificateCache() = default;
    ~DecodedCertificateCache();
    DecodedCertificateCache(const DecodedCertificateCache&) = delete;
    DecodedCertificateCache& operator=(const DecodedCertificateCache&) = delete;

    // A reference of the caller's own to the certificate decoded from exactly these
    // bytes, or null when none is kept.
    X509* find(std::span<const std::uint8_t> der);
    // Keeps a reference to the certificate decoded from der (bytes over kLargestDer
    // are not kept).
    void add(std::span<const std::uint8_t> der, X509* certificate);

    std::size_t size() const;

private:
    using Digest = std::array<std::uint8_t, 32>;
    struct Entry {
        Digest digest;
        std::vector<std::uint8_t> der;
        X509* certificate;  // one reference, released when the entry goes
    };

    static bool digestOf(std::span<const std::uint8_t> der, Digest& digest);

    mutable std::mutex _lock;
    std::list<Entry> _entries;  // most recently used first
    std::map<Digest, std::list<Entry>::iterator> _byDigest;
};

}  // namespace platform::certstore
