#pragma once
// One parsed X.509 certificate, standing in for a CryptoAPI certificate
// context. Move-only; it holds its own reference to the OpenSSL object.

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::certstore {

class CertificateContext {
public:
    // CertCreateCertificateContext: parses exactly one DER certificate.
    // Answers 0 and sets out, or leaves out empty and answers kCryptEAsn1Eod
    // for no bytes, kCryptEAsn1BadTag for bytes that are not a certificate,
    // kCryptEAsn1Corrupt for bytes left after the certificate.
    static std::uint32_t fromDer(std::span<const std::uint8_t> der, std::optional<CertificateContext>& out);

    // Wraps an OpenSSL certificate (one taken from a TLS session), taking a
    // reference of its own. Empty for a null certificate.
    static std::optional<CertificateContext> fromX509(X509* certificate);

    // The subject's common name as UTF-16, the name that the host is compared
    // with. With several common names, the last (most specific) one. Empty
    // when the subject has none, or when it cannot be read as text or holds a
    // NUL character (such a name must never match a host).
    std::u16string subjectCommonName() const;

    // The OpenSSL certificate, owned by this context.
    X509* x509() const { return _certificate.get(); }

private:
    struct X509Free {
        void operator()(X509* certificate) const;
    };

    explicit CertificateContext(X509* owned) : _certificate(owned) {}

    std::unique_ptr<X509, X509Free> _certificate;
};

}  // namespace platform::certstore
