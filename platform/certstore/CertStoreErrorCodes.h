#pragma once
// The CryptoAPI error numbers that the certificate-store stand-in answers:
// the last error of a failed certificate parse or chain build, and the
// dwError of a chain-policy status.

#include <cstdint>

namespace platform::certstore {

inline constexpr std::uint32_t kCertOk = 0;

// CertCreateCertificateContext
inline constexpr std::uint32_t kCryptEAsn1Eod = 0x80093102u;      // CRYPT_E_ASN1_EOD: no bytes
inline constexpr std::uint32_t kCryptEAsn1Corrupt = 0x80093103u;  // CRYPT_E_ASN1_CORRUPT: bytes after the certificate
inline constexpr std::uint32_t kCryptEAsn1BadTag = 0x8009310Bu;   // CRYPT_E_ASN1_BADTAG: not a DER certificate

// CertGetCertificateChain
inline constexpr std::uint32_t kEOutOfMemory = 0x8007000Eu;       // E_OUTOFMEMORY
inline constexpr std::uint32_t kEUnexpected = 0x8000FFFFu;        // E_UNEXPECTED

// CERT_CHAIN_POLICY_STATUS::dwError
inline constexpr std::uint32_t kCertEExpired = 0x800B0101u;            // CERT_E_EXPIRED (also not yet valid)
inline constexpr std::uint32_t kCertECritical = 0x800B0105u;           // CERT_E_CRITICAL
inline constexpr std::uint32_t kCertEUntrustedRoot = 0x800B0109u;      // CERT_E_UNTRUSTEDROOT
inline constexpr std::uint32_t kCertEChaining = 0x800B010Au;           // CERT_E_CHAINING
inline constexpr std::uint32_t kCertEWrongUsage = 0x800B0110u;         // CERT_E_WRONG_USAGE
inline constexpr std::uint32_t kTrustECertSignature = 0x80096004u;     // TRUST_E_CERT_SIGNATURE
inline constexpr std::uint32_t kTrustEBasicConstraints = 0x80096019u;  // TRUST_E_BASIC_CONSTRAINTS
inline constexpr std::uint32_t kCryptERevoked = 0x80092010u;           // CRYPT_E_REVOKED

}  // namespace platform::certstore
