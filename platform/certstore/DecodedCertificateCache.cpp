/*
 * Keeps decoded certificates in a list ordered by use, with a map from SHA-256 digest to list
 * position. Both change only under the mutex, and each entry holds one certificate reference,
 * released on eviction or destruction.
 */
#include "platform/certstore/DecodedCertificateCache.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>

namespace platform::certstore {

DecodedCertificateCache& DecodedCertificateCache::instance()
{
    static DecodedCertificateCache* const cache = new DecodedCertificateCache();
    return *cache;
}

DecodedCertificateCache::~DecodedCertificateCache()
{
    for (Entry& entry : _entries) {
        X509_free(entry.certificate);
    }
}

bool DecodedCertificateCache::digestOf(std::span<const std::uint8_t> der, Digest& digest)
{
    unsigned int length = 0;
    return EVP_Digest(der.data(), der.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
           length == digest.size();
}

X509* DecodedCertificateCache::find(std::span<const std::uint8_t> der)
{
    Digest digest;
    // Oversized bytes, or bytes that cannot be digested, count as a miss, matching add, which
    // never keeps them.
    if (der.size() > kLargestDer || !digestOf(der, digest)) {
        return nullptr;
    }
    std::lock_guard guard(_lock);
    const auto found = _byDigest.find(digest);
    if (found == _byDigest.end()) {
        return nullptr;
    }
    const auto entry = found->second;
    // Equal digests are not relied on alone: the stored bytes must match too, and the reference
    // handed out is taken before the lock is released.
    if (!std::equal(entry->der.begin(), entry->der.end(), der.begin(), der.end()) ||
        X509_up_ref(entry->certificate) != 1) {
        return nullptr;
    }
    _entries.splice(_entries.begin(), _entries, entry);
    return entry->certificate;
}

void DecodedCertificateCache::add(std::span<const std::uint8_t> der, X509* certificate)
{
    Digest digest;
    if (certificate == nullptr || der.size() > kLargestDer || !digestOf(der, digest)) {
        return;
    }
    std::lock_guard guard(_lock);
    // Bytes already kept leave the existing entry in place, so adding the same certificate twice
    // keeps only one reference.
    if (_byDigest.count(digest) != 0 || X509_up_ref(certificate) != 1) {
        return;
    }
    _entries.push_front(Entry{digest, std::vector<std::uint8_t>(der.begin(), der.end()), certificate});
    _byDigest.emplace(digest, _entries.begin());
    // With 257 entries, the back one (the least recently used) is dropped from both map and list
    // and its reference freed.
    if (_entries.size() > kCapacity) {
        Entry& oldest = _entries.back();
        _byDigest.erase(oldest.digest);
        X509_free(oldest.certificate);
        _entries.pop_back();
    }
}

std::size_t DecodedCertificateCache::size() const
{
    std::lock_guard guard(_lock);
    return _entries.size();
}

}  // namespace platform::certstore
