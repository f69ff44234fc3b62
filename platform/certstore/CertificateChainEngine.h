#pragma once
// A chain engine of the certificate store: builds a certificate's chain to a
// trusted root and checks it against a chain policy, standing in for
// CertGetCertificateChain followed by CertVerifyCertificateChainPolicy.
//
// The roots are the certificates of the engine's trusted folders (see
// CertificateStoreLocation.h). As on Windows, the current user's engine trusts
// the machine's roots too, plus those of the user's own store. Every call
// reads the folders afresh and keeps no trust, so an engine may be used from
// several threads and sees certificates added, replaced or removed while the
// program runs; only the decoding of the certificates read is shared
// (StoreFolderLookup.h).

#include "platform/certstore/CertificateContext.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform::certstore {

// The chain policies the runtime verifies with (CERT_CHAIN_POLICY_*).
enum class ChainPolicy : std::uint32_t {
    // CERT_CHAIN_POLICY_BASE: chain to a trusted root, signatures, validity
    // times, CA constraints; any intended usage.
    Base = 1,
    // CERT_CHAIN_POLICY_SSL without extra parameters: as Base, and the chain
    // must be fit for TLS server authentication (extended key usage and key
    // usage, where the certificates carry them). No name is checked here.
    Ssl = 4,
};

struct ChainVerification {
    // Non-zero when no chain could be built or checked at all (the last error
    // of a failed CertGetCertificateChain: kEOutOfMemory, kEUnexpected); the
    // policy status is then meaningless.
    std::uint32_t buildError = 0;
    // The policy status (dwError): 0 when the chain is trusted under the
    // policy, else kCertEExpired (a certificate of the chain is not valid at
    // the time of the check, expired or not yet valid), kCertEUntrustedRoot
    // (the chain ends at a root that is not trusted), kCertEChaining (no
    // issuer found), kTrustECertSignature, kCertEWrongUsage,
    // kTrustEBasicConstraints, kCertECritical or kCryptERevoked.
    std::uint32_t policyStatus = 0;
};

class CertificateChainEngine {
public:
    // An engine that trusts the roots of these folders; empty paths are skipped.
    // A folder name must not contain ':' (OpenSSL reads it as a list of folders).
    explicit CertificateChainEngine(std::vector<std::filesystem::path> trustedFolders);

    // HCCE_LOCAL_MACHINE: the machine store.
    static CertificateChainEngine localMachine();
    // HCCE_CURRENT_USER: the user's store and the machine store.
    static CertificateChainEngine currentUser();

    // Builds the chain of certificate with the help of the untrusted
    // certificates in additional (the intermediates a peer sent; repeats do no
    // harm) and checks it under policy at the time at (now when absent).
    ChainVerification verify(const CertificateContext& certificate,
                             std::span<const CertificateContext> additional,
                             ChainPolicy policy,
                             std::optional<std::time_t> at = std::nullopt) const;

    const std::vector<std::filesystem::path>& trustedFolders() const { return _trustedFolders; }

private:
    std::vector<std::filesystem::path> _trustedFolders;
};

}  // namespace platform::certstore
