/*
 * Builds OpenSSL contexts for TLS benchmarks. makeIdentity creates an RSA key and a self-signed
 * certificate for kServerName, and makeContext turns that identity into either a server context
 * that presents it or a client context whose store is given only that certificate and which
 * verifies the peer. ContextOwner hands out SSL objects from one context and frees them.
 * ExactNameChecker accepts only kServerName. Every step wrapped in check that fails prints
 * OpenSSL's error queue and throws, so a broken setup stops the benchmark instead of timing a
 * failed handshake.
 */
#pragma once
// TLS contexts for the benchmarks: a self-signed RSA identity made at start-up,
// a server context that presents it and a client context that trusts exactly
// it, both TLS 1.2 with AES128-SHA only.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/OpenSSL/ICertNameChecker.h"
#include "sockets/LinkSec/Stream/OpenSSL/ISslOwner.h"

namespace qvbench {

inline constexpr const char* kServerName = "bench.invalid";

// Throws std::runtime_error carrying `what` after dumping and clearing OpenSSL's queued errors to
// stderr.
inline void check(bool condition, const char* what)
{
    if (!condition) {
        ERR_print_errors_fp(stderr);
        throw std::runtime_error(what);
    }
}

// A self-signed identity made at start-up; the client trusts exactly it.
struct Identity {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
};

inline Identity makeIdentity()
{
    Identity identity;
    // 2048-bit RSA key; both members free themselves through OpenSSL's own free functions when the
    // last copy of the Identity goes.
    identity.key.reset(EVP_RSA_gen(2048), EVP_PKEY_free);
    check(identity.key != nullptr, "key");
    identity.certificate.reset(X509_new(), X509_free);
    X509* certificate = identity.certificate.get();
    // The version field counts from zero, so 2 marks an X.509 v3 certificate.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from one hour before creation until 24 hours after, so the certificate is usable at
    // once and for a day of runs.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600 * 24);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(kServerName), -1,
                               -1, 0);
    // Issuer equals subject and the key signs its own certificate with SHA-256, which makes it
    // self-signed.
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, identity.key.get());
    check(X509_sign(certificate, identity.key.get(), EVP_sha256()) > 0, "sign");
    return identity;
}

inline std::shared_ptr<SSL_CTX> makeContext(const Identity& identity, bool server)
{
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_method()), SSL_CTX_free);
    check(context != nullptr, "context");
    // Minimum and maximum are both pinned to 1.2, so no other version can be negotiated and the
    // AES128-SHA list below governs the suite.
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION);
    check(SSL_CTX_set_cipher_list(context.get(), "AES128-SHA") == 1, "cipher");
    // Lets SSL_write return after sending only part of a buffer instead of insisting on the whole
    // of it.
    SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE);
    if (server) {
        check(SSL_CTX_use_certificate(context.get(), identity.certificate.get()) == 1, "certificate");
        check(SSL_CTX_use_PrivateKey(context.get(), identity.key.get()) == 1, "private key");
    } else {
        // With SSL_VERIFY_PEER and no callback, the client's handshake fails unless the server
        // presents a certificate that verifies against this one entry.
        X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), identity.certificate.get());
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    }
    return context;
}

// Keeps a shared reference to the context for as long as the owner lives; each SSL from newSsl
// belongs to the caller until it is handed to freeSsl.
class ContextOwner final : public linksec::stream::openssl::ISslOwner
{
public:
    explicit ContextOwner(std::shared_ptr<SSL_CTX> context) : _context(std::move(context)) {}
    void freeSsl(SSL* ssl) override { SSL_free(ssl); }
    SSL* newSsl() const { return SSL_new(_context.get()); }

private:
    std::shared_ptr<SSL_CTX> _context;
};

class ExactNameChecker final : public linksec::stream::openssl::ICertNameChecker
{
public:
    QvResult check(std::string_view presented) const override
    {
        // Exact, case-sensitive byte comparison: "bench.invalid" passes, while "Bench.invalid" or
        // a wildcard name is refused.
        return QvResult(presented == kServerName ? QvError::eNoError : QvSecurityError::eBadCertificate);
    }
    // The benchmark certificate names no IP address.
    QvResult checkAddress(std::span<const std::uint8_t>) const override
    {
        return QvResult(QvSecurityError::eBadCertificate);
    }
    std::string getExpectedName() const override { return kServerName; }
};

} // namespace qvbench
